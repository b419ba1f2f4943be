#include <gtest/gtest.h>

#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/core/Log.h"
#include "Zudevoz/accessibility/AXElement.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using velmora::platform::AccessibilityElement;
using velmora::platform::AXURL;
using velmora::platform::WindowInfo;
using namespace velmora::platform::sim;

namespace {

constexpr std::int32_t pid = 501;

class AXElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        workspace->launch({pid, "com.example.notes", "Notes"});
        appRef = ax->addApplication(pid);
        windowRef = ax->addElement(appRef, {{"AXRole", "AXWindow"}, {"AXSubrole", "AXStandardWindow"},
                                            {"AXTitle", "Report – draft"}, {"AXFrame", CGRect{10, 20, 800, 600}}});
    }
    void TearDown() override { SimulatedDesktop::shared().reset(); }

    AXElement element(const SimulatedAccessibility::Attributes& attributes) { return AXElement(ax->addElement(windowRef, attributes)); }

    std::shared_ptr<SimulatedAccessibility> ax = SimulatedAccessibility::install();
    std::shared_ptr<SimulatedWorkspace> workspace = SimulatedWorkspace::install();
    std::shared_ptr<SimulatedWindowServer> windows = SimulatedWindowServer::install();
    AccessibilityElement appRef, windowRef;
};

WindowInfo window(std::uint32_t number, QRectF bounds, std::string title, std::int32_t owner = pid, int layer = 0) {
    WindowInfo w;
    w.number = number;
    w.ownerPID = owner;
    w.layer = layer;
    w.bounds = bounds;
    w.title = std::move(title);
    return w;
}

} // namespace

TEST_F(AXElementTest, TypedReadsKeepOnlyValuesOfTheirKind) {
    auto e = element({{"AXRole", "AXTextField"}, {"AXTitle", std::int64_t(42)}, {"AXValue", "text"},
                      {"AXDescription", "Notes"}, {"AXURL", AXURL{"https://example.com/a"}}, {"AXFullScreen", "yes"},
                      {"AXFocused", true}});
    EXPECT_FALSE(e.title());
    EXPECT_EQ(e.value(), "text");
    EXPECT_EQ(e.label(), "Notes");
    EXPECT_EQ(e.url(), QUrl("https://example.com/a"));
    EXPECT_FALSE(e.fullScreen());
    EXPECT_EQ(e.focused(), true);
    EXPECT_FALSE(e.isMain());
    EXPECT_EQ(e.bundleIdentifier(), "com.example.notes");
    EXPECT_TRUE(e.isValid());
    auto dictionary = *e.attributeDictionary();
    EXPECT_FALSE(dictionary.contains("AXTitle"));
    EXPECT_EQ(dictionary.at("AXValue"), "text");
    EXPECT_FALSE(dictionary.contains("AXURL"));
    EXPECT_EQ(AXElement(windowRef).children()->front(), e);
    EXPECT_EQ(e.copy(), e);

    ax->removeElement(e.platformElement());
    EXPECT_FALSE(e.isValid());
    EXPECT_FALSE(e.attributeDictionary());
}

TEST_F(AXElementTest, WindowNumberFallsBackToTheWindowList) {
    const QRectF frame(10, 20, 800, 600);
    struct Case {
        const char* name;
        std::vector<WindowInfo> list;
        std::optional<std::uint32_t> expected;
    };
    auto unnamed = window(7, frame, "");
    unnamed.hasTitle = false;
    const Case cases[] = {
        {"single frame match, title not looked at", {window(5, frame, "Something else")}, 5},
        {"prefix of the title wins among equal frames", {window(4, frame, "Other"), window(5, frame, "Report")}, 5},
        {"an empty name matches any title", {window(6, frame, ""), window(5, frame, "Report")}, 6},
        {"several matches: the first listed", {window(8, frame, "Rep"), window(5, frame, "Report")}, 8},
        {"a window without a name drops out", {unnamed, window(5, frame, "Report")}, 5},
        {"half a point off", {window(5, QRectF(10.5, 20, 800, 600), "Report")}, std::nullopt},
        {"other layers and processes", {window(5, frame, "Report", pid, 3), window(6, frame, "Report", 999)}, std::nullopt},
    };
    for (const auto& c : cases) {
        windows->setWindows(c.list);
        EXPECT_EQ(AXElement(windowRef).getWindowId(), c.expected) << c.name;
    }
    EXPECT_TRUE(velmora::test::wasLogged(
        "cantMatchWindows:Optional(\"com.example.notes\")",
        "unable to find any matching windows to get wid for Optional(\"com.example.notes\"):Report – draft"));

    // The platform's own answer comes first; a gone element gives none.
    ax->setWindowNumber(windowRef, 99);
    EXPECT_EQ(AXElement(windowRef).getWindowId(), 99u);
    ax->setWindowNumber(windowRef, std::nullopt);
    windows->setAvailable(false);
    EXPECT_FALSE(AXElement(windowRef).getWindowId());
    EXPECT_TRUE(velmora::test::wasLogged("cantGetWindows", "unable to get list of windows to get wid from"));
    ax->removeElement(windowRef);
    EXPECT_FALSE(AXElement(windowRef).getWindowId());
}

