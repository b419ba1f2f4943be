// The queue's promise across crashes: a child process hands the queue an
// event batch, two moments and a recording and is killed with SIGKILL at one
// point of an item's life; a second child then starts on the same folders.
// Afterwards every piece the backend's answer had not been stored for was
// uploaded exactly once more, no piece whose answer was stored was sent
// again, and no queue file was ever torn.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QProcess>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/system/Config.h"
#include "Zudevoz/capture/Storage.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "support/UploadFixtures.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using velmora::test::UploadBackend;
using Route = UploadBackend::Route;
using Kind = Event::Name::Kind;
namespace fs = std::filesystem;

namespace {

const std::string kCrashOwner = "crash-user";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// What the child hands the queue, and the pieces the backend sees of each
// item: "blob:<content>", "snapshot:<title>", "event:<marker>",
// "moment:<trigger marker>", "recording:<content>".
const std::map<std::int64_t, std::set<std::string>> kPieces = {
    {1, {"event:e0", "event:e1", "event:e2", "event:e3", "event:e4", "snapshot:snap-e4", "blob:shot-e4"}},
    {2, {"blob:shot-m0", "snapshot:snap-m0", "event:t0", "moment:t0"}},
    {3, {"blob:shot-m1", "snapshot:snap-m1", "event:t1", "moment:t1"}},
    {4, {"recording:audio-rec"}},
};

std::shared_ptr<Snapshot> crashSnapshot(const fs::path& blobs, const std::string& key) {
    auto s = snapshotWithFile(blobs, "dor-" + key);
    s->title = "snap-" + key;
    writeAll(screenshotPath(*s), "shot-" + key);
    return s;
}

void handOver(const fs::path& blobs) {
    std::vector<std::shared_ptr<Event>> batch;
    for (int i = 0; i < 4; ++i) batch.push_back(markedEvent("e" + std::to_string(i)));
    auto withShot = markedEvent("e4", Kind::seen, "dor-e4");
    withShot->snapshot.store(crashSnapshot(blobs, "e4"));
    batch.push_back(withShot);
    UploadQueue::shared().enqueue(batch);
    for (const char* key : {"m0", "m1"}) {
        auto trigger = markedEvent(std::string("t") + key[1], Kind::seen, std::string("dor-") + key);
        UploadQueue::shared().enqueue(moment({crashSnapshot(blobs, key)}, trigger));
    }
    writeAll(blobs / "rec.m4a", "audio-rec");
    UploadQueue::shared().enqueue(
        std::make_shared<AudioRecording>(QUrl::fromLocalFile(QString::fromStdString((blobs / "rec.m4a").string())),
                                         std::vector<JSON>{}, "start", "end", velmora::MeetingPlatform::zoom, 60, false,
                                         std::nullopt, std::nullopt, std::nullopt),
        [] {});
    UploadQueue::shared().todo();
}

void say(const std::string& line) { std::cout << line << std::endl; }

[[noreturn]] void waitForTheKill() {
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

// ---- the parent's side ------------------------------------------------------

struct Child {
    QProcess process;
    QByteArray output;

    Child(const std::string& role, const std::string& point, const QString& api, const fs::path& root, const fs::path& blobs) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELMORA_CRASH_ROLE", QString::fromStdString(role));
        environment.insert("VELMORA_CRASH_POINT", QString::fromStdString(point));
        environment.insert("VELMORA_CRASH_API", api);
        environment.insert("VELMORA_CRASH_ROOT", QString::fromStdString(root.string()));
        environment.insert("VELMORA_CRASH_BLOBS", QString::fromStdString(blobs.string()));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=UploadCrashTest.DISABLED_Child", "--gtest_also_run_disabled_tests"});
    }
    ~Child() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            process.waitForFinished(5000);
        }
    }
    bool waitForLine(const QByteArray& line, int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!output.contains(line + '\n')) {
            if (std::chrono::steady_clock::now() > deadline || process.state() == QProcess::NotRunning) return false;
            process.waitForReadyRead(100);
            output += process.readAll();
        }
        return true;
    }
    void killNow() {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }
};

// The pieces a request carries.
std::vector<std::string> piecesOf(const UploadBackend::Received& r) {
    switch (r.route) {
    case Route::blob: return {"blob:" + r.body.toStdString()};
    case Route::snapshot: return {"snapshot:" + r.json["snapshot"]["title"].stringValue()};
    case Route::event: {
        std::vector<std::string> out;
        for (const JSON& e : r.json["events"].arrayValue()) out.push_back("event:" + e["metadata"]["marker"].stringValue());
        return out;
    }
    case Route::moment: return {"moment:" + r.json["moment"]["triggered_by"]["metadata"]["marker"].stringValue()};
    case Route::transcription: return {"recording:" + r.body.toStdString()};
    }
    return {};
}

