#include "Platform/Launcher.h"

#include <mutex>

#include <QProcess>
#include <QStringList>

namespace velmora::platform {
namespace launcher_impl {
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
} // namespace launcher_impl

std::shared_ptr<Launcher> Launcher::shared() {
    std::lock_guard guard(launcher_impl::installLock);
    auto& current = launcher_impl::installed();
    if (!current) current = std::make_shared<launcher_impl::ProcessLauncher>();
    return current;
}

void Launcher::install(std::shared_ptr<Launcher> launcher) {
    std::lock_guard guard(launcher_impl::installLock);
    launcher_impl::installed() = std::move(launcher);
}

} // namespace velmora::platform