TEST_F(AXElementTest, RecognisesRealWindowsAndSearchFields) {
    struct WindowCase {
        const char* role;
        const char* subrole;
        bool real;
    };
    for (const auto& c : {WindowCase{"AXWindow", "AXStandardWindow", true}, WindowCase{"AXWindow", "AXFloatingWindow", true},
                          WindowCase{"AXWindow", "AXSystemFloatingWindow", false}, WindowCase{"AXWindow", "AXDialog", false},
                          WindowCase{"AXWindow", "AXMadeUp", false}, WindowCase{"AXSheet", "AXStandardWindow", false}}) {
        EXPECT_EQ(element({{"AXRole", c.role}, {"AXSubrole", c.subrole}}).isRealWindow(), c.real) << c.subrole;
    }
    EXPECT_FALSE(element({{"AXRole", "AXWindow"}}).isRealWindow());

    auto button = ax->addElement(windowRef, {{"AXRole", "AXButton"}});
    struct FieldCase {
        SimulatedAccessibility::Attributes attributes;
        bool search;
    };
    const FieldCase fields[] = {
        {{{"AXSearchButton", button}}, true},
        {{{"AXSubrole", "AXSearchField"}}, true},
        {{{"AXPlaceholderValue", "Find in page"}}, true},
        {{{"AXDescription", "SEARCH mail"}}, true},
        {{{"AXDOMIdentifier", "header-SearchBox"}}, true},
        {{{"AXPlaceholderValue", "Email"}, {"AXDescription", "Sign in"}}, false},
        {{{"AXSearchButton", "not an element"}}, false},
    };
    for (const auto& f : fields) EXPECT_EQ(element(f.attributes).isSearchField(), f.search);
}

TEST_F(AXElementTest, TextBeforeTheCaret) {
    auto field = element({{"AXRole", "AXTextArea"}, {"AXValue", "one two three four"}, {"AXSelectedTextRange", CFRange{10, 0}}});
    EXPECT_EQ(field.lastCharsFromCursorWithRange(5), "wo th");  // location 5, length 5
    ax->set(field.platformElement(), "AXSelectedTextRange", CFRange{4, 3});
    EXPECT_FALSE(field.lastCharsFromCursorWithRange(5));
    ax->set(field.platformElement(), "AXSelectedTextRange", CFRange{2, 0});
    EXPECT_FALSE(field.lastCharsFromCursorWithRange(5));  // asked for location -3

    // Markers: the count characters before the selection and the selection itself.
    ax->setTextMarkers(field.platformElement(), true);
    ax->set(field.platformElement(), "AXSelectedTextRange", CFRange{4, 3});
    EXPECT_EQ(field.lastCharsFromCursorWithMarkerRange(0), "two");
    EXPECT_EQ(field.lastCharsFromCursorWithMarkerRange(2), "e two");
    EXPECT_FALSE(field.lastCharsFromCursorWithMarkerRange(5));
    EXPECT_EQ(field.getCursorBoundsFromMarkerRange(), (CGRect{32, 0, 24, 16}));

    struct Word {
        const char* text;
        const char* expected;
    };
    for (const auto& w : {Word{"hello world", " world"}, Word{"hello", "hello"}, Word{"hello ", " "}, Word{"a\nline two", " two"},
                          Word{"", ""}}) {
        auto plain = element({{"AXValue", w.text}, {"AXSelectedTextRange", CFRange{QString(w.text).size(), 0}}});
        EXPECT_EQ(plain.getStrFromLastWhitespace(), w.expected) << w.text;
        ax->setTextMarkers(plain.platformElement(), true);
        // Through markers the text starts at the caret's line.
        EXPECT_EQ(plain.getStrFromLastWhitespace(), std::string(w.text) == "a\nline two" ? " two" : w.expected) << w.text;
    }
}

TEST_F(AXElementTest, DocumentFileOfAWindow) {
    struct Case {
        const char* document;
        std::optional<QUrl> expected;
    };
    const Case cases[] = {
        {"file:///Users/name/report%20one.txt", QUrl::fromLocalFile("/Users/name/report one.txt")},
        {"no slash here", std::nullopt},
        {"trailing/", std::nullopt},
    };
    for (const auto& c : cases) {
        ax->set(windowRef, "AXDocument", c.document);
        EXPECT_EQ(AXElement(windowRef).getFilepath(), c.expected) << c.document;
    }
}

TEST_F(AXElementTest, AccessibilitySwitchTriesTheManualFlagOnlyAfterTheEnhancedOne) {
    auto field = element({{"AXRole", "AXTextArea"}});
    EXPECT_TRUE(field.enableAccessibility());
    ASSERT_EQ(ax->writes(appRef).size(), 1u);
    EXPECT_EQ(ax->writes(appRef)[0].first, "AXEnhancedUserInterface");

    ax->setSetAttributeError(pid, "AXEnhancedUserInterface", AXError::attributeUnsupported);
    EXPECT_TRUE(field.enableAccessibility());
    EXPECT_EQ(ax->writes(appRef).back().first, "AXManualAccessibility");

    ax->setSetAttributeError(pid, "AXManualAccessibility", AXError::cannotComplete);
    EXPECT_FALSE(field.enableAccessibility());
    EXPECT_TRUE(velmora::test::wasLogged(
        "electronAccessibility",
        "failed to set manual/enhanced flags for com.example.notes: kAXErrorAttributeUnsupported (-25205) kAXErrorCannotComplete (-25204)"));

    ax->removeApplication(pid);
    EXPECT_FALSE(field.enableAccessibility());
}
