// Capture in the running program: signed in, it follows what the simulated
// desktop shows. A scenario loaded through the control channel and an
// application brought to the front become the frontmost document record, with
// its item switch and window events, in the program's log.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonObject>

#include <algorithm>
#include <set>
#include <thread>

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

namespace {
const QString fixtures = QString(VELMORA_FIXTURES_DIR) + "/desktop/";
} // namespace

TEST(CaptureEndToEnd, AnApplicationBroughtToTheFrontBecomesTheFrontmostRecord) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", fixtures + "run.json"}));
    ASSERT_TRUE(sandbox.waitForLog("state set to firstInstall"));
    ASSERT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("state set to signedOut(nil)"));
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    ASSERT_TRUE(sandbox.send(signIn)["ok"].toBool());
    // Capture starts with the session, and the window model arrives with the signed-in services.
    ASSERT_TRUE(sandbox.waitForLog(") capture-start() core:ZudevozSensor")) << sandbox.logText();
    ASSERT_TRUE(sandbox.waitForLog("window model initialised")) << sandbox.logText();
    ASSERT_TRUE(sandbox.waitForLog("bootstrap: scan complete")) << sandbox.logText();

    // A fresh desktop, then the chat application in front.
    ASSERT_TRUE(sandbox.send(QByteArray(R"({"event": "load", "path": ")") + (fixtures + "desktop.json").toUtf8() + R"("})")["ok"].toBool());
    ASSERT_TRUE(sandbox.send(R"({"event": "activate", "bundleIdentifier": "com.tinyspeck.slackmacgap"})")["ok"].toBool());
    EXPECT_TRUE(sandbox.waitForLog(R"(-> Optional("com.tinyspeck.slackmacgap") (Optional("design-review (Channel) - Velmora - Slack")))"))
        << sandbox.logText();
    EXPECT_TRUE(sandbox.waitForLog(") item-switch(")) << sandbox.logText();

    // Its window taking the focus again is a window event about that record.
    ASSERT_TRUE(sandbox.send(R"({"event": "focusWindow", "window": 3301})")["ok"].toBool());
    EXPECT_TRUE(sandbox.waitForLog(") window-activate(")) << sandbox.logText();

    EXPECT_EQ(sandbox.interrupt(), 0);
}

namespace {

std::vector<std::string> eventNames(const velmora::test::UploadBackend& uploads) {
    std::vector<std::string> names;
    for (const auto& batch : uploads.received(velmora::test::UploadBackend::Route::event)) {
        for (std::size_t i = 0; i < batch.json["events"].count(); ++i) names.push_back(batch.json["events"][i]["name"].stringValue());
    }
    return names;
}

} // namespace

// The road a person takes under `make run`: signed in through the control
// channel, the start-up scan's moment with a screenshot of every window, then
// the events of switching applications, all received by the fake backend; the
// usage events go to the local stack's analytics port.
TEST(CaptureEndToEnd, SwitchingApplicationsSendsEventsSnapshotsAndAMomentToTheBackend) {
    using Route = velmora::test::UploadBackend::Route;
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", fixtures + "run.json"}));
    ASSERT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    ASSERT_TRUE(sandbox.send(signIn)["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();

    // The scan's moment holds a snapshot of each of the four windows (Zoom's among them), each with its screenshot.
    ASSERT_TRUE(stack.uploads.waitFor(Route::moment, 1, std::chrono::seconds(30))) << sandbox.logText();
    const auto snapshots = stack.uploads.received(Route::snapshot);
    ASSERT_EQ(snapshots.size(), 4u) << sandbox.logText();
    std::set<std::pair<int, int>> screenshotSizes;
    for (const auto& blob : stack.uploads.received(Route::blob)) {
        if (velmora::test::UploadBackend::queryValue(blob.query, "file[type]") != "image/jpeg") continue;
        const QImage image = QImage::fromData(blob.body, "JPEG");
        screenshotSizes.insert({image.width(), image.height()});
    }
    // Each window's screenshot, at the size the run desktop gives it, and the applications' icons at 30 px.
    EXPECT_EQ(screenshotSizes, (std::set<std::pair<int, int>>{{320, 760}, {320, 800}, {320, 720}, {320, 640}, {30, 30}}));
    for (const auto& s : snapshots) EXPECT_FALSE(s.json["snapshot"]["screenshot_blob_id"].stringValue().empty()) << s.body.toStdString();
    EXPECT_EQ(sandbox.logText().find("unable to create image"), std::string::npos);

    // Each switch is an application switch and an item switch; ten events make a batch.
    const char* order[] = {"com.tinyspeck.slackmacgap", "com.apple.Safari", "com.apple.mail", "com.tinyspeck.slackmacgap",
                           "com.apple.Safari"};
    const auto itemSwitches = [&] {
        const std::string log = sandbox.logText();
        std::size_t n = 0;
        for (auto at = log.find(") item-switch("); at != std::string::npos; at = log.find(") item-switch(", at + 1)) ++n;
        return n;
    };
    for (const char* bundle : order) {
        const auto before = itemSwitches();
        ASSERT_TRUE(sandbox.send(QByteArray(R"({"event": "activate", "bundleIdentifier": ")") + bundle + R"("})")["ok"].toBool());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (itemSwitches() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GT(itemSwitches(), before) << bundle << "\n" << sandbox.logText();
    }
    ASSERT_TRUE(stack.uploads.waitFor(Route::event, 1, std::chrono::seconds(30))) << sandbox.logText();
    const auto names = eventNames(stack.uploads);
    EXPECT_GE(std::count(names.begin(), names.end(), "item-switch"), 3) << ::testing::PrintToString(names);
    EXPECT_GE(std::count(names.begin(), names.end(), "application-switch"), 3) << ::testing::PrintToString(names);

    EXPECT_EQ(sandbox.interrupt(), 0);
    // Usage events reached the analytics port; none was missed for want of a client.
    EXPECT_FALSE(stack.analytics.requests().empty());
    EXPECT_EQ(sandbox.logText().find("mixpanel not initialized"), std::string::npos);
}
