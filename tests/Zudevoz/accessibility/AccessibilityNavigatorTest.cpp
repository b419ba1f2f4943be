#include <gtest/gtest.h>

#include <fstream>

#include <QStandardPaths>
#include <sys/stat.h>

#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Zudevoz/accessibility/AccessibilityNavigator.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

using namespace zudevoz;
using velmora::platform::sim::SimulatedAccessibility;
using velmora::platform::sim::SimulatedDesktop;
using velmora::platform::sim::SimulatedScenario;
using S = StringSelectorDescriptor;
using Scope = AccessibilityNavigator::Scope;

namespace {

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SimulatedScenario::shared().loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "browser.json")); }
    void TearDown() override { SimulatedDesktop::shared().reset(); }

    AXElement ref(const std::string& name) { return AXElement(*SimulatedScenario::shared().element(name)); }
    std::vector<std::string> values(const AccessibilityNavigator& n) {
        std::vector<std::string> out;
        for (const auto& e : n.toArray()) out.push_back(e.value().value_or(e.title().value_or("?")));
        return out;
    }
    // Elements of a fresh application hanging flat under one parent.
    std::vector<AXElement> flat(int count, const velmora::platform::AccessibilityElement& parent) {
        std::vector<AXElement> out;
        for (int i = 0; i < count; ++i) out.emplace_back(ax->addElement(parent, {{"AXRole", "AXStaticText"}, {"AXValue", std::to_string(i)}}));
        return out;
    }

    std::shared_ptr<SimulatedAccessibility> ax = SimulatedAccessibility::install();
    std::shared_ptr<velmora::platform::sim::SimulatedWorkspace> workspace = velmora::platform::sim::SimulatedWorkspace::install();
};

} // namespace

TEST_F(NavigatorTest, FindsBreadthFirstWithinTheScopeAndNeverInsideSecureFields) {
    AccessibilityNavigator page(ref("browser.page"));
    EXPECT_EQ(values(page.find(S::role(AXRole::staticText), Scope::descendants(), 10)),
              (std::vector<std::string>{"Release notes", "Version 2.4 brings faster search.", "Meetings now sync every five minutes.",
                                        "Full changelog"}));
    EXPECT_TRUE(page.find(S::role(AXRole::staticText), Scope::children()).isEmpty());
    EXPECT_EQ(page.first(S::role(AXRole::group), Scope::children()).toElement(), ref("browser.notes"));
    EXPECT_TRUE(page.first(S::role(AXRole::group), Scope::selected()).isEmpty());
    EXPECT_EQ(page.first(S::role(AXRole::webArea), Scope::selected()).toElement(), ref("browser.page"));
    EXPECT_EQ(page.find(S::role(AXRole::staticText), Scope::descendantsToDepth(2), 10).toArray().size(), 3u);

    // A held secure field is never returned, and nothing inside one is visited.
    AccessibilityNavigator password(ref("browser.password"));
    EXPECT_TRUE(password.find(S::all(), Scope::selected()).isEmpty());
    int visited = 0;
    auto everything = page.find(S::predicate([&](const AXElement&) { return ++visited, true; }), Scope::descendants(), 1000);
    for (const auto& e : everything.toArray()) EXPECT_NE(e.value(), "correct horse battery staple");
    EXPECT_EQ(static_cast<int>(everything.toArray().size()), visited);

    // An excluded subtree costs its root's test only.
    auto withoutNotes = page.find(S::role(AXRole::staticText), Scope::descendants(), 10, 300, 20000, S::domId("notes"));
    EXPECT_EQ(values(withoutNotes), std::vector<std::string>{"Release notes"});
}

