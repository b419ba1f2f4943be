#include "Platform/sim/SimulatedKeyResponder.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <QString>

#include "Platform/Pasteboard.h"
#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedWorkspace.h"

namespace velmora::platform::sim::keyResponder {
namespace {

// Key codes of the US and Dvorak layouts.
constexpr std::uint16_t kDelete = 51;
bool isC(std::uint16_t code) { return code == 8 || code == 34; }
bool isV(std::uint16_t code) { return code == 9 || code == 47; }

std::mutex lock;
// Read and changed under `lock`; cleared with the rest of the desktop.
std::set<std::string>& silentApplications() {
    static std::set<std::string>* names = [] {
        SimulatedDesktop::shared().registerFacility("KeyResponder", [] { reset(); });
        return new std::set<std::string>;
    }();
    return *names;
}

struct Focused {
    std::shared_ptr<SimulatedAccessibility> ax;
    AccessibilityElement element;
    std::optional<std::string> bundleIdentifier;
};

std::optional<Focused> focusedElement() {
    const auto front = SimulatedWorkspace::current()->frontmostApplication();
    if (!front) return std::nullopt;
    auto ax = SimulatedAccessibility::current();
    const auto app = ax->applicationElement(front->processIdentifier);
    if (!app) return std::nullopt;
    const auto focused = ax->peek(*app, "AXFocusedUIElement");
    if (!focused || !focused->is<AccessibilityElement>()) return std::nullopt;
    return Focused{ax, *focused->get<AccessibilityElement>(), front->bundleIdentifier};
}

QString textOf(const Focused& f) {
    const auto value = f.ax->peek(f.element, "AXValue");
    return value && value->is<std::string>() ? QString::fromStdString(*value->get<std::string>()) : QString();
}

// The selection, clamped to the text (a caret at the end when none is set).
AXRange selectionOf(const Focused& f, const QString& text) {
    AXRange range{text.size(), 0};
    if (auto r = f.ax->peek(f.element, "AXSelectedTextRange"); r && r->is<AXRange>()) range = *r->get<AXRange>();
    range.location = std::clamp<std::int64_t>(range.location, 0, text.size());
    range.length = std::clamp<std::int64_t>(range.length, 0, text.size() - range.location);
    return range;
}

void replaceSelection(const Focused& f, const QString& with, bool deleteBackward) {
    QString text = textOf(f);
    AXRange range = selectionOf(f, text);
    if (deleteBackward && range.length == 0) {
        if (range.location == 0) return;
        range = {range.location - 1, 1};
    }
    text.replace(range.location, range.length, with);
    const std::int64_t cursor = range.location + with.size();
    f.ax->set(f.element, "AXValue", AXValue(text.toStdString()));
    f.ax->set(f.element, "AXSelectedTextRange", AXValue(AXRange{cursor, 0}));
    f.ax->set(f.element, "AXSelectedText", AXValue(std::string()));
    f.ax->post(f.element, "AXValueChanged");
}

void copy(const Focused& f) {
    if (f.bundleIdentifier) {
        auto& silent = silentApplications();
        std::lock_guard guard(lock);
        if (silent.contains(*f.bundleIdentifier)) return;
    }
    const QString text = textOf(f);
    const AXRange range = selectionOf(f, text);
    if (range.length == 0) return;
    const QByteArray selected = text.mid(range.location, range.length).toUtf8();
    auto pasteboard = Pasteboard::general();
    pasteboard->declareTypes({kPasteboardTypeString});
    pasteboard->setData(selected, kPasteboardTypeString);
}

void paste(const Focused& f) {
    const auto items = Pasteboard::general()->items();
    if (items.empty()) return;
    const auto data = items.front().dataForType(kPasteboardTypeString);
    if (!data) return;
    replaceSelection(f, QString::fromUtf8(*data), false);
}

} // namespace

void respond(const KeyEvent& event) {
    if (event.type != kEventKeyDown) return;
    const bool command = (event.flags & kEventFlagCommand) != 0;
    if (!command && event.keyCode != kDelete) return;
    const auto focused = focusedElement();
    if (!focused) return;
    if (!command) {
        replaceSelection(*focused, QString(), true);
    } else if (isC(event.keyCode)) {
        copy(*focused);
    } else if (isV(event.keyCode)) {
        paste(*focused);
    }
}

void setCopiesSelection(const std::string& bundleIdentifier, bool copies) {
    auto& silent = silentApplications();
    std::lock_guard guard(lock);
    if (copies) {
        silent.erase(bundleIdentifier);
    } else {
        silent.insert(bundleIdentifier);
    }
}

void reset() {
    auto& silent = silentApplications();
    std::lock_guard guard(lock);
    silent.clear();
}

} // namespace velmora::platform::sim::keyResponder
