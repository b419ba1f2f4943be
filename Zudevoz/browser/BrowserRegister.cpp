#include "Zudevoz/browser/BrowserRegister.h"

#include <QDateTime>
#include <mutex>

#include "Platform/Workspace.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace zudevoz {

using velmora::Log;

namespace {

class Register {
public:
    static Register& shared() {
        // Never released: its queue may be in use while statics are torn down.
        static auto* instance = new Register;
        return *instance;
    }

    velmora::DispatchQueue queue{".BrowserRegister"};
    std::map<std::string, QDateTime> browsers;
    std::mutex recorderLock;
    BrowserRegister::UsageRecorder recorder;

    bool anyExists() const { return anyExists_; }
    void setAnyExists(bool value) {
        const bool previous = anyExists_;
        anyExists_ = value;
        anyExistsChanged(previous);
    }

private:
    // The first report ever on this machine is remembered once, with a usage event.
    void anyExistsChanged(bool previous) {
        if (previous || !anyExists_) return;
        auto store = velmora::VelmoraDefaults::shared();
        const auto key = std::string(velmora::rawValue(velmora::VelmoraDefaults::Keys::extension_installed));
        const auto stored = store->object(key);
        if (stored && stored->typeId() == QMetaType::Bool) return;
        store->set(key, QVariant(true));
        BrowserRegister::UsageRecorder record;
        {
            std::lock_guard guard(recorderLock);
            record = recorder;
        }
        if (record) {
            record(velmora::telemetry::Command::permission_extension_installed, {});
        } else {
            velmora::Telemetry::recordV2(velmora::telemetry::Command::permission_extension_installed, {});
        }
    }

    bool anyExists_ = false;
};

} // namespace

void BrowserRegister::add(const std::optional<std::string>& bundleIdentifier) {
    auto& r = Register::shared();
    r.queue.sync([&] {
        r.setAnyExists(true);
        if (bundleIdentifier) r.browsers[*bundleIdentifier] = QDateTime::currentDateTime();
    });
}

bool BrowserRegister::anyExists() {
    auto& r = Register::shared();
    bool result = false;
    r.queue.sync([&] { result = r.anyExists(); });
    return result;
}

bool BrowserRegister::contains(const std::string& bundleIdentifier) {
    auto& r = Register::shared();
    return r.queue.sync([&] { return r.browsers.contains(bundleIdentifier); });
}

std::optional<std::string> BrowserRegister::getDefaultBrowser() {
    auto workspace = velmora::platform::Workspace::shared();
    const auto application = workspace->urlForApplicationToOpen("http://");
    if (!application) return std::nullopt;
    const auto info = workspace->bundleInfo(*application);
    if (!info) return std::nullopt;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (auto it = info->find(key); it != info->end()) return it->second;
    }
    return std::nullopt;
}

void BrowserRegister::setUsageRecorder(UsageRecorder recorder) {
    auto& r = Register::shared();
    std::lock_guard guard(r.recorderLock);
    r.recorder = std::move(recorder);
}

} // namespace zudevoz