TEST_F(NavigatorTest, BoundsOnBreadthTraversalAndLimit) {
    const auto app = ax->addApplication(9);
    const auto parent = ax->addElement(app, {{"AXRole", "AXList"}});
    const auto items = flat(400, parent);
    AccessibilityNavigator list(AXElement{parent});

    EXPECT_EQ(list.find(S::all(), Scope::children(), 1000).toArray().size(), 301u);
    EXPECT_EQ(list.find(S::all(), Scope::children(), 1000, 0).toArray().size(), 1u);
    EXPECT_TRUE(list.find(S::all(), Scope::children(), 1000, -1).isEmpty());
    EXPECT_EQ(list.find(S::all(), Scope::children(), 0).toArray().size(), 1u);
    EXPECT_EQ(list.find(S::all(), Scope::children(), -5).toArray().size(), 1u);
    // Ten entries taken: the list itself and nine items.
    EXPECT_EQ(list.find(S::all(), Scope::children(), 1000, 300, 10).toArray().size(), 9u);

    AccessibilityNavigator held({items[3], items[4]});
    EXPECT_EQ(held.find(S::all(), Scope::selected(), 10, 300, 1).toArray(), std::vector<AXElement>{items[3]});
    EXPECT_TRUE(held.find(S::all(), Scope::selected(), 10, 300, 0).isEmpty());
}

TEST_F(NavigatorTest, TimeOutIsCheckedEveryFiftyEntries) {
    const auto app = ax->addApplication(9);
    const auto parent = ax->addElement(app, {{"AXRole", "AXList"}});
    auto items = flat(200, parent);
    std::vector<AXElement> held(items.begin(), items.end());

    int tested = 0;
    auto counting = S::predicate([&](const AXElement&) { return ++tested, false; });
    AccessibilityNavigator(held).find(counting, Scope::selected(), 1000, 300, 20000, std::nullopt, 0.0);
    EXPECT_EQ(tested, 50);
    EXPECT_TRUE(velmora::test::loggedContaining("Exceeded max max timeout 0.0) by "));

    // Skipped entries count too: a skipped 50th entry still ends the walk.
    ax->set(items[49].platformElement(), "AXSubrole", "AXSecureTextField");
    tested = 0;
    AccessibilityNavigator(held).find(counting, Scope::selected(), 1000, 300, 20000, std::nullopt, 0.0);
    EXPECT_EQ(tested, 49);

    tested = 0;
    AccessibilityNavigator(held).find(counting, Scope::selected(), 1000, 300, 20000, std::nullopt, std::nullopt);
    EXPECT_EQ(tested, 199);
}

