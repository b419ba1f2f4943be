#pragma once
// The simulated desktop of the dot's tests: one 1440 x 900 screen, a notes
// application in front (windows 5101 and 5102), Chrome, Firefox and a password
// manager (tests/fixtures/desktop/dot.json), a defaults store of the test's
// own and animations that jump to their end.
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <gtest/gtest.h>

#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedHotKeys.h"
#include "Platform/sim/SimulatedKeyEvents.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/dot/VEApplication.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

namespace velmora::test {

inline constexpr std::int32_t notesPid = 4601;
inline constexpr std::uint32_t groceriesWindow = 5101;
inline constexpr std::uint32_t recipesWindow = 5102;
inline constexpr std::int32_t chromePid = 4602;
inline constexpr std::uint32_t chromeWindow = 5201;

struct DotDesktop {
    TempDir dir;
    std::shared_ptr<platform::sim::SimulatedWindowServer> windowServer = platform::sim::SimulatedWindowServer::install();
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();
    // The one in use, when there is one: element references stay unique across tests, so
    // observers left from an earlier test in the process never match a new element.
    std::shared_ptr<platform::sim::SimulatedAccessibility> ax = platform::sim::SimulatedAccessibility::current();
    std::shared_ptr<platform::sim::SimulatedKeyEvents> keys = platform::sim::SimulatedKeyEvents::install();
    std::shared_ptr<platform::sim::SimulatedHotKeys> hotKeys = platform::sim::SimulatedHotKeys::install();

    DotDesktop() {
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(dir / "defaults.ini"));
        app::Activity::setAnimationsEnabled(false);
        QFile file(QString(VELMORA_FIXTURES_DIR) + "/desktop/dot.json");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        auto loaded = platform::sim::SimulatedScenario::shared().load(QJsonDocument::fromJson(file.readAll()).object(),
                                                                      std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop");
        EXPECT_TRUE(loaded) << loaded.error();
    }
    // Controllers let go during the test finish their teardown first: none may
    // still be unsubscribing when the process ends.
    ~DotDesktop() {
        drainMainQueue([] { return app::VEApplication::teardownsUnderWay() == 0; }, std::chrono::seconds(20));
        drainMainQueue();
        VelmoraDefaults::setShared(nullptr);
    }

    // One scenario event, as the control channel takes it.
    void send(const char* json) {
        auto applied = platform::sim::SimulatedScenario::shared().apply(QJsonDocument::fromJson(json).object());
        EXPECT_TRUE(applied) << json << ": " << applied.error();
    }
    platform::AccessibilityElement element(const std::string& ref) const { return *ax->element(ref); }
    platform::AccessibilityElement windowElement(std::uint32_t number) const {
        return *platform::sim::SimulatedScenario::shared().windowElement(number);
    }
};

} // namespace velmora::test