// Every piece sent so far, in no particular order.
std::vector<std::string> sentPieces(const UploadBackend& uploads) {
    std::vector<std::string> out;
    for (auto route : {Route::blob, Route::snapshot, Route::event, Route::moment, Route::transcription})
        for (const auto& r : uploads.received(route))
            for (auto& p : piecesOf(r)) out.push_back(std::move(p));
    return out;
}

std::size_t visibleFiles(const fs::path& folder) {
    std::size_t n = 0;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder)) n += !entry.path().filename().string().starts_with(".");
    return n;
}

std::size_t requestCount(const UploadBackend& uploads) {
    std::size_t n = 0;
    for (auto route : {Route::blob, Route::snapshot, Route::event, Route::moment, Route::transcription}) n += uploads.count(route);
    return n;
}

void addStoredSnapshot(std::set<std::string>& stored, const JSON& s) {
    if (s.isNull()) return;
    const auto title = s["title"].stringValue();
    if (!s["snapshot_id"].isNull()) stored.insert("snapshot:" + title);
    if (!s["screenshot_blob_id"].isNull()) stored.insert("blob:shot-" + title.substr(std::string("snap-").size()));
}

struct KillTimeState {
    std::set<std::string> stored;  // pieces whose answer had been stored
    std::size_t files = 0;
    std::size_t torn = 0;          // files that do not decode as JSON of a kind
    std::size_t temporaries = 0;   // hidden half-written files left by the kill
};

// What the queue folder held when the child died.
KillTimeState inspect(const fs::path& folder) {
    KillTimeState state;
    std::set<std::int64_t> present;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with(".")) {
                ++state.temporaries;
                continue;
            }
            ++state.files;
            const auto serial = BaseWorkItem::serialOf(entry.path());
            if (serial) present.insert(*serial);
            const JSON json = JSON::parse(readAll(entry.path()));
            if (json.type() == JSON::Type::array) {
                for (const JSON& e : json.arrayValue()) {
                    if (!e["event_id"].isNull()) state.stored.insert("event:" + e["metadata"]["marker"].stringValue());
                    addStoredSnapshot(state.stored, e["snapshot"]);
                }
            } else if (json.type() == JSON::Type::dictionary && json["audio"].exists()) {
                if (!json["transcriptin_job_id"].isNull()) state.stored.insert("recording:audio-rec");
            } else if (json.type() == JSON::Type::dictionary && json["snapshots"].exists()) {
                for (const JSON& s : json["snapshots"].arrayValue()) addStoredSnapshot(state.stored, s);
                const JSON trigger = json["triggered_by"];
                const auto marker = trigger["metadata"]["marker"].stringValue();
                if (!trigger["event_id"].isNull()) state.stored.insert("event:" + marker);
                if (!json["collection_id"].isNull()) state.stored.insert("moment:" + marker);
            } else {
                ++state.torn;
            }
        }
    // An item whose file is gone was finished: all of it had reached the backend.
    for (const auto& [serial, pieces] : kPieces)
        if (!present.contains(serial)) state.stored.insert(pieces.begin(), pieces.end());
    return state;
}

} // namespace

// The child's side: set up against the parent's backend and folders, then do
// what the kill point needs and wait to be killed (or, on restart, drain).
TEST(UploadCrashTest, DISABLED_Child) {
    const auto role = env("VELMORA_CRASH_ROLE");
    if (role.empty()) GTEST_SKIP() << "run by UploadCrashTest.AtEveryPointOfAnItemsLifeNothingIsLostOrSentTwice";
    const auto point = env("VELMORA_CRASH_POINT");
    const fs::path blobs = env("VELMORA_CRASH_BLOBS");

    CaptureEnvironment capture(std::nullopt, /*signedIn=*/false);
    // The same stacks, pointed at the parent's backend and application root.
    auto config = capture.cloud.configText;
    auto replace = [&](const std::string& from, const std::string& to) { config.replace(config.find(from), from.size(), to); };
    replace(capture.cloud.backend.baseUrl().toStdString(), env("VELMORA_CRASH_API"));
    replace(capture.cloud.appRoot.path().string(), env("VELMORA_CRASH_ROOT"));
    capture.cloud.resources.write("config.yaml", config);
    velmora::Config::resetForTesting();
    velmora::Cloud::shared().configure("local");
    storage::setBlobsDirectoryForTesting(blobs);
    capture.signIn();
    signInAs(kCrashOwner);
    velmora::Cloud::shared().setAuth(capture.cloud.auth);

    if (role == "restart") {
        UploadQueueAccess::hold(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (UploadQueueAccess::waitUntilIdle() && queueFiles(kCrashOwner).empty()) {
                say("DRAINED");
                std::cout.flush();
                ::_exit(0); // nothing of this process needs tearing down
            }
        }
        say("NOT DRAINED");
        ::_exit(1);
    }

    UploadQueueAccess::hold(true);
    UploadQueueAccess::settle();
    if (point == "after writing") {
        // Offline: the items are written and nothing is sent.
        velmora::Cloud::shared().serviceAvailable.load()->send(false);
        UploadQueueAccess::settle();
        handOver(blobs);
        say("READY");
        waitForTheKill();
    }
    handOver(blobs);
    velmora::Cancellable token;
    if (point.starts_with("accepted, file not yet removed: item ")) {
        const auto serial = std::stoll(point.substr(point.rfind(' ') + 1));
        token = UploadQueue::publisher().sink([serial](const std::shared_ptr<BaseWorkItem>& item) {
            if (item->serial() != serial || item->state() != BaseWorkItem::State::succeeded) return;
            say("READY");
            waitForTheKill(); // the runner stops here, before the file is removed
        });
    }
    UploadQueueAccess::hold(false);
    waitForTheKill();
}

