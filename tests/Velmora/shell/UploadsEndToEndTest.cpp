// The program's upload queue against the fake backend of the local stack:
// work left on disk by an earlier run of the same account reaches the
// backend once that account has signed in, whether that run quit or was
// killed.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "VelmoraKit/core/JSON.h"
#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

namespace uploads_end_to_end_test {

using velmora::JSON;
using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;
using Route = velmora::test::UploadBackend::Route;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail +
                          R"(", "password": ")" + LocalStack::testPassword + R"("})";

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
    EXPECT_TRUE(sandbox.send(signIn)["ok"].toBool());
    ASSERT_TRUE(stack.uploads.waitFor(Route::event, 1, std::chrono::seconds(30))) << sandbox.logText();
    const auto sent = stack.uploads.received(Route::event)[0];
    EXPECT_EQ(sent.json["events"][0]["metadata"]["marker"].stringValue(), "left over");
    EXPECT_EQ(sent.ids.size(), 1u);
    EXPECT_TRUE(sandbox.waitForLog("[1] finished 1 events")) << sandbox.logText();
    EXPECT_EQ(sandbox.interrupt(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "1.txt"));
}

// An event as both its queue file and the backend write it.
std::string eventKey(const JSON& e) {
    return std::to_string(e["id"].intValue()) + " " + e["name"].stringValue() + " " + e["timestamp"].stringValue();
}
// A moment by its time and the event that made it.
std::string momentKey(const JSON& m) { return m["timestamp"].stringValue() + " after " + eventKey(m["triggered_by"]); }

// What the queue's files hold that the backend has not taken yet.
struct Waiting {
    std::set<std::string> moments;
    std::set<std::string> events;
};
Waiting waitingIn(const fs::path& folder) {
    Waiting waiting;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(".")) continue;
        const JSON json = JSON::parse(velmora::test::TempDir::read(it->path()));
        if (json.type() == JSON::Type::array) {
            for (const JSON& e : json.arrayValue())
                if (e["event_id"].isNull()) waiting.events.insert(eventKey(e));
        } else if (json["snapshots"].exists() && json["collection_id"].isNull()) {
            waiting.moments.insert(momentKey(json));
        }
    }
    return waiting;
}

std::size_t momentFiles(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        n += !it->path().filename().string().starts_with(".") && JSON::parse(velmora::test::TempDir::read(it->path()))["snapshots"].exists();
    return n;
}

// The moments and events the backend took (an id given) from the `from`th request of their route on.
std::multiset<std::string> taken(const velmora::test::UploadBackend& uploads, Route route, std::size_t from) {
    std::multiset<std::string> out;
    const auto received = uploads.received(route);
    for (std::size_t i = from; i < received.size(); ++i) {
        if (received[i].ids.empty()) continue;
        if (route == Route::moment) out.insert(momentKey(received[i].json["moment"]));
        else
            for (const JSON& e : received[i].json["events"].arrayValue()) out.insert(eventKey(e));
    }
    return out;
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The backend takes no moment for a while: the moments captured meanwhile
// wait in the queue, with any events not yet taken, when the program quits
// or is killed. After the next start every one of them reaches the backend,
// and each queue file is read back as what it is.
void workWaitingAtTheEndArrivesAfterTheNextStart(bool killed) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    const auto folder = sandbox.root() / "approot" / "queue" / LocalStack::testUserId;

    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    ASSERT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.send(signIn)["ok"].toBool());
    // The start-up scan's moment goes through; the ones after it wait.
    ASSERT_TRUE(stack.uploads.waitFor(Route::moment, 1, 30s)) << sandbox.logText();
    stack.uploads.refuseNext(Route::moment, 503, 100000);

    // Each new text in the window in front is new content: once the user
    // has stayed on it, a moment is captured with its snapshot.
    const std::pair<const char*, const char*> fronts[] = {{"com.apple.Safari", "browser.notes"},
                                                          {"com.tinyspeck.slackmacgap", "chat.messages"}};
    for (int i = 0; momentFiles(folder) < 2; ++i) {
        ASSERT_LT(i, 8) << "no moments captured\n" << sandbox.logText();
        const auto& [bundle, text] = fronts[i % 2];
        const auto before = momentFiles(folder);
        ASSERT_TRUE(sandbox.send(QByteArray(R"({"event": "activate", "bundleIdentifier": ")") + bundle + R"("})")["ok"].toBool());
        ASSERT_TRUE(sandbox.send(QByteArray(R"({"event": "set", "ref": ")") + text +
                                 R"(", "attribute": "AXValue", "value": "version )" + QByteArray::number(i) +
                                 R"(", "notification": "AXValueChanged"})")["ok"]
                        .toBool());
        eventually([&] { return momentFiles(folder) > before; }, 15s);
    }

    if (killed) {
        ASSERT_TRUE(sandbox.kill());
    } else {
        ASSERT_EQ(sandbox.interrupt(), 0);
    }
    const auto waiting = waitingIn(folder);
    ASSERT_GE(waiting.moments.size(), 2u);
    const std::string firstRun = sandbox.logText();

    stack.uploads.acceptAgain(Route::moment);
    const auto momentsBefore = stack.uploads.received(Route::moment).size();
    const auto batchesBefore = stack.uploads.received(Route::event).size();
    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    ASSERT_TRUE(sandbox.send(signIn)["ok"].toBool());
    const auto arrived = [&] {
        const auto moments = taken(stack.uploads, Route::moment, momentsBefore);
        const auto events = taken(stack.uploads, Route::event, batchesBefore);
        for (const auto& m : waiting.moments)
            if (!moments.contains(m)) return false;
        for (const auto& e : waiting.events)
            if (!events.contains(e)) return false;
        return true;
    };
    EXPECT_TRUE(eventually(arrived, 90s)) << sandbox.logText();
    // Each waiting moment once: none had been taken before the end.
    const auto moments = taken(stack.uploads, Route::moment, momentsBefore);
    for (const auto& m : waiting.moments) EXPECT_EQ(moments.count(m), 1u) << m;
    // Every file was read back as the kind it holds: no decoding failed, nothing was set aside.
    const std::string log = sandbox.logText();
    const std::string secondRun = log.starts_with(firstRun) ? log.substr(firstRun.size()) : log;
    EXPECT_EQ(secondRun.find("unable to decode item"), std::string::npos) << secondRun;
    EXPECT_EQ(secondRun.find("is not of a known type"), std::string::npos) << secondRun;
    EXPECT_EQ(sandbox.interrupt(), 0);
}

} // namespace

TEST(UploadsEndToEnd, WorkWaitingWhenTheProgramQuitsArrivesAfterTheNextStart) {
    workWaitingAtTheEndArrivesAfterTheNextStart(false);
}

TEST(UploadsEndToEnd, WorkWaitingWhenTheProgramIsKilledArrivesAfterTheNextStart) {
    workWaitingAtTheEndArrivesAfterTheNextStart(true);
}

}  // namespace uploads_end_to_end_test
