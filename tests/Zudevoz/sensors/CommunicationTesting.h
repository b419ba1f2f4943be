#pragma once
// Communication sensor tests: the application's window from a scenario of
// tests/fixtures/desktop, changed in place where a case needs it, and the
// application's databases and files in a simulated home folder.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedUserLibrary.h"
#include "VelmoraKit/core/Log.h"
#include "Zudevoz/accessibility/AXElement.h"
#include "Zudevoz/databases/DatabaseTesting.h"
#include "support/JSONPrinting.h"

namespace zudevoz::test {

using velmora::platform::sim::SimulatedAccessibility;
using velmora::platform::sim::SimulatedScenario;

inline std::filesystem::path desktopFixture(const std::string& name) {
    return std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / name;
}

class CommunicationSensorTest : public DatabaseTest {
protected:
    void load(const std::string& fixture) {
        auto loaded = SimulatedScenario::shared().loadFile(desktopFixture(fixture));
        ASSERT_TRUE(loaded) << loaded.error();
        keepHome();
    }
    // A scenario given as JSON text.
    void loadText(const std::string& json) {
        auto loaded = SimulatedScenario::shared().load(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object());
        ASSERT_TRUE(loaded) << loaded.error();
        keepHome();
    }
    // Loading a scenario resets the simulated desktop, its home folder included.
    void keepHome() { velmora::platform::sim::SimulatedUserLibrary::current()->setHomeDirectory(home.path()); }
    static AXElement element(const std::string& ref) {
        auto e = SimulatedScenario::shared().element(ref);
        EXPECT_TRUE(e) << "no element " << ref;
        return AXElement(e.value_or(velmora::platform::AccessibilityElement()));
    }
    static void set(const std::string& ref, const std::string& attribute, velmora::platform::AXValue value) {
        SimulatedAccessibility::current()->set(element(ref).platformElement(), attribute, std::move(value));
    }
    static void unset(const std::string& ref, const std::string& attribute) {
        SimulatedAccessibility::current()->unset(element(ref).platformElement(), attribute);
    }
    static void remove(const std::string& ref) { SimulatedAccessibility::current()->removeElement(element(ref).platformElement()); }

    static void writeFile(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // No logged line holds any of these texts.
    static void expectNotLogged(std::initializer_list<std::string_view> personal) {
        for (const auto& line : velmora::test::loggedMessages())
            for (auto p : personal) EXPECT_EQ(line.find(p), std::string::npos) << "logged in the clear: " << line;
    }
};

} // namespace zudevoz::test
