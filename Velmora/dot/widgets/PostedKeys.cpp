#include "Velmora/dot/widgets/PostedKeys.h"

#include "Platform/KeyEvents.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app::postedKeys {

void commandPress(KeyCodes key, std::function<void()> done) {
    using platform::EventSourceState;
    using platform::EventTapLocation;
    auto events = platform::KeyEvents::shared();
    const auto code = rawValue(key);
    auto down = events->createKeyboardEvent(EventSourceState::hidSystem, code, true);
    auto up = events->createKeyboardEvent(EventSourceState::hidSystem, code, false);
    if (down) {
        down->flags = platform::kEventFlagCommand;
        events->post(EventTapLocation::hid, *down);
    }
    ClockTimer::after(pause, DispatchQueue::main(), [events, up, done = std::move(done)] {
        if (up) events->post(EventTapLocation::hid, *up);
        if (done) done();
    });
}

bool isConcealed(const platform::PasteboardItem& item) {
    for (const auto& type : item.types()) {
        if (type == "org.nspasteboard.ConcealedType" || type == "org.nspasteboard.TransientType") return true;
    }
    return false;
}

std::optional<std::string> plainText(const platform::PasteboardItem& item) {
    auto data = item.dataForType(platform::kPasteboardTypeString);
    if (!data) return std::nullopt;
    return data->toStdString();
}

} // namespace velmora::app::postedKeys