TEST_F(NavigatorTest, TextWithinItsBudget) {
    const auto app = ax->addApplication(9);
    const auto parent = ax->addElement(app, {{"AXRole", "AXGroup"}});
    auto text = [&](SimulatedAccessibility::Attributes a) { return AXElement(ax->addElement(parent, a)); };
    const auto abc = text({{"AXValue", "abc"}});
    const auto defg = text({{"AXValue", "  defg\n"}});
    const auto emptyValue = text({{"AXValue", ""}, {"AXTitle", "title"}});
    const auto numberValue = text({{"AXValue", std::int64_t(5)}, {"AXTitle", "  "}, {"AXDescription", "desc"}});
    const auto described = text({{"AXValue", true}, {"AXDescription", "desc"}});
    const auto none = text({{"AXRole", "AXGroup"}});
    const auto flags = text({{"AXValue", "🇯🇵🇯🇵"}});

    struct Case {
        std::vector<AXElement> elements;
        int budget;
        const char* expected;
    };
    const Case cases[] = {
        {{abc}, 0, "..."},
        {{abc}, -4, "..."},
        {{abc, defg}, 5, "abc|de..."},
        {{abc, defg, abc}, 7, "abc|defg|..."},
        {{emptyValue, none, abc}, 100, "abc"},
        {{numberValue}, 100, ""},
        {{described}, 100, "desc"},
        {{flags}, 1, "🇯🇵..."},
        {{}, 10, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AccessibilityNavigator(c.elements).toText("|", c.budget), c.expected) << c.expected;
}

TEST_F(NavigatorTest, GraphDumpStaysInItsFolderAndLeavesSecretsOut) {
    const auto url = AccessibilityNavigator::newGraphURL();
    ASSERT_TRUE(url);
    AccessibilityNavigator::printAccessibilityGraph(*url, ref("browser.window"));
    const auto text = velmora::test::TempDir::read(*url);
    EXPECT_NE(text.find("<plist version=\"1.0\">"), std::string::npos);
    EXPECT_NE(text.find("<string>https://velmora.example.com/releases</string>"), std::string::npos);
    EXPECT_NE(text.find("<key>AXDOMClassList</key>"), std::string::npos);
    EXPECT_NE(text.find("Release notes – Velmora"), std::string::npos);
    EXPECT_EQ(text.find("correct horse battery staple"), std::string::npos);
    EXPECT_EQ(text.find("Password"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(url->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(url->parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Elsewhere is refused, whatever the caller names.
    velmora::test::TempDir elsewhere;
    AccessibilityNavigator::printAccessibilityGraph(elsewhere / "graph.plist", ref("browser.window"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "graph.plist"));
    AccessibilityNavigator::printAccessibilityGraph(*url / ".." / ".." / "escape.plist", ref("browser.window"));
    EXPECT_TRUE(velmora::test::loggedContaining("could not print the accessibility graph for Release notes – Velmora error "));

    // A chain deeper than the depth bound is cut, and a leaf has no children key.
    const auto app = ax->addApplication(9);
    auto node = ax->addElement(app, {{"AXRole", "AXGroup"}});
    const auto chainRoot = node;
    for (int i = 0; i < 150; ++i) node = ax->addElement(node, {{"AXRole", "AXGroup"}, {"AXIdentifier", "n" + std::to_string(i)}});
    AccessibilityNavigator::printAccessibilityGraph(*url, AXElement(chainRoot));
    const auto deep = velmora::test::TempDir::read(*url);
    EXPECT_NE(deep.find("<string>n99</string>"), std::string::npos);  // depth 100
    EXPECT_EQ(deep.find("<string>n100</string>"), std::string::npos);
}

TEST(GraphDumps, AreKeptToTheNewestFewAndNoneTooOld) {
    namespace fs = std::filesystem;
    velmora::test::TempDir dir;
    const auto plant = [&](int count, auto ageOf) {
        const auto now = fs::file_time_type::clock::now();
        for (int i = 0; i < count; ++i) {
            const auto file = dir / ("graph-" + std::to_string(i) + ".plist");
            std::ofstream(file) << "<plist/>";
            fs::last_write_time(file, now - ageOf(i));
        }
    };
    const auto dumps = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) n += e.path().extension() == ".plist";
        return n;
    };
    std::ofstream(dir / "notes.txt") << "not a dump";

    // 250 dumps a minute apart: the newest 200 stay.
    plant(250, [](int i) { return std::chrono::minutes(i); });
    AccessibilityNavigator::pruneGraphs(dir.path());
    EXPECT_EQ(dumps(), AccessibilityNavigator::MAX_GRAPH_DUMPS);
    EXPECT_TRUE(fs::exists(dir / "graph-0.plist"));
    EXPECT_TRUE(fs::exists(dir / "graph-199.plist"));
    EXPECT_FALSE(fs::exists(dir / "graph-200.plist"));

    // Few dumps, two of them older than the age limit: those two go.
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().extension() == ".plist") fs::remove(e.path());
    }
    plant(5, [](int i) { return i < 3 ? std::chrono::hours(i) : AccessibilityNavigator::MAX_GRAPH_AGE + std::chrono::hours(i); });
    AccessibilityNavigator::pruneGraphs(dir.path());
    EXPECT_EQ(dumps(), 3u);
    EXPECT_TRUE(fs::exists(dir / "graph-2.plist"));
    EXPECT_FALSE(fs::exists(dir / "graph-3.plist"));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
}
