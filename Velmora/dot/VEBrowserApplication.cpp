#include "Velmora/dot/VEBrowserApplication.h"

#include <algorithm>
#include <limits>

#include "Velmora/dot/DotsViewModel.h"
#include "VelmoraKit/core/Log.h"
#include "Zudevoz/browser/TolvaneServer.h"

namespace velmora::app {

namespace {

using Kind = InvokedCardWidget::Kind;

std::string jsonText(const JSON& message) { return message.rawString().value_or("unknown"); }

} // namespace

bool VEBrowserApplication::isBrowser(std::string_view bundleIdentifier) {
    return std::find(bundleIdentifiers.begin(), bundleIdentifiers.end(), bundleIdentifier) != bundleIdentifiers.end();
}

bool VEBrowserApplication::init() {
    if (!VEApplication::init()) return false;
    std::weak_ptr<VEBrowserApplication> weak = std::static_pointer_cast<VEBrowserApplication>(shared_from_this());
    // The bridge hands a new subscriber the last message first: an old one, not for this controller.
    auto replayed = std::make_shared<bool>(true);
    anyCancellable_ = zudevoz::TolvaneServer::publisher().sink([weak, replayed](const JSON& message) {
        if (std::exchange(*replayed, false)) return;
        if (auto self = weak.lock()) self->handleDotMessage(message);
    });
    return true;
}

std::shared_ptr<VEWindow> VEBrowserApplication::makeWindow(std::uint32_t windowId, const platform::AccessibilityElement& element,
                                                           QRectF frame, Delegate delegate) {
    return VEWindow::make<VEBrowserWindow>(windowId, bundleIdentifier, processIdentifier, element, frame, std::move(delegate));
}

void VEBrowserApplication::handleDotMessage(const JSON& message) {
    const auto& metadata = message["metadata"];
    if (metadata["app"].string() != std::optional<std::string>(bundleIdentifier)) return;
    const auto number = metadata["windowId"].integer();
    if (!number || *number <= 0 || *number > std::numeric_limits<std::uint32_t>::max()) return;
    auto panel = window(static_cast<std::uint32_t>(*number));
    if (auto browserWindow = std::dynamic_pointer_cast<VEBrowserWindow>(panel)) browserWindow->applyDotMessage(message);
}

void VEBrowserWindow::applyDotMessage(const JSON& message) {
    if (auto app = message["metadata"]["app"].string(); app && *app != bundleIdentifier) return;
    auto model = dotsVM();
    if (!model) return;
    const auto type = message["type"].stringValue();
    std::optional<DotType> dotType;
    if (type == "zidozeriv") dotType = DotType::zidozeriv;
    else if (type == "highlight") dotType = DotType::highlight;
    if (!dotType) {
        Log::error("failGetType", [&] { return "failed to get type from bda in json " + jsonText(message); });
        return;
    }
    const auto action = message["message"].stringValue();
    if (action == "createDot" || action == "updateDot") {
        openWidget(*dotType);
    } else if (action == "removeDot") {
        model->setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::na);
    } else {
        Log::error("failExtractDotActionVelmora",
                   [&] { return "failed to extract dot action for googleDOc velmora from json: " + jsonText(message); });
    }
}

void VEBrowserWindow::openWidget(DotType type) {
    auto model = dotsVM();
    if (!model) return;
    if (type == DotType::highlight) {
        model->setInvokedCardWidget(Kind::highlighterOptions);
        return;
    }
    model->setInvokedCardWidget(Kind::zidozerivAiGenerate);
    model->setInvokedCardState(InvokedCardState::card, telemetry::MDValues::na);
}

} // namespace velmora::app
