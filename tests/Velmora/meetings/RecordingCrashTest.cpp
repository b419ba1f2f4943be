// A meeting recording cut off by the end of the program: the running program
// records a Zoom meeting on the simulated desktop and is killed with SIGKILL
// at one moment (a few seconds of sound in or many, on either recorder road,
// or while the recording is being finished), then started again on the same
// folders and signed in. The local stack then receives the recording once,
// with the meeting's platform and start and the sound up to the kill; the
// user is told; and once it is sent nothing of it is left in the blobs folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "Platform/UserDefaults.h"
#include "Velmora/meetings/RecordingJournal.h"
#include "Velmora/meetings/RecordingRecovery.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

using velmora::app::RecordingJournal;
using velmora::app::RecordingRecovery;
using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;
using velmora::test::UploadBackend;
using Route = UploadBackend::Route;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(VELMORA_FIXTURES_DIR) / "desktop";
// The simulated sound runs this much faster than the wall clock, so a dozen seconds of it take a few.
constexpr double soundClockRate = 4;

QJsonObject readJson(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return QJsonDocument::fromJson(f.readAll()).object();
}

QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The meeting desktop, every permission granted, sound at soundClockRate.
QJsonObject scenario() {
    auto audio = readJson(fixtures / "meeting.json")["audio"].toObject();
    audio["clockRate"] = soundClockRate;
    return QJsonObject{
        {"include", QJsonArray{QString::fromStdString((fixtures / "meetings.json").string())}},
        {"screens", QJsonArray{QJsonObject{{"x", 0}, {"y", 0}, {"width", 1440}, {"height", 900}, {"main", true}}}},
        {"permissions", QJsonObject{{"accessibility", true}, {"screenRecording", true}, {"fullDiskAccess", true}, {"microphone", true}}},
        {"userLibrary", QJsonObject{{"systemVersion", "14.0"}}},
        {"audio", audio}};
}

struct Program {
    ProgramSandbox& sandbox;

