#include "Zudevoz/accessibility/AXElement.h"

#include <QString>
#include <array>
#include <fmt/format.h>

#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "VelmoraKit/core/Log.h"

namespace zudevoz {

using velmora::Log;
using velmora::platform::Accessibility;
using velmora::platform::AccessibilityElement;
using velmora::platform::WindowServer;
using velmora::platform::Workspace;

namespace {

constexpr std::array<std::pair<AXAttribute, std::string_view>, 58> attributeNames{{
    {AXAttribute::role, "AXRole"},
    {AXAttribute::subrole, "AXSubrole"},
    {AXAttribute::roleDescription, "AXRoleDescription"},
    {AXAttribute::title, "AXTitle"},
    {AXAttribute::value, "AXValue"},
    {AXAttribute::valueDescription, "AXValueDescription"},
    {AXAttribute::description, "AXDescription"},
    {AXAttribute::help, "AXHelp"},
    {AXAttribute::identifier, "AXIdentifier"},
    {AXAttribute::placeholderValue, "AXPlaceholderValue"},
    {AXAttribute::url, "AXURL"},
    {AXAttribute::document, "AXDocument"},
    {AXAttribute::frame, "AXFrame"},
    {AXAttribute::position, "AXPosition"},
    {AXAttribute::size, "AXSize"},
    {AXAttribute::window, "AXWindow"},
    {AXAttribute::windows, "AXWindows"},
    {AXAttribute::mainWindow, "AXMainWindow"},
    {AXAttribute::focusedWindow, "AXFocusedWindow"},
    {AXAttribute::focusedUIElement, "AXFocusedUIElement"},
    {AXAttribute::topLevelUIElement, "AXTopLevelUIElement"},
    {AXAttribute::parent, "AXParent"},
    {AXAttribute::children, "AXChildren"},
    {AXAttribute::selectedChildren, "AXSelectedChildren"},
    {AXAttribute::visibleChildren, "AXVisibleChildren"},
    {AXAttribute::rows, "AXRows"},
    {AXAttribute::selectedRows, "AXSelectedRows"},
    {AXAttribute::columns, "AXColumns"},
    {AXAttribute::tabs, "AXTabs"},
    {AXAttribute::contents, "AXContents"},
    {AXAttribute::enabled, "AXEnabled"},
    {AXAttribute::focused, "AXFocused"},
    {AXAttribute::selected, "AXSelected"},
    {AXAttribute::main, "AXMain"},
    {AXAttribute::minimized, "AXMinimized"},
    {AXAttribute::fullScreen, "AXFullScreen"},
    {AXAttribute::modal, "AXModal"},
    {AXAttribute::expanded, "AXExpanded"},
    {AXAttribute::edited, "AXEdited"},
    {AXAttribute::selectedText, "AXSelectedText"},
    {AXAttribute::selectedTextRange, "AXSelectedTextRange"},
    {AXAttribute::selectedTextRanges, "AXSelectedTextRanges"},
    {AXAttribute::numberOfCharacters, "AXNumberOfCharacters"},
    {AXAttribute::visibleCharacterRange, "AXVisibleCharacterRange"},
    {AXAttribute::insertionPointLineNumber, "AXInsertionPointLineNumber"},
    {AXAttribute::linkedUIElements, "AXLinkedUIElements"},
    {AXAttribute::titleUIElement, "AXTitleUIElement"},
    {AXAttribute::menuBar, "AXMenuBar"},
    {AXAttribute::closeButton, "AXCloseButton"},
    {AXAttribute::minimizeButton, "AXMinimizeButton"},
    {AXAttribute::zoomButton, "AXZoomButton"},
    {AXAttribute::fullScreenButton, "AXFullScreenButton"},
    {AXAttribute::defaultButton, "AXDefaultButton"},
    {AXAttribute::cancelButton, "AXCancelButton"},
    {AXAttribute::index, "AXIndex"},
    {AXAttribute::orientation, "AXOrientation"},
    {AXAttribute::hidden, "AXHidden"},
    {AXAttribute::frontmost, "AXFrontmost"},
}};

constexpr std::array<std::string_view, 55> roleNames{
    "AXUnknown", "AXButton", "AXRadioButton", "AXCheckBox", "AXSlider", "AXTabGroup", "AXTextField", "AXStaticText",
    "AXTextArea", "AXScrollArea", "AXPopUpButton", "AXMenuButton", "AXTable", "AXApplication", "AXGroup",
    "AXRadioGroup", "AXList", "AXScrollBar", "AXValueIndicator", "AXImage", "AXMenuBar", "AXMenu", "AXMenuItem",
    "AXColumn", "AXRow", "AXToolbar", "AXBusyIndicator", "AXProgressIndicator", "AXWindow", "AXDrawer",
    "AXSystemWide", "AXOutline", "AXIncrementor", "AXBrowser", "AXComboBox", "AXSplitGroup", "AXSplitter",
    "AXColorWell", "AXGrowArea", "AXSheet", "AXHelpTag", "AXMatte", "AXRuler", "AXRulerMarker", "AXLink",
    "AXDisclosureTriangle", "AXGrid", "AXRelevanceIndicator", "AXLevelIndicator", "AXCell", "AXPopover",
    "AXLayoutArea", "AXLayoutItem", "AXHandle", "AXWebArea",
};

constexpr std::array<std::string_view, 29> subroleNames{
    "AXUnknown", "AXCloseButton", "AXZoomButton", "AXMinimizeButton", "AXToolbarButton", "AXTableRow",
    "AXOutlineRow", "AXSecureTextField", "AXStandardWindow", "AXDialog", "AXSystemDialog", "AXFloatingWindow",
    "AXSystemFloatingWindow", "AXIncrementArrow", "AXDecrementArrow", "AXIncrementPage", "AXDecrementPage",
    "AXSearchField", "AXTextAttachment", "AXTextLink", "AXTimeline", "AXSortButton", "AXRatingIndicator",
    "AXContentList", "AXDefinitionList", "AXFullScreenButton", "AXToggle", "AXSwitch", "AXDescriptionList",
};

bool containsSearchWord(const std::optional<std::string>& text) {
    if (!text) return false;
    const auto lower = QString::fromStdString(*text).toLower();
    return lower.contains(QLatin1String("search")) || lower.contains(QLatin1String("find"));
}

std::string optionalForm(const std::optional<std::string>& s) { return s ? "Optional(\"" + *s + "\")" : std::string("nil"); }

} // namespace

std::string_view rawValue(AXAttribute attribute) {
    for (const auto& [a, name] : attributeNames) {
        if (a == attribute) return name;
    }
    return {};
}

template <> std::optional<AXAttribute> fromRaw<AXAttribute>(std::string_view raw) {
    for (const auto& [a, name] : attributeNames) {
        if (name == raw) return a;
    }
    return std::nullopt;
}

const std::vector<AXAttribute>& allAXAttributes() {
    static const std::vector<AXAttribute> all = [] {
        std::vector<AXAttribute> out;
        for (const auto& [a, name] : attributeNames) out.push_back(a);
        return out;
    }();
    return all;
}

std::string_view rawValue(AXRole role) { return roleNames[static_cast<std::size_t>(role)]; }
template <> std::optional<AXRole> fromRaw<AXRole>(std::string_view raw) {
    for (std::size_t i = 0; i < roleNames.size(); ++i) {
        if (roleNames[i] == raw) return static_cast<AXRole>(i);
    }
    return std::nullopt;
}

std::string_view rawValue(AXSubrole subrole) { return subroleNames[static_cast<std::size_t>(subrole)]; }
template <> std::optional<AXSubrole> fromRaw<AXSubrole>(std::string_view raw) {
    for (std::size_t i = 0; i < subroleNames.size(); ++i) {
        if (subroleNames[i] == raw) return static_cast<AXSubrole>(i);
    }
    return std::nullopt;
}

// ---- The wrapper

std::optional<AXElement> AXElement::application(std::int32_t pid) {
    auto e = Accessibility::shared()->applicationElement(pid);
    if (!e) return std::nullopt;
    return AXElement(*e);
}

std::optional<AXElement> AXElement::firstApplication(const std::string& bundleIdentifier) {
    auto app = Workspace::shared()->firstApplication(bundleIdentifier);
    if (!app) return std::nullopt;
    return application(app->processIdentifier);
}

std::expected<AXValue, AXError> AXElement::attribute(std::string_view name) const {
    return Accessibility::shared()->attribute(element_, name);
}

std::expected<std::vector<std::string>, AXError> AXElement::attributeNames() const {
    return Accessibility::shared()->attributeNames(element_);
}

std::expected<AXValue, AXError> AXElement::parameterizedAttribute(std::string_view name, const AXValue& parameter) const {
    return Accessibility::shared()->parameterizedAttribute(element_, name, parameter);
}

AXError AXElement::setAttribute(std::string_view name, const AXValue& value) const {
    return Accessibility::shared()->setAttribute(element_, name, value);
}

std::expected<std::int32_t, AXError> AXElement::pid() const { return Accessibility::shared()->processIdentifier(element_); }

std::string AXElement::description() const { return Accessibility::shared()->describe(element_); }

std::optional<std::vector<std::string>> AXElement::readStrings(std::string_view name) const {
    auto list = read<AXArray>(name);
    if (!list) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& v : *list) {
        auto s = v.get<std::string>();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

// ---- Simple reads

std::optional<std::string> AXElement::title() const { return read<std::string>("AXTitle"); }
std::optional<std::string> AXElement::value() const { return read<std::string>("AXValue"); }
std::optional<std::string> AXElement::roleString() const { return read<std::string>("AXRole"); }
std::optional<std::string> AXElement::roleDescription() const { return read<std::string>("AXRoleDescription"); }
std::optional<std::string> AXElement::label() const { return read<std::string>("AXDescription"); }
std::optional<std::string> AXElement::identifier() const { return read<std::string>("AXIdentifier"); }

std::optional<QUrl> AXElement::url() const {
    auto u = read<velmora::platform::AXURL>("AXURL");
    if (!u) return std::nullopt;
    return QUrl(QString::fromStdString(u->absoluteString));
}

std::optional<CGRect> AXElement::frame() const { return read<CGRect>("AXFrame"); }
std::optional<CGPoint> AXElement::position() const { return read<CGPoint>("AXPosition"); }

std::optional<AXElement> AXElement::window() const {
    auto e = read<AccessibilityElement>("AXWindow");
    return e ? std::optional(AXElement(*e)) : std::nullopt;
}
std::optional<AXElement> AXElement::focusedUIElement() const {
    auto e = read<AccessibilityElement>("AXFocusedUIElement");
    return e ? std::optional(AXElement(*e)) : std::nullopt;
}
std::optional<AXElement> AXElement::topLevelUIElement() const {
    auto e = read<AccessibilityElement>("AXTopLevelUIElement");
    return e ? std::optional(AXElement(*e)) : std::nullopt;
}

bool AXElement::fullScreen() const { return read<bool>("AXFullScreen").value_or(false); }
bool AXElement::minimized() const { return read<bool>("AXMinimized").value_or(false); }
std::optional<bool> AXElement::focused() const { return read<bool>("AXFocused"); }
std::optional<bool> AXElement::isMain() const { return read<bool>("AXMain"); }
std::optional<std::string> AXElement::selectedText() const { return read<std::string>("AXSelectedText"); }
std::optional<CFRange> AXElement::selectedTextRange() const { return read<CFRange>("AXSelectedTextRange"); }
std::optional<AXTextMarkerRange> AXElement::selectedTextMarkerRange() const {
    return read<AXTextMarkerRange>("AXSelectedTextMarkerRange");
}

std::optional<std::vector<AXElement>> AXElement::children() const {
    auto list = read<AXArray>("AXChildren");
    if (!list) return std::nullopt;
    std::vector<AXElement> out;
    out.reserve(list->size());
    for (const auto& v : *list) {
        if (auto e = v.get<AccessibilityElement>()) out.emplace_back(*e);
    }
    return out;
}

std::optional<std::string> AXElement::bundleIdentifier() const {
    auto p = pid();
    if (!p) return std::nullopt;
    auto app = Workspace::shared()->application(*p);
    if (!app) return std::nullopt;
    return app->bundleIdentifier;
}

// ---- Other operations

std::optional<std::string> AXElement::stringForRange(CFRange range) const {
    auto v = parameterizedAttribute("AXStringForRange", AXValue(range));
    if (!v) return std::nullopt;
    if (auto s = v->get<std::string>()) return *s;
    return std::nullopt;
}

std::optional<std::string> AXElement::stringForTextMarkerRange(const AXTextMarkerRange& range) const {
    auto v = parameterizedAttribute("AXStringForTextMarkerRange", AXValue(range));
    if (!v) return std::nullopt;
    if (auto s = v->get<std::string>()) return *s;
    return std::nullopt;
}

std::optional<std::map<std::string, std::string>> AXElement::attributeDictionary() const {
    auto names = attributeNames();
    if (!names) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& name : *names) {
        if (auto s = read<std::string>(name)) out.emplace(name, *s);
    }
    return out;
}

std::optional<QUrl> AXElement::getFilepath() const {
    auto document = read<std::string>("AXDocument");
    if (!document) return std::nullopt;
    const auto slash = document->find('/');
    if (slash == std::string::npos) return std::nullopt;
    // "file:///Users/x" keeps "/Users/x": the text from the second character after the first "/".
    const auto from = slash + 2;
    if (from >= document->size()) return std::nullopt;
    const auto encoded = QString::fromStdString(document->substr(from));
    const auto path = QUrl::fromPercentEncoding(encoded.toUtf8());
    if (path.isEmpty()) return std::nullopt;
    return QUrl::fromLocalFile(path);
}

std::optional<std::uint32_t> AXElement::getWindowId() const {
    if (auto direct = Accessibility::shared()->windowNumber(element_); direct && *direct != 0) return *direct;
    if (!roleString()) return std::nullopt;
    auto p = pid();
    if (!p) {
        Log::error("failGetElementPid", "failed to get element pid");
        return std::nullopt;
    }
    auto f = frame();
    if (!f) {
        Log::error("failGetElementFrame", "failed to get element frame");
        return std::nullopt;
    }
    auto t = title();
    if (!t) {
        Log::error("failGetElementTitle", "failed to get element title");
        return std::nullopt;
    }
    auto windows = WindowServer::shared()->windowList(WindowServer::ListOption::all);
    if (!windows) {
        Log::error("cantGetWindows", "unable to get list of windows to get wid from");
        return std::nullopt;
    }
    std::vector<velmora::platform::WindowInfo> candidates;
    for (const auto& w : *windows) {
        if (w.layer == 0 && w.ownerPID == *p) candidates.push_back(w);
    }
    if (candidates.empty()) return std::nullopt;
    std::erase_if(candidates, [&](const auto& w) {
        return !(w.bounds.x() == f->x && w.bounds.y() == f->y && w.bounds.height() == f->height && w.bounds.width() == f->width);
    });
    if (candidates.size() > 1) {
        const auto elementTitle = QString::fromStdString(*t);
        std::erase_if(candidates, [&](const auto& w) { return !w.hasTitle || !elementTitle.startsWith(QString::fromStdString(w.title)); });
    }
    if (candidates.empty()) {
        std::optional<std::string> bundle;
        if (auto app = Workspace::shared()->application(*p)) bundle = app->bundleIdentifier;
        const auto form = optionalForm(bundle);
        Log::error("cantMatchWindows:" + form, [&] { return "unable to find any matching windows to get wid for " + form + ":" + *t; });
        return std::nullopt;
    }
    return candidates.front().number;
}

bool AXElement::isSearchField() const {
    if (read<AccessibilityElement>("AXSearchButton")) return true;
    if (read<AccessibilityElement>("AXSearchMenu")) return true;
    if (read<std::string>("AXSubrole") == std::optional<std::string>("AXSearchField")) return true;
    if (containsSearchWord(read<std::string>("AXPlaceholderValue"))) return true;
    if (containsSearchWord(label())) return true;
    return containsSearchWord(read<std::string>("AXDOMIdentifier"));
}

bool AXElement::isRealWindow() const {
    const auto role = read<std::string>("AXRole");
    const auto subrole = read<std::string>("AXSubrole");
    if (!role || !subrole) return false;
    const auto knownRole = fromRaw<AXRole>(*role);
    const auto knownSubrole = fromRaw<AXSubrole>(*subrole);
    if (!knownRole || !knownSubrole || *knownRole != AXRole::window) return false;
    return *knownSubrole == AXSubrole::standardWindow || *knownSubrole == AXSubrole::floatingWindow;
}

bool AXElement::enableAccessibility() const {
    auto p = pid();
    if (!p) {
        Log::error("failGetPidForManualAccessibility", "failed to get pid to set manual accessibility flag for");
        return false;
    }
    auto app = application(*p);
    if (!app) {
        Log::error("electronAccessibility:failApp", "failed to get app to set enhanced user interface");
        return false;
    }
    const auto bundle = [&] { return bundleIdentifier().value_or("(no bundle identifier)"); };
    const auto first = app->setAttribute("AXEnhancedUserInterface", AXValue(true));
    if (first == AXError::success) {
        Log::debug([&] { return "successfully set enhanced user interface flag on " + bundle(); });
        return true;
    }
    const auto second = app->setAttribute("AXManualAccessibility", AXValue(true));
    if (second == AXError::success) {
        Log::debug([&] { return "successfully set manual interface flag on " + bundle(); });
        return true;
    }
    Log::error("electronAccessibility", [&] {
        return "failed to set manual/enhanced flags for " + bundle() + ": " + velmora::platform::axErrorDescription(first) + " " +
               velmora::platform::axErrorDescription(second);
    });
    return false;
}

std::optional<std::string> AXElement::lastCharsFromCursorWithMarkerRange(int count) const {
    auto selection = read<AXTextMarkerRange>("AXSelectedTextMarkerRange");
    if (!selection) return std::nullopt;
    std::optional<AXTextMarker> start = selection->start;
    const auto end = selection->end;
    for (int i = 0; i < count; ++i) {
        if (!start) continue;
        auto previous = parameterizedAttribute("AXPreviousTextMarkerForTextMarker", AXValue(*start));
        start = previous && previous->is<AXTextMarker>() ? std::optional(*previous->get<AXTextMarker>()) : std::nullopt;
    }
    if (!start) return std::nullopt;
    return stringForTextMarkerRange(AXTextMarkerRange{*start, end});
}

std::optional<std::string> AXElement::lastCharsFromCursorWithRange(int count) const {
    auto range = selectedTextRange();
    if (!range || range->length != 0) return std::nullopt;
    return stringForRange(CFRange{range->location - count, count});
}

std::optional<std::string> AXElement::getStrFromLastWhitespace() const {
    std::optional<std::string> text;
    if (auto selection = read<AXTextMarkerRange>("AXSelectedTextMarkerRange")) {
        std::optional<AXTextMarker> lineStart;
        auto previous = parameterizedAttribute("AXPreviousLineStartTextMarkerForTextMarker", AXValue(selection->end));
        if (previous && previous->is<AXTextMarker>()) lineStart = *previous->get<AXTextMarker>();
        if (!lineStart) lineStart = read<AXTextMarker>("AXStartTextMarker");
        if (lineStart) text = stringForTextMarkerRange(AXTextMarkerRange{*lineStart, selection->end});
    }
    if (!text) {
        auto range = selectedTextRange();
        if (!range || range->length != 0) return std::nullopt;
        text = stringForRange(CFRange{0, range->location});
        if (!text) return std::nullopt;
    }
    const auto q = QString::fromStdString(*text);
    for (auto i = q.size() - 1; i >= 0; --i) {
        if (q[i].isSpace()) return q.mid(i).toStdString();
    }
    return *text;
}

std::optional<CGRect> AXElement::getCursorBoundsFromMarkerRange() const {
    auto selection = read<AXTextMarkerRange>("AXSelectedTextMarkerRange");
    if (!selection) return std::nullopt;
    auto v = parameterizedAttribute("AXBoundsForTextMarkerRange", AXValue(*selection));
    if (!v || !v->is<CGRect>()) return std::nullopt;
    return *v->get<CGRect>();
}

std::optional<CGRect> AXElement::getCursorBoundsFromRange() const {
    auto range = selectedTextRange();
    if (!range) return std::nullopt;
    auto v = parameterizedAttribute("AXBoundsForRange", AXValue(*range));
    if (!v || !v->is<CGRect>()) return std::nullopt;
    return *v->get<CGRect>();
}

} // namespace zudevoz
