#pragma once
// Document-sensor tests: a window read from an application fixture in
// tests/fixtures/sensors, or built in place from a list of children.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <string>

#include "Platform/sim/SimulatedScenario.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Logger.h"
#include "Zudevoz/accessibility/AXElement.h"
#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/capture/Sensor.h"

namespace zudevoz::test {

inline std::filesystem::path sensorFixture(const std::string& name) {
    return std::filesystem::path(VELMORA_FIXTURES_DIR) / "sensors" / (name + ".json");
}

// The element `<name>.window` of the fixture `<name>.json`.
inline AXElement fixtureWindow(const std::string& name) {
    auto& scenario = velmora::platform::sim::SimulatedScenario::shared();
    auto loaded = scenario.loadFile(sensorFixture(name));
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    auto element = scenario.element(name + ".window");
    EXPECT_TRUE(element) << name;
    return AXElement(element.value_or(velmora::platform::AccessibilityElement()));
}

// One window of the application `bundleId` (pid 7000, window 7001) with these
// children; `window` adds to the window element ("title", "document", ...).
// Without `installed` the workspace knows no such application.
inline AXElement windowWith(const std::string& bundleId, const QJsonArray& children, QJsonObject window = {},
                            bool installed = true) {
    window["ref"] = "window";
    window["children"] = children;
    QJsonObject description{{"number", 7001}, {"element", window}};
    if (window.contains("title")) description["title"] = window["title"];
    QJsonObject app{{"bundleIdentifier", QString::fromStdString(bundleId)}, {"pid", 7000}, {"windows", QJsonArray{description}}};
    if (installed) app["name"] = "App";
    auto& scenario = velmora::platform::sim::SimulatedScenario::shared();
    auto loaded = scenario.load(QJsonObject{{"applications", QJsonArray{app}}});
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    return AXElement(scenario.element("window").value_or(velmora::platform::AccessibilityElement()));
}

inline QJsonObject node(const char* role, QJsonObject attributes = {}, QJsonArray children = {}) {
    attributes["role"] = role;
    if (!children.isEmpty()) attributes["children"] = children;
    return attributes;
}
inline QJsonObject staticText(const QString& value) { return node("AXStaticText", {{"value", value}}); }
inline QJsonObject textArea(const QString& value) { return node("AXTextArea", {{"value", value}}); }

inline std::string extracted(const std::shared_ptr<DOR>& dor) { return dor ? dor->data["extracted"].stringValue() : "<no record>"; }

} // namespace zudevoz::test
