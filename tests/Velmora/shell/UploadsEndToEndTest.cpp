// The program's upload queue against the fake backend of the local stack:
// work left on disk by an earlier run of the same account reaches the
// backend once that account has signed in.
#include <gtest/gtest.h>

#include <fstream>

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

namespace uploads_end_to_end_test {

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;
using Route = velmora::test::UploadBackend::Route;

namespace {

const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

// One event as the queue writes it.
const char* leftBatch = R"([{"id":7,"type":"core","name":"capture-start","timestamp":"Jan 1, 2024 at 10:00:00 AM UTC",)"
                        R"("metadata":{"marker":"left over"},"sensor":"ZudevozSensor","event_id":null,"dor_id":null,)"
                        R"("device_id":"d","snapshot":null}])";

TEST(UploadsEndToEnd, WorkLeftByAnEarlierRunIsUploadedAfterSignIn) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    const auto folder = sandbox.root() / "approot" / "queue" / LocalStack::testUserId;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "1.txt") << leftBatch;

    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    EXPECT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail +
                              R"(", "password": ")" + LocalStack::testPassword + R"("})";
    EXPECT_TRUE(sandbox.send(signIn)["ok"].toBool());
    ASSERT_TRUE(stack.uploads.waitFor(Route::event, 1, std::chrono::seconds(30))) << sandbox.logText();
    const auto sent = stack.uploads.received(Route::event)[0];
    EXPECT_EQ(sent.json["events"][0]["metadata"]["marker"].stringValue(), "left over");
    EXPECT_EQ(sent.ids.size(), 1u);
    EXPECT_TRUE(sandbox.waitForLog("[1] finished 1 events")) << sandbox.logText();
    EXPECT_EQ(sandbox.interrupt(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "1.txt"));
}

} // namespace

}  // namespace uploads_end_to_end_test
