// Meetings recorded by the running program, driven through the control channel
// as velmora-desktop drives it, on each recorder road (the microphone-only
// recorder, and the application-audio recorder behind its adapter): a Teams
// meeting with automatic transcription off is offered, started from the
// notification and dropped at 95 seconds; a Zoom meeting is recorded
// automatically for 130 seconds of the simulated clock, copied to the
// recordings folder under its readable name and uploaded to the fake backend,
// and only then is the user told it was saved; the same meeting again takes
// the next free name. A link to the last one opens its meeting page, which
// fetches its record, transcript, summary and recording.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVariantMap>
#include <fstream>
#include <thread>

#include "Platform/UserDefaults.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;
using velmora::test::UploadBackend;
using Route = UploadBackend::Route;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(VELMORA_FIXTURES_DIR) / "desktop";
constexpr const char* savedTitle = "Your transcription was automatically saved!";
constexpr const char* offerTitle = "Transcribe this meeting?";

QJsonObject readJson(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return QJsonDocument::fromJson(f.readAll()).object();
}

QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The meeting desktop (Zoom and Teams, both heard by the application-audio
// capture), every permission granted, on the given system.
QJsonObject scenario(const char* systemVersion) {
    auto audio = readJson(fixtures / "meeting.json")["audio"].toObject();
    auto applications = audio["applications"].toArray();
    applications.append(QJsonObject{{"bundleIdentifier", "com.microsoft.teams2"},
                                    {"pid", 4343},
                                    {"name", "Microsoft Teams"},
                                    {"signal", QJsonObject{{"kind", "tone"}, {"frequency", 523}, {"amplitude", 0.1}}}});
    audio["applications"] = applications;
    return QJsonObject{
        {"include", QJsonArray{QString::fromStdString((fixtures / "meetings.json").string())}},
        {"screens", QJsonArray{QJsonObject{{"x", 0}, {"y", 0}, {"width", 1440}, {"height", 900}, {"main", true}}}},
        {"permissions", QJsonObject{{"accessibility", true}, {"screenRecording", true}, {"fullDiskAccess", true}, {"microphone", true}}},
        {"userLibrary", QJsonObject{{"systemVersion", systemVersion}}},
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
    QJsonValue recording() { return state()["recording"]; }
    int shown(const char* title) {
        int n = 0;
        for (const auto& v : state()["notifications"].toArray()) n += v.toObject()["title"].toString() == title;
        return n;
    }
    // Polls the program until `done`; each poll first runs `nudge`, if any.
    bool until(const std::function<bool()>& done, const std::function<void()>& nudge = {}, std::chrono::seconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (nudge) nudge();
            if (done()) return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    bool recordingIs(const char* state) {
        return until([&] { return recording().toObject()["state"].toString() == state; });
    }
    void advance(double seconds) { ok(QJsonObject{{"event", "clock"}, {"advance", seconds}}); }
    // The clock's ticks have reached the recording: it shows `seconds`.
    bool recorded(double seconds) {
        return until([&] { return recording().toObject()["duration"].toDouble() == seconds; });
    }
    // The simulated microphone's frames rendered so far: real sound, which
    // the simulated clock does not hurry.
    double heardFrames() { return state()["audio"].toObject()["renderedInputFrames"].toDouble(); }
    // An accessibility notification of Zoom's: it looks at its windows again.
    void askZoomToLook() { ok(R"({"event": "notify", "ref": "zoom.home", "notification": "AXTitleChanged"})"); }
};

struct Road {
    const char* name;
    const char* systemVersion;
    bool headphonesAudio;
    const char* recorderLine; // what the session logs as it makes its recorder
};

// Test names show the road, not the struct's bytes.
void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

class RecordingEndToEnd : public ::testing::TestWithParam<Road> {};

TEST_P(RecordingEndToEnd, MeetingsAreOfferedRecordedDroppedOrUploadedWithTheirLocalCopy) {
    const Road road = GetParam();
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    sandbox.environment().insert("LANG", "en_US.UTF-8");
    sandbox.environment().insert("LC_ALL", "en_US.UTF-8");
    const fs::path recordings = sandbox.root() / "Recordings";
    {
        velmora::platform::UserDefaults defaults(sandbox.defaultsFile());
        defaults.set("record_headphones_audio", QVariant(road.headphonesAudio));
        defaults.set("store_recordings_locally", QVariant(true));
        defaults.set("recordings_location", QVariant(QString::fromStdString(recordings.string())));
        defaults.set("auto_transcribe_applications", QVariantMap{{"us.zoom.xos", true}, {"com.microsoft.teams2", false}});
    }
    const fs::path scenarioFile = sandbox.root() / "scenario.json";
    std::ofstream(scenarioFile) << QJsonDocument(scenario(road.systemVersion)).toJson().toStdString();

    ASSERT_TRUE(sandbox.start({"--scenario", QString::fromStdString(scenarioFile.string())}));
    Program program{sandbox};
    ASSERT_TRUE(program.ok(R"({"event": "completeFirstInstall"})"));
    ASSERT_TRUE(program.ok(QJsonObject{{"event", "signIn"}, {"email", LocalStack::testEmail}, {"password", LocalStack::testPassword}}));
    ASSERT_TRUE(program.ok(R"({"event": "extensionReport", "bundleIdentifier": "com.apple.Safari"})"));
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();
    ASSERT_TRUE(program.ok(R"({"event": "setTimeZone", "identifier": "America/Los_Angeles"})"));
    ASSERT_TRUE(program.ok(R"({"event": "clock", "frozen": true, "set": "2024-03-05T15:07:00-08:00"})"));

    // Teams, with automatic transcription off: its meeting is offered, the offer taken starts a manual recording.
    ASSERT_TRUE(program.ok(R"({"event": "activate", "bundleIdentifier": "com.microsoft.teams2"})"));
    auto teamsMeeting = readJson(fixtures / "teams-meeting-window.json");
    ASSERT_TRUE(program.ok(teamsMeeting));
    // Teams looks half a second after its last accessibility notification.
    const auto nudgeTeams = [&] {
        program.ok(R"({"event": "notify", "ref": "teams.chat", "notification": "AXTitleChanged"})");
        program.advance(0.6);
    };
    ASSERT_TRUE(program.until([&] { return program.shown(offerTitle) == 1; }, nudgeTeams)) << sandbox.logText();
    EXPECT_TRUE(program.recording().isNull()) << "only offered";
    ASSERT_TRUE(program.ok(QJsonObject{{"event", "notificationAction"}, {"action", "START_RECORDING"}, {"title", offerTitle}}));
    ASSERT_TRUE(program.recordingIs("started")) << sandbox.logText();
    EXPECT_EQ(program.recording().toObject()["platform"].toString(), "microsoft_teams2");
    EXPECT_EQ(program.recording().toObject()["startType"].toString(), "manual");
    EXPECT_TRUE(sandbox.waitForLog(road.recorderLine)) << sandbox.logText();
    const auto teamsId = program.recording().toObject()["id"].toString().toStdString();
    const double heardAtTeamsStart = program.heardFrames();
    program.advance(95);
    ASSERT_TRUE(program.recorded(95));
    // A second of real sound, or the recorder would have nothing to finish and
    // the session would never get as far as judging the length.
    ASSERT_TRUE(program.until([&] { return program.heardFrames() - heardAtTeamsStart >= 48000; })) << sandbox.logText();
    ASSERT_TRUE(program.ok(QJsonObject{{"event", "closeWindow"}, {"number", teamsMeeting["window"].toObject()["number"]}}));
    ASSERT_TRUE(program.until([&] { return program.recording().isNull(); }, nudgeTeams)) << sandbox.logText();
    // Closing takes a nudge or two of half a second each: still well short of two minutes.
    EXPECT_TRUE(sandbox.waitForLog("audio: recording session '" + teamsId + "|manual|microsoft_teams2' discarding short audio recording (9"))
        << sandbox.logText();

    // Zoom, recorded automatically for 130 seconds from 3:07 PM, twice.
    ASSERT_TRUE(program.ok(R"({"event": "activate", "bundleIdentifier": "us.zoom.xos"})"));
    const auto zoomMeeting = readJson(fixtures / "zoom-meeting-window.json");
    const char* copies[] = {"Zoom Recording on Mar 5, 2024 3_07 PM.aac", "Zoom Recording on Mar 5, 2024 3_07 PM-1.aac"};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(program.ok(R"({"event": "clock", "set": "2024-03-05T15:07:00-08:00"})"));
        ASSERT_TRUE(program.ok(zoomMeeting));
        ASSERT_TRUE(program.until([&] { return !program.recording().isNull(); }, [&] { program.askZoomToLook(); }))
            << sandbox.logText();
        ASSERT_TRUE(program.recordingIs("started")) << sandbox.logText();
        EXPECT_EQ(program.recording().toObject()["startType"].toString(), "automatic");
        const double heardAtStart = program.heardFrames();
        program.advance(130);
        ASSERT_TRUE(program.recorded(130));
        // Stopped within milliseconds of its start, a recording would hold too few
        // frames to read back: a second of real sound first.
        ASSERT_TRUE(program.until([&] { return program.heardFrames() - heardAtStart >= 48000; })) << sandbox.logText();
        EXPECT_EQ(program.recording().toObject()["timeLeft"].toString(), "1h 57m left");
        EXPECT_EQ(program.shown(savedTitle), round);
        ASSERT_TRUE(program.ok(R"({"event": "closeWindow", "number": 4302})"));
        ASSERT_TRUE(program.until([&] { return program.recording().isNull(); }, [&] { program.askZoomToLook(); })) << sandbox.logText();

        ASSERT_TRUE(stack.uploads.waitFor(Route::transcription, std::size_t(round + 1), 60s)) << sandbox.logText();
        const auto sent = stack.uploads.received(Route::transcription).back();
        EXPECT_EQ(UploadBackend::queryValue(sent.query, "platform"), "zoom");
        EXPECT_EQ(UploadBackend::queryValue(sent.query, "duration"), "130");
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(UploadBackend::queryValue(sent.query, "start"))),
                  QByteArray("2024-03-05T15:07:00-08:00"));
        EXPECT_EQ(UploadBackend::queryValue(sent.query, "manual"), "false");
        // What was sent is a real AAC recording, as is the copy kept under its readable name.
        velmora::test::TempDir dir;
        std::ofstream(dir / "sent.aac", std::ios::binary).write(sent.body.constData(), sent.body.size());
        const auto length = velmora::audio::audioFileDuration(dir / "sent.aac");
        ASSERT_TRUE(length) << length.error().printed();
        EXPECT_GT(*length, 0.0);
        ASSERT_TRUE(fs::exists(recordings / copies[round])) << sandbox.logText();
        EXPECT_EQ(fs::file_size(recordings / copies[round]), std::size_t(sent.body.size()));
        EXPECT_TRUE(program.until([&] { return program.shown(savedTitle) == round + 1; })) << "told once the backend took it";
    }
    EXPECT_EQ(stack.uploads.count(Route::transcription), 2u) << "the dropped recording is never sent";

    // The meeting page opens the last recording from a link handed over by the desktop tool.
    const auto recorded = stack.uploads.received(Route::transcription).back().ids;
    ASSERT_FALSE(recorded.empty());
    const QString id = QString::fromStdString(recorded.front());
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + "/../Velmora/velmora-desktop",
               {"--socket", QString::fromStdString(sandbox.socketPath()),
                line(QJsonObject{{"event", "openURL"}, {"url", "velmora://mtg?tid=" + id}})});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardOutput().toStdString();
    for (const QString& path : {"/v1/meeting/" + id, "/v1/blob/" + id + "-source", "/v1/blob/" + id + "-summary",
                                "/v1/blob/" + id + "-audio"}) {
        EXPECT_TRUE(program.until([&] { return !stack.backend.requests(path).empty(); })) << path.toStdString() << "\n"
                                                                                          << sandbox.logText();
    }
    EXPECT_EQ(sandbox.interrupt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, RecordingEndToEnd,
                         ::testing::Values(Road{"microphone", "14.0", false, "audio: init monterey audio recorder"},
                                           Road{"adapter", "14.0", true, "audio: init ventura audio recorder for application "}),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

} // namespace