    bool ok(const QByteArray& event) {
        const auto answer = sandbox.send(event);
        EXPECT_TRUE(answer["ok"].toBool()) << event.toStdString() << ": " << answer["error"].toString().toStdString();
        return answer["ok"].toBool();
    }
    bool ok(const QJsonObject& event) { return ok(line(event)); }
    QJsonObject state() { return sandbox.send(R"({"query": "state"})"); }
    QJsonObject recording() { return state()["recording"].toObject(); }
    int shown(std::string_view title) {
        int n = 0;
        for (const auto& v : state()["notifications"].toArray()) n += v.toObject()["title"].toString().toStdString() == title;
        return n;
    }
    bool until(const std::function<bool()>& done, const std::function<void()>& nudge = {}, std::chrono::seconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (nudge) nudge();
            if (done()) return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    double heardSeconds() { return state()["audio"].toObject()["renderedInputFrames"].toDouble() / 48000.0; }
    void askZoomToLook() { ok(R"({"event": "notify", "ref": "zoom.home", "notification": "AXTitleChanged"})"); }
    bool signIn() {
        return ok(QJsonObject{{"event", "signIn"}, {"email", LocalStack::testEmail}, {"password", LocalStack::testPassword}});
    }
};

struct Moment {
    const char* name;
    bool headphonesAudio; // the application-audio recorder, else the microphone-only one
    double sound;         // seconds of sound recorded before the kill
    bool whileFinishing;  // killed once the meeting ended and its recording is being finished
};

void PrintTo(const Moment& moment, std::ostream* os) { *os << moment.name; }

class RecordingCrash : public ::testing::TestWithParam<Moment> {};

// The files of the recording `id` in the blobs folder, hidden ones too.
std::vector<std::string> filesOf(const fs::path& blobs, const std::string& id) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(blobs, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.starts_with(id) || name.starts_with("." + id)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_P(RecordingCrash, TheRecordingIsFinishedAndUploadedAfterTheRestart) {
    const Moment moment = GetParam();
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    sandbox.environment().insert("LANG", "en_US.UTF-8");
    sandbox.environment().insert("LC_ALL", "en_US.UTF-8");
    {
        velmora::platform::UserDefaults defaults(sandbox.defaultsFile());
        defaults.set("record_headphones_audio", QVariant(moment.headphonesAudio));
        defaults.set("store_recordings_locally", QVariant(false));
        defaults.set("auto_transcribe_applications", QVariantMap{{"us.zoom.xos", true}});
    }
    const fs::path scenarioFile = sandbox.root() / "scenario.json";
    std::ofstream(scenarioFile) << QJsonDocument(scenario()).toJson().toStdString();
    const fs::path blobs = sandbox.root() / "approot" / "blobs";
    const QStringList arguments{"--scenario", QString::fromStdString(scenarioFile.string())};

    // ---- the first run: a meeting recorded, then the kill
    ASSERT_TRUE(sandbox.start(arguments));
    Program program{sandbox};
    ASSERT_TRUE(program.ok(R"({"event": "completeFirstInstall"})"));
    ASSERT_TRUE(program.signIn());
    ASSERT_TRUE(program.ok(R"({"event": "extensionReport", "bundleIdentifier": "com.apple.Safari"})"));
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();
    ASSERT_TRUE(program.ok(R"({"event": "setTimeZone", "identifier": "America/Los_Angeles"})"));
    ASSERT_TRUE(program.ok(R"({"event": "clock", "frozen": true, "set": "2024-03-05T15:07:00-08:00"})"));
    ASSERT_TRUE(program.ok(R"({"event": "activate", "bundleIdentifier": "us.zoom.xos"})"));
    ASSERT_TRUE(program.ok(readJson(fixtures / "zoom-meeting-window.json")));
    ASSERT_TRUE(program.until([&] { return program.recording()["state"].toString() == "started"; }, [&] { program.askZoomToLook(); }))
        << sandbox.logText();
    const auto id = program.recording()["id"].toString().toStdString();
    const double heardAtStart = program.heardSeconds();
    program.ok(R"({"event": "clock", "advance": 130})");
    ASSERT_TRUE(program.until([&] { return program.recording()["duration"].toDouble() == 130; }));
    ASSERT_TRUE(program.until([&] { return program.heardSeconds() - heardAtStart >= moment.sound; })) << sandbox.logText();
    // What the session knew reached its journal: the meeting is long enough to keep.
    ASSERT_TRUE(program.until([&] {
        const auto journal = RecordingJournal::read(RecordingJournal::fileFor(blobs, id));
        return journal && journal->duration > 120;
    })) << sandbox.logText();
    if (moment.whileFinishing) {
        // Not sent before the kill, whatever the finishing reaches by then.
        stack.uploads.delay(Route::transcription, 600000);
        ASSERT_TRUE(program.ok(R"({"event": "closeWindow", "number": 4302})"));
        ASSERT_TRUE(program.until([&] { return sandbox.logText().find("tmp input & output files to mix together") != std::string::npos; },
                                  [&] { program.askZoomToLook(); }))
            << sandbox.logText();
    }
    const double heardAtKill = program.heardSeconds() - heardAtStart;
    sandbox.process().kill();
    ASSERT_TRUE(sandbox.process().waitForFinished(10000));
    const bool journalAtKill = fs::exists(RecordingJournal::fileFor(blobs, id));
    const auto leftAtKill = filesOf(blobs, id);
    std::cout << "[ kill ] " << moment.name << ": " << heardAtKill << " s heard; left " << leftAtKill.size()
              << " files of the recording (journal " << (journalAtKill ? "there" : "gone") << ")" << std::endl;
    EXPECT_EQ(stack.uploads.count(Route::transcription), 0u);
    if (moment.whileFinishing) stack.uploads.delay(Route::transcription, 0);

    // ---- the restart: finished from what was on disk, sent once signed in
    ASSERT_TRUE(sandbox.start(arguments)) << velmora::test::TempDir::read(sandbox.standardErrorFile());
    ASSERT_TRUE(program.ok(R"({"event": "completeFirstInstall"})"));
    ASSERT_TRUE(program.signIn());
    ASSERT_TRUE(stack.uploads.waitFor(Route::transcription, 1, 90s)) << sandbox.logText();
    const auto sent = stack.uploads.received(Route::transcription).front();
    EXPECT_EQ(UploadBackend::queryValue(sent.query, "platform"), "zoom");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(UploadBackend::queryValue(sent.query, "start"))),
              QByteArray("2024-03-05T15:07:00-08:00"));
    EXPECT_GE(std::stoi(UploadBackend::queryValue(sent.query, "duration")), 130);
    velmora::test::TempDir dir;
    std::ofstream(dir / "sent.aac", std::ios::binary).write(sent.body.constData(), sent.body.size());
    const auto length = velmora::audio::audioFileDuration(dir / "sent.aac");
    ASSERT_TRUE(length) << length.error().printed();
    // A crash loses at most the last second or two of sound.
    EXPECT_GT(*length, moment.sound - 2.0) << sandbox.logText();
    if (journalAtKill) {
        EXPECT_TRUE(program.until([&] { return program.shown(RecordingRecovery::recoveredTitle) == 1; })) << sandbox.logText();
    }
    // Sent, and with it every file of the recording gone: audio, journal and the recorder's working files.
    EXPECT_TRUE(program.until([&] { return filesOf(blobs, id).empty(); }, {}, 30s))
        << "left: " << ::testing::PrintToString(filesOf(blobs, id));
    EXPECT_EQ(stack.uploads.count(Route::transcription), 1u) << "sent once";
    EXPECT_EQ(program.shown(RecordingRecovery::lostTitle), 0);
    EXPECT_EQ(sandbox.interrupt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Moments, RecordingCrash,
                         ::testing::Values(Moment{"microphone_2s", false, 2.0, false}, Moment{"microphone_12s", false, 12.0, false},
                                           Moment{"application_3s", true, 3.0, false},
                                           Moment{"application_finishing", true, 8.0, true}),
                         [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });
