#include "VelmoraKit/system/KeyEvents.h"

#include <chrono>
#include <thread>

#include <QString>

#include "Platform/KeyboardInputSource.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora {
namespace {

using platform::EventSourceState;
using platform::EventTapLocation;

bool mentionsDvorak(const std::optional<std::string>& text) {
    return text && QString::fromStdString(*text).toLower().contains(QStringLiteral("dvorak"));
}

void postModifiedPress(KeyCodes key, std::uint64_t downFlags) {
    auto events = platform::KeyEvents::shared();
    auto down = events->createKeyboardEvent(EventSourceState::hidSystem, rawValue(key), true);
    auto up = events->createKeyboardEvent(EventSourceState::hidSystem, rawValue(key), false);
    if (down) {
        down->flags = downFlags;
        events->post(EventTapLocation::hid, *down);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (up) events->post(EventTapLocation::hid, *up);
}

} // namespace

bool isDvorak() {
    VelmoraKit::Util::assertMainThread();
    auto source = platform::KeyboardInputSource::shared()->current();
    if (!source) return false;
    return mentionsDvorak(source->inputModeID) || mentionsDvorak(source->localizedName);
}

std::uint16_t rawValue(KeyCodes key) {
    switch (key) {
    case KeyCodes::DOWN: return 125;
    case KeyCodes::UP: return 126;
    case KeyCodes::ENTER: return 76;
    case KeyCodes::RETURN: return 36;
    case KeyCodes::TAB: return 48;
    case KeyCodes::COMMAND: return 55;
    case KeyCodes::DELETE: return 51;
    case KeyCodes::ESCAPE: return 53;
    case KeyCodes::V: return isDvorak() ? 47 : 9;
    case KeyCodes::R: return isDvorak() ? 31 : 15;
    case KeyCodes::C: return isDvorak() ? 34 : 8;
    }
    return 0;
}

void simulatePress(KeyCodes key) {
    auto events = platform::KeyEvents::shared();
    auto down = events->createKeyboardEvent(EventSourceState::hidSystem, rawValue(key), true);
    auto up = events->createKeyboardEvent(EventSourceState::hidSystem, rawValue(key), false);
    if (down) events->post(EventTapLocation::hid, *down);
    if (up) events->post(EventTapLocation::hid, *up);
}

std::uint64_t EventTapWrapper::eventMask(std::span<const std::uint32_t> events) {
    std::uint64_t mask = 0;
    for (auto type : events) {
        if (type < 64) mask |= std::uint64_t{1} << type;
    }
    return mask;
}

std::unique_ptr<EventTapWrapper> EventTapWrapper::create(platform::EventTapLocation location,
                                                         platform::EventTapPlacement placement,
                                                         std::span<const std::uint32_t> events, Handler handler) {
    std::unique_ptr<EventTapWrapper> wrapper(new EventTapWrapper());
    wrapper->handler_ = std::make_shared<Handler>(std::move(handler));
    // The tap holds the handler, not the wrapper, so a late delivery cannot
    // reach a destroyed wrapper.
    std::weak_ptr<Handler> weak = wrapper->handler_;
    wrapper->tap_ = platform::KeyEvents::shared()->createTap(
        location, placement, platform::EventTapOptions::listenOnly, eventMask(events),
        [weak](std::uint32_t type, const platform::KeyEvent& event) -> std::optional<platform::KeyEvent> {
            if (auto h = weak.lock(); h && *h) (*h)(type, event);
            return event;
        });
    if (!wrapper->tap_) return nullptr;
    return wrapper;
}

std::unique_ptr<EventTapWrapper> EventTapWrapper::createActive(platform::EventTapLocation location,
                                                               platform::EventTapPlacement placement,
                                                               std::span<const std::uint32_t> events,
                                                               ActiveHandler handler) {
    std::unique_ptr<EventTapWrapper> wrapper(new EventTapWrapper());
    wrapper->activeHandler_ = std::make_shared<ActiveHandler>(std::move(handler));
    std::weak_ptr<ActiveHandler> weak = wrapper->activeHandler_;
    wrapper->tap_ = platform::KeyEvents::shared()->createTap(
        location, placement, platform::EventTapOptions::defaultTap, eventMask(events),
        [weak](std::uint32_t type, const platform::KeyEvent& event) -> std::optional<platform::KeyEvent> {
            if (auto h = weak.lock(); h && *h) return (*h)(type, event);
            return event;
        });
    if (!wrapper->tap_) return nullptr;
    return wrapper;
}

EventTapWrapper::~EventTapWrapper() {
    if (tap_) {
        tap_->setEnabled(false);
        if (attached_) tap_->detach();
    }
}

void EventTapWrapper::start() {
    VelmoraKit::Util::assertMainThread();
    if (!tap_) return;
    tap_->attach();
    attached_ = true;
    tap_->setEnabled(true);
}

void EventTapWrapper::stop() {
    if (!tap_) return;
    tap_->setEnabled(false);
    if (attached_) {
        tap_->detach();
        attached_ = false;
    }
}

void NSPasteboard::copy(platform::Pasteboard& pasteboard, std::string_view string) {
    pasteboard.declareTypes({platform::kPasteboardTypeString});
    pasteboard.setData(QByteArray(string.data(), static_cast<qsizetype>(string.size())), platform::kPasteboardTypeString);
}

void NSPasteboard::copyTiff(platform::Pasteboard& pasteboard, const QByteArray& tiff) {
    pasteboard.declareTypes({platform::kPasteboardTypeTIFF});
    pasteboard.setData(tiff, platform::kPasteboardTypeTIFF);
}

void NSPasteboard::simulateCopy() { postModifiedPress(KeyCodes::C, platform::kEventFlagCommand); }
void NSPasteboard::simulatePaste() { postModifiedPress(KeyCodes::V, platform::kEventFlagCommand); }

platform::PasteboardItem NSPasteboard::copyItem(const platform::PasteboardItem& item) {
    platform::PasteboardItem copy;
    for (const auto& type : item.types()) {
        if (auto data = item.dataForType(type)) copy.setData(*data, type);
    }
    return copy;
}

} // namespace velmora
