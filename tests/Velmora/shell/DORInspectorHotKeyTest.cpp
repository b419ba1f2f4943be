// The developer hot key "openDORInspector" of the signed-in coordinator: added
// only while the feature "dor_inspector" is on; its first press makes the DOR
// inspector, each later one hides or shows that same panel.
#include "ShellFixture.h"

#include "Platform/sim/SimulatedHotKeys.h"
#include "Velmora/app/KeyboardShortcuts.h"
#include "Velmora/developer/DORInspectorPanel.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/accounts/Profile.h"

using namespace velmora;
using namespace velmora::test;
using app::KeyboardShortcuts;

namespace {

constexpr std::uint16_t keyI = 34;
constexpr std::uint32_t commandOption = 0x100 | 0x800;

class DORInspectorHotKey : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        app::Activity::setAnimationsEnabled(false);
        KeyboardShortcuts::resetForTesting();
        hotKeys = platform::sim::SimulatedHotKeys::current();
        KeyboardShortcuts::assignShortcut(KeyboardShortcuts::Shortcut(keyI, commandOption), KeyboardShortcuts::Name::openDORInspector());
        maestro().observeState();
    }
    void TearDown() override {
        KeyboardShortcuts::resetForTesting();
        Profile::current().load()->send(nullptr);
        Gatekeeper::reset();
        ShellFixture::TearDown();
    }
    void signInAs(const std::string& email) {
        Profile::current().load()->send(
            std::make_shared<Profile>(LocalStack::testUserId, "Ada", "Lovelace", std::nullopt, email, "Ada Lovelace", std::nullopt, false));
        Gatekeeper::reset();
        signIn();
        ASSERT_TRUE(drainMainQueue([&] { return maestro().signedInMaestro() && maestro().signedInMaestro()->windowModelStarted(); }));
    }
    void press() {
        hotKeys->press(keyI, commandOption);
        hotKeys->press(keyI, commandOption, false);
        drainMainQueue();
    }
    app::DORInspectorPanel* panel() { return maestro().signedInMaestro()->dorInspectorPanel(); }

    std::shared_ptr<platform::sim::SimulatedHotKeys> hotKeys;
};

TEST_F(DORInspectorHotKey, EachPressAfterTheFirstHidesOrShowsTheSamePanel) {
    signInAs(LocalStack::testEmail);
    ASSERT_TRUE(Gatekeeper::isEnabled(Gatekeeper::Feature::dor_inspector));
    EXPECT_FALSE(panel()) << "made on the first press, not before";
    struct Step {
        bool visible;
    };
    const std::vector<Step> steps = {{true}, {false}, {true}, {false}};
    app::DORInspectorPanel* first = nullptr;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        press();
        ASSERT_TRUE(panel());
        if (!first) first = panel();
        EXPECT_EQ(panel(), first) << "one panel for the coordinator";
        EXPECT_EQ(panel()->isVisible(), steps[i].visible);
    }
    // Closed with its close button, the next press shows it again.
    press();
    panel()->close();
    press();
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->windowTitle(), "DOR Inspector Panel");
}

TEST_F(DORInspectorHotKey, WithoutTheFeatureThePressDoesNothing) {
    signInAs("ada@example.com");
    ASSERT_FALSE(Gatekeeper::isEnabled(Gatekeeper::Feature::dor_inspector));
    press();
    EXPECT_FALSE(panel());
}

} // namespace
