#include "Velmora/app/SharedValues.h"

#include "Platform/Bundle.h"
#include "VelmoraKit/system/KnownAppIds.h"

namespace velmora::app {

std::string bundleQueueLabel(std::string_view suffix) { return platform::Bundle::identifier() + std::string(suffix); }

std::unique_ptr<DispatchQueue> makeBundleQueue(std::string_view suffix) {
    return std::make_unique<DispatchQueue>(DispatchQueue::FullLabel{bundleQueueLabel(suffix)});
}

std::unique_ptr<OperationQueue> makeSerialOperationQueue() {
    auto queue = std::make_unique<OperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    return queue;
}

const std::vector<std::string>& dotOverlayBlocklist() {
    static const std::vector<std::string> list = {
        platform::Bundle::identifier(),
        platform::Bundle::identifier() + "-dev",
        std::string(rawValue(KnownAppIds::AppleDock)),
        "com.1password.1password",
        "com.agilebits.onepassword7",
        "com.lastpass.LastPass",
        "com.dashlane.dashlanephonefinal",
        "com.apple.LocalAuthentication.UIAgent",
        "com.apple.keychainaccess",
        "com.tunnelbear.remembear.RememBearOSX",
        "com.tunnelbear.remembear.RememBearHelper",
        "com.stickypassword.Sticky-Password",
        "com.stickypassword.Sticky-Password-Shell",
        "in.sinew.Enpass-Desktop",
        "com.sibersystems.RoboFormMac",
        "com.apple.loginwindow",
        "com.apple.WebKit.WebContent",
    };
    return list;
}

} // namespace velmora::app