TEST(UploadCrashTest, AtEveryPointOfAnItemsLifeNothingIsLostOrSentTwice) {
    struct Point {
        std::string name;
        std::optional<Route> inFlight; // killed while the first request of this route waits for its answer
    };
    const Point points[] = {
        {"after writing", std::nullopt},
        {"mid-upload: blob", Route::blob},
        {"mid-upload: snapshot", Route::snapshot},
        {"mid-upload: event", Route::event},
        {"mid-upload: moment", Route::moment},
        {"mid-upload: transcription", Route::transcription},
        {"accepted, file not yet removed: item 1", std::nullopt},
        {"accepted, file not yet removed: item 2", std::nullopt},
        {"accepted, file not yet removed: item 4", std::nullopt},
    };
    std::set<std::string> all;
    for (const auto& [serial, pieces] : kPieces) all.insert(pieces.begin(), pieces.end());

    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        velmora::test::FakeBackend backend;
        UploadBackend uploads(backend);
        velmora::test::TempDir root, blobs;
        const auto folder = root.path() / "queue" / BaseWorkItem::folderName(kCrashOwner);

        if (point.inFlight) uploads.delay(*point.inFlight, 600000);
        {
            Child first("first", point.name, backend.baseUrl(), root.path(), blobs.path());
            if (point.inFlight) {
                ASSERT_TRUE(uploads.waitFor(*point.inFlight, 1, std::chrono::seconds(60)));
            } else {
                ASSERT_TRUE(first.waitForLine("READY")) << first.output.toStdString();
            }
            first.killNow();
        }
        const auto atKill = inspect(folder);
        EXPECT_EQ(atKill.torn, 0u) << "a queue file was torn";
        const auto firstRun = sentPieces(uploads);
        const auto firstRequests = requestCount(uploads);
        if (point.inFlight) uploads.delay(*point.inFlight, 0);

        {
            Child restart("restart", point.name, backend.baseUrl(), root.path(), blobs.path());
            ASSERT_TRUE(restart.waitForLine("DRAINED", 90)) << restart.output.toStdString();
            restart.process.waitForFinished(10000);
        }
        auto everything = sentPieces(uploads);
        std::map<std::string, int> secondRun;
        {
            std::map<std::string, int> before;
            for (const auto& p : firstRun) ++before[p];
            for (const auto& p : everything)
                if (before[p] > 0) --before[p];
                else ++secondRun[p];
        }

        std::size_t resent = 0;
        for (const auto& piece : all) {
            const bool stored = atKill.stored.contains(piece);
            const int again = secondRun[piece];
            if (stored) {
                EXPECT_EQ(again, 0) << piece << " was sent again although its answer had been stored";
            } else {
                EXPECT_EQ(again, 1) << piece << " was not acknowledged before the kill and must be sent once more";
            }
            const bool inFirst = std::find(firstRun.begin(), firstRun.end(), piece) != firstRun.end();
            if (inFirst && again) ++resent;
        }
        EXPECT_EQ(visibleFiles(folder), 0u) << "work left behind";
        std::cout << "[ kill point ] " << point.name << ": files at kill " << atKill.files << " (torn " << atKill.torn
                  << ", half-written " << atKill.temporaries << "), requests before kill " << firstRequests
                  << ", after restart " << requestCount(uploads) - firstRequests << ", pieces stored "
                  << atKill.stored.size() << "/" << all.size() << ", sent again (answer never stored) " << resent
                  << std::endl;
    }
}
