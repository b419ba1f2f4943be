#include <gtest/gtest.h>

#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Zudevoz/accessibility/Selector.h"

using namespace zudevoz;
using velmora::platform::sim::SimulatedAccessibility;
using velmora::platform::sim::SimulatedDesktop;
using S = StringSelectorDescriptor;
using B = GenericSelectorDescriptor<bool>;

namespace {

class SelectorTest : public ::testing::Test {
protected:
    void TearDown() override { SimulatedDesktop::shared().reset(); }
    AXElement element(const SimulatedAccessibility::Attributes& attributes) {
        return AXElement(ax->addElement(app, attributes));
    }
    std::shared_ptr<SimulatedAccessibility> ax = SimulatedAccessibility::install();
    velmora::platform::AccessibilityElement app = ax->addApplication(1);
};

} // namespace

TEST_F(SelectorTest, DescriptionsMatchAsTheirMatchersSay) {
    const SimulatedAccessibility::Attributes webArea = {{"AXRole", "AXWebArea"}, {"AXIdentifier", "main"},
                                                         {"AXDOMIdentifier", "content"},
                                                         {"AXDOMClassList", velmora::platform::AXArray{"page", "c-virtual_list"}},
                                                         {"AXEnabled", "true"}, {"AXTitle", ""}};
    const SimulatedAccessibility::Attributes button = {{"AXRole", "AXButton"}, {"AXSubrole", "AXCloseButton"}, {"AXEnabled", true},
                                                        {"AXDOMIdentifier", "main"}};
    const SimulatedAccessibility::Attributes noRole = {{"AXTitle", std::int64_t(3)}};
    // "é" written precomposed and decomposed.
    const SimulatedAccessibility::Attributes accented = {{"AXRole", "AXStaticText"}, {"AXTitle", "caf\u00e9"}};

    struct Case {
        const char* name;
        SelectorPtr selector;
        const SimulatedAccessibility::Attributes* attributes;
        bool matches;
    };
    const Case cases[] = {
        {"role web area", S::role(AXRole::webArea).toSelector(), &webArea, true},
        {"role of an unreadable role", S::role(AXRole::webArea).toSelector(), &noRole, false},
        {"roles group or list, button", S::roles({AXRole::group, AXRole::list}).toSelector(), &button, false},
        {"roles web area or button", S::roles({AXRole::webArea, AXRole::button}).toSelector(), &button, true},
        {"id reads AXIdentifier", S::id("main").toSelector(), &webArea, true},
        {"id ignores the DOM identifier", S::id("main").toSelector(), &button, false},
        {"domId reads AXDOMIdentifier", S::domId("content").toSelector(), &webArea, true},
        {"domClass among others", S::domClass("c-virtual_list").toSelector(), &webArea, true},
        {"domClass without the attribute", S::domClass("page").toSelector(), &button, false},
        {"subrole", S::subrole(AXSubrole::closeButton).toSelector(), &button, true},
        {"Bool true against the text true", B::attribute(AXAttribute::enabled, true).toSelector(), &webArea, false},
        {"Bool true against true", B::attribute(AXAttribute::enabled, true).toSelector(), &button, true},
        {"presence of an empty title", S::attributePresence(AXAttribute::title).toSelector(), &webArea, true},
        {"presence of a missing subrole", S::attributePresence(AXAttribute::subrole).toSelector(), &webArea, false},
        {"case matters", S::attribute(AXAttribute::role, "axwebarea").toSelector(), &webArea, false},
        {"canonically equal texts", S::attribute(AXAttribute::title, "cafe\u0301").toSelector(), &accented, true},
        {"and of nothing", S::and_({}).toSelector(), &noRole, true},
        {"or of nothing", S::or_({}).toSelector(), &webArea, false},
        {"not all", S::not_(S::all()).toSelector(), &webArea, false},
        {"not a button", S::not_(S::role(AXRole::button)).toSelector(), &webArea, true},
        {"and of role and class", S::and_({S::role(AXRole::webArea), S::domClass("page")}).toSelector(), &webArea, true},
        {"or of two misses", S::or_({S::role(AXRole::group), S::id("x")}).toSelector(), &webArea, false},
        {"predicate", S::predicate([](const AXElement& e) { return e.roleString() == "AXButton"; }).toSelector(), &button, true},
        {"ready matcher", S::selector(S::all().toSelector()).toSelector(), &noRole, true},
    };
    for (const auto& c : cases) {
        const auto e = element(*c.attributes);
        EXPECT_EQ(c.selector->matches(e), c.matches) << c.name;
    }
}

TEST_F(SelectorTest, CombinatorsAskTheirPartsLazilyInOrder) {
    const auto e = element({{"AXRole", "AXButton"}});
    int asked = 0;
    auto counting = S::predicate([&](const AXElement&) { return ++asked, true; });

    const auto before = ax->attributeReads();
    EXPECT_FALSE(S::and_({S::role(AXRole::group), counting, counting}).toSelector()->matches(e));
    EXPECT_EQ(ax->attributeReads() - before, 1u);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(S::or_({S::role(AXRole::button), counting}).toSelector()->matches(e));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(S::or_({S::role(AXRole::group), counting, counting}).toSelector()->matches(e));
    EXPECT_EQ(asked, 1);

    // Building matchers asks nothing.
    const auto reads = ax->attributeReads();
    auto s = S::and_({S::role(AXRole::webArea), S::not_(S::domClass("x"))}).toSelector();
    EXPECT_EQ(ax->attributeReads(), reads);
}
