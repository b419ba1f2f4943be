#include "Platform/Launcher.h"

#include <mutex>

#include <QProcess>
#include <QStringList>

namespace velmora::platform {
namespace {

class ProcessLauncher final : public Launcher {
public:
    bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override {
        QStringList args;
        for (const auto& a : arguments) args << QString::fromStdString(a);
        return QProcess::startDetached(QString::fromStdString(program), args);
    }
};

std::mutex installLock;
std::shared_ptr<Launcher>& installed() {
    static auto* launcher = new std::shared_ptr<Launcher>; // never destroyed: used by workers during exit
    return *launcher;
}

} // namespace

std::shared_ptr<Launcher> Launcher::shared() {
    std::lock_guard guard(installLock);
    auto& current = installed();
    if (!current) current = std::make_shared<ProcessLauncher>();
    return current;
}

void Launcher::install(std::shared_ptr<Launcher> launcher) {
    std::lock_guard guard(installLock);
    installed() = std::move(launcher);
}

} // namespace velmora::platform
