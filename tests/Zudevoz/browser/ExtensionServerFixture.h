#pragma once
// The extension's server on a port of its own, Chrome in front on the
// simulated desktop (extension.json), a signed-in user against the fake
// backend, and the owners of loopback connections as each test declares them.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <mutex>

#include "Platform/sim/SimulatedLocalConnections.h"
#include "Platform/sim/SimulatedScenario.h"
#include "VelmoraKit/core/Subject.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "Zudevoz/browser/TolvaneServer.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/events/Events.h"
#include "support/CaptureEnvironment.h"
#include "support/ExtensionClient.h"

namespace zudevoz::test {

inline const char* chromeCommand = "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome --flag-switches-begin";
inline const char* chromeHelperCommand =
    "/Applications/Google Chrome.app/Contents/Frameworks/Google Chrome Helper.app/Contents/MacOS/Google Chrome Helper --type=utility";
inline const char* braveCommand = "/Applications/Brave Browser.app/Contents/MacOS/Brave Browser";

class ExtensionServerTest : public ::testing::Test {
protected:
    struct AnyPort {
        AnyPort() { TolvaneServer::setSharedPort(0); }
    };

    void SetUp() override {
        ASSERT_TRUE(scenario.loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" / "extension.json"));
        connections = velmora::platform::sim::SimulatedLocalConnections::install();
        // The first report records a usage event; the telemetry service stays out of these tests.
        BrowserRegister::setUsageRecorder([](velmora::telemetry::Command, const std::map<std::string, std::string>&) {});
        ASSERT_TRUE(TolvaneServer::start());
        port = TolvaneServer::shared().port();
        debug = TolvaneServer::debugPublisher().sink([this](const TolvaneServer::DebugMessage& m) {
            std::lock_guard guard(lock);
            published.push_back(m);
        });
    }
    void TearDown() override {
        debug = {};
        BrowserRegister::setUsageRecorder({});
        // A record made frontmost raises its events later: let them be made
        // while this test's defaults store is still there.
        for (int i = 0; i < 2; ++i) {
            DORManager::waitUntilIdle();
            Events::waitUntilIdle();
        }
    }

    bool apply(const char* event) { return bool(scenario.apply(QJsonDocument::fromJson(event).object())); }
    std::vector<TolvaneServer::DebugMessage> debugMessages() {
        std::lock_guard guard(lock);
        return published;
    }
    velmora::test::ExtensionClient extension() const { return velmora::test::ExtensionClient(port); }

    // A report from the extension in Chrome's front window.
    static velmora::JSON fromFrontWindow(std::initializer_list<std::pair<std::string_view, velmora::JSON>> fields = {}) {
        auto body = velmora::JSON::makeDictionary({{"extensionId", velmora::JSON("ext-1")},
                                                   {"windowTitle", velmora::JSON("Release notes – Velmora")},
                                                   {"windowId", velmora::JSON("1187")}});
        for (const auto& [k, v] : fields) body.set({std::string(k)}, v);
        return body;
    }

    AnyPort anyPort;
    CaptureEnvironment env;
    velmora::platform::sim::SimulatedScenario& scenario = velmora::platform::sim::SimulatedScenario::shared();
    std::shared_ptr<velmora::platform::sim::SimulatedLocalConnections> connections;
    quint16 port = 0;
    std::mutex lock;
    std::vector<TolvaneServer::DebugMessage> published;
    velmora::Cancellable debug;
};

} // namespace zudevoz::test
