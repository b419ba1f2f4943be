#pragma once
// Scenarios: JSON descriptions of the simulated desktop (applications, their
// windows and accessibility trees, installed bundles, the default browser)
// and the events that change it afterwards (activate, focus, select, open,
// focus, minimise or close a window, hide an application, post a
// notification, dismiss an alert).
//
//   {"applications": [{"bundleIdentifier": "com.apple.mail", "pid": 4101, "name": "Mail",
//                      "active": true, "version": "16.0",
//                      "windows": [{"number": 3101, "title": "Inbox",
//                                   "bounds": {"x": 0, "y": 25, "width": 1200, "height": 800},
//                                   "element": {"children": [{"role": "AXTable", "ref": "mail.list"}]}}]}],
//    "defaultBrowser": "com.apple.Safari"}
//
//   {"event": "focus", "ref": "mail.list"}
//
// "spaces": {"ids": [1, 2], "active": 1} names the desktop's Spaces; a
// window lies in the active one unless its "spaces" say otherwise.
//
// A window's captured image is drawn from its size and title; "image": null
// gives it none.
//
// "frames": {"3101": {"x": 0, "y": 60, "width": 320, "height": 760}} places
// windows of the applications the scenario lists, its included ones too,
// elsewhere than their own "bounds" say.
//
// An application, running or only "installed", may carry an "icon": a picture
// file (SVG or PNG) named relative to the scenario file, which the desktop
// hands out as the application's icon. Without one it has no icon.
//
// "screens": [{"x": 0, "y": 0, "width": 1440, "height": 900, "main": true,
// "visibleFrame": {...}}] names the screens in desktop coordinates (origin at
// the bottom-left of the primary screen, y up), the primary one first.
//
// Windows move, resize and go full screen with their accessibility frame and
// window-server bounds together: {"event": "moveWindow", "window": 3101,
// "x": 40, "y": 60}, {"event": "resizeWindow", "window": 3101, "width": 800,
// "height": 600}, {"event": "fullScreen", "window": 3101, "fullScreen": true}.
// {"event": "type", "ref": "notes.body", "text": "##"} types at the cursor of
// a text element ("backspace": n deletes before it). {"event": "hotKey",
// "keyCode": 0, "modifiers": 256} presses and releases a key combination
// ("pressed": true or false for one half).
//
// Other facilities add their own top-level sections and events.
#include <QJsonObject>
#include <QJsonValue>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Accessibility.h"

namespace velmora::platform::sim {

class SimulatedScenario {
public:
    using Result = std::expected<void, std::string>;
    using SectionHandler = std::function<Result(const QJsonValue& section)>;
    using EventHandler = std::function<Result(const QJsonObject& event)>;

    static SimulatedScenario& shared();

    // What a load replaces: the whole desktop, or only what the scenario
    // names (the "load" event, into a running program): its applications with
    // their windows when it lists any, each permission and audio device it
    // names, and its other sections.
    enum class Scope { everything, named };
    // Resets the simulated desktop (or what the scenario names), then builds
    // what the scenario describes. "include" lists further scenario files
    // (relative to `baseDirectory`) whose applications and installed bundles come
    // first, and whose other sections count unless the scenario names them (the
    // keys of an object section are merged, the including scenario's winning).
    Result load(const QJsonObject& scenario, const std::filesystem::path& baseDirectory = {}, Scope scope = Scope::everything);
    Result loadFile(const std::filesystem::path& file, Scope scope = Scope::everything);
    // Applies one event: {"event": "<name>", ...}.
    Result apply(const QJsonObject& event);

    // A top-level scenario key or an event name handled by another facility.
    void registerSection(const std::string& key, SectionHandler handler);
    void registerEvent(const std::string& name, EventHandler handler);

    // What the scenario named: pids by bundle identifier, elements by "ref",
    // window elements by window number.
    std::optional<std::int32_t> pid(const std::string& bundleIdentifier) const;
    std::optional<AccessibilityElement> element(const std::string& reference) const;
    std::optional<AccessibilityElement> windowElement(std::uint32_t number) const;

    // A JSON value as an attribute value: text, Boolean, number, a list, or an
    // object {"url"}, {"x","y","width","height"}, {"x","y"}, {"width","height"},
    // {"location","length"} or {"ref"}.
    std::expected<AXValue, std::string> attributeValue(const QJsonValue& json) const;

    void reset();

private:
    SimulatedScenario();

    Result addApplication(const QJsonObject& app, bool notify);
    Result addWindow(std::int32_t pid, const AccessibilityElement& appElement, const QJsonObject& window);
    Result addElement(const AccessibilityElement& parent, const QJsonObject& desc, std::optional<std::uint32_t> windowNumber,
                      const QJsonObject& defaults, AccessibilityElement* made);
    Result activate(const QJsonObject& event);
    Result focus(const QJsonObject& event);
    Result select(const QJsonObject& event);
    Result setAttribute(const QJsonObject& event);
    Result notify(const QJsonObject& event);
    Result openWindow(const QJsonObject& event);
    Result closeWindow(const QJsonObject& event);
    Result quit(const QJsonObject& event);
    Result script(const QJsonObject& event);
    Result minimize(const QJsonObject& event);
    Result hide(const QJsonObject& event);
    Result focusWindow(const QJsonObject& event);
    Result moveWindow(const QJsonObject& event);
    Result resizeWindow(const QJsonObject& event);
    Result fullScreen(const QJsonObject& event);
    Result setWindowFrame(std::uint32_t number, const AXRect& frame, const char* notification);
    Result type(const QJsonObject& event);
    Result hotKey(const QJsonObject& event);
    Result setHidden(std::int32_t pid, bool hidden);
    std::expected<std::int32_t, std::string> pidOf(const QJsonObject& event) const;
    std::expected<AccessibilityElement, std::string> elementOf(const QJsonObject& event) const;
    void refreshWindows(std::int32_t pid);

    mutable std::mutex lock_;
    std::map<std::string, SectionHandler> sections_;
    std::map<std::string, EventHandler> events_;
    std::map<std::string, std::int32_t> pids_;
    std::map<std::int32_t, std::string> names_;
    std::map<std::uint32_t, AccessibilityElement> windows_;
    // Frames of full-screen windows from before they went full screen.
    std::map<std::uint32_t, AXRect> restoreFrames_;
    // Attribute values that name elements, resolved once the whole tree exists.
    std::vector<std::tuple<AccessibilityElement, std::string, QJsonValue>> pendingReferences_;
};

} // namespace velmora::platform::sim
