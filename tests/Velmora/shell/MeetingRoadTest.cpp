// The meeting road of `make run`, as a newcomer walks it: the built program on
// the run desktop against the local stack, driven through its windows with
// clicks and keys. Sign in, a Zoom meeting is detected and recorded for two
// simulated minutes with sound, ends and is saved; the notice opens the
// meetings, where the recording is listed; its page plays it (this machine
// has no sound server: the desktop's speakers play it silently, the position
// moving with the clock), its transcript is searched, and the Ask page is
// asked about it with the meeting as a source.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <chrono>
#include <functional>
#include <thread>

#include "support/LocalStack.h"
#include "support/ProgramDriver.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::ProgramDriver;
using velmora::test::ProgramSandbox;
using velmora::test::UploadBackend;
using namespace std::chrono_literals;

namespace {

const QString runDesktop = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

// An event kept in a fixture file, as `velmora-desktop send FILE` sends it.
QJsonObject desktopEvent(const QString& name) {
    QFile file(QString(VELMORA_FIXTURES_DIR) + "/desktop/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The program on `make run`'s desktop against the stack, at its first install.
void startOnTheRunDesktop(LocalStack& stack, ProgramSandbox& sandbox) {
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    sandbox.environment().insert("LANG", "en_US.UTF-8");
    sandbox.environment().insert("LC_ALL", "en_US.UTF-8");
    ASSERT_TRUE(sandbox.start({"--scenario", runDesktop}));
    ASSERT_TRUE(sandbox.waitForLog("state set to firstInstall")) << sandbox.logText();
}

TEST(MeetingRoad, ARecordedMeetingIsFoundOpenedPlayedSearchedAndAskedAboutThroughTheWindows) {
    LocalStack stack;
    ProgramSandbox sandbox;
    ASSERT_NO_FATAL_FAILURE(startOnTheRunDesktop(stack, sandbox));
    ProgramDriver program{sandbox};
    ASSERT_TRUE(program.ok({{"event", "completeFirstInstall"}}));

    // Sign in, typed into the window.
    ASSERT_TRUE(program.click({{"text", "Log in"}}));
    ASSERT_TRUE(program.click({{"text", "Log in with Password"}}));
    ASSERT_TRUE(program.click({{"widget", "textFieldEditor"}}));
    ASSERT_TRUE(program.type(LocalStack::testEmail));
    ASSERT_TRUE(program.press("Return"));
    ASSERT_TRUE(program.shows("Enter your password")) << program.shown().join(" | ").toStdString();
    ASSERT_TRUE(program.click({{"widget", "textFieldEditor"}}));
    ASSERT_TRUE(program.type(LocalStack::testPassword));
    ASSERT_TRUE(program.press("Return"));
    ASSERT_TRUE(sandbox.waitForLog("startup done", 60s)) << sandbox.logText();
    const auto permissions = program.state()["permissions"].toObject();
    for (const char* p : {"accessibility", "screenRecording", "fullDiskAccess", "microphone"}) EXPECT_EQ(permissions[p].toString(), "authorized") << p;

    // Zoom takes the microphone: a meeting, recorded at once, with sound to play.
    ASSERT_TRUE(program.recordMeeting("us.zoom.xos", 130));

    // Saved and uploaded; the notice on screen says so.
    ASSERT_TRUE(stack.uploads.waitFor(UploadBackend::Route::transcription, 1, 60s)) << sandbox.logText();
    const auto sent = stack.uploads.received(UploadBackend::Route::transcription).front();
    EXPECT_EQ(UploadBackend::queryValue(sent.query, "platform"), "zoom");
    // Two minutes and ten seconds, and the three the end of the meeting waits for.
    EXPECT_GE(std::stoi(UploadBackend::queryValue(sent.query, "duration")), 130);
    EXPECT_GT(sent.body.size(), 1000);
    const std::string meetingId = sent.ids.front();
    ASSERT_TRUE(program.shows("Your transcription was automatically saved!")) << program.shown().join(" | ").toStdString();

    // Its "Open Meetings" opens memory, whose Meetings list the recording; its tile opens its page.
    ASSERT_TRUE(program.click({{"widget", "noticeAction"}, {"text", "Open Meetings"}}));
    ASSERT_TRUE(program.showsWidget("meetingsButton")) << program.shown().join(" | ").toStdString();
    ASSERT_TRUE(program.click({{"widget", "meetingsButton"}}));
    ASSERT_TRUE(program.shows("Zoom Recording")) << program.shown().join(" | ").toStdString();
    EXPECT_TRUE(program.shown().contains("Weekly product sync")) << "the stack's own meetings are listed too";
    ASSERT_TRUE(program.click({{"class", "QListView"}, {"row", "Zoom Recording"}}));
    ASSERT_TRUE(program.showsWidget("playButton")) << program.shown().join(" | ").toStdString();
    for (const std::string& path : {"/v1/meeting/" + meetingId, "/v1/blob/" + meetingId + "-source", "/v1/blob/" + meetingId + "-audio"}) {
        EXPECT_FALSE(stack.backend.requests(QString::fromStdString(path)).empty()) << path;
    }
    EXPECT_TRUE(program.shows("Thanks for joining, everyone. Let's go through the agenda."));

    // Play: no sound server here, so the desktop's speakers play it silently as the clock moves.
    ASSERT_TRUE(program.click({{"widget", "playButton"}}));
    ASSERT_TRUE(program.shows("Pause")) << program.shown().join(" | ").toStdString();
    ASSERT_TRUE(program.ok({{"event", "clock"}, {"advance", 1}}));
    EXPECT_TRUE(program.shows("00:01")) << program.shown().join(" | ").toStdString();
    EXPECT_TRUE(program.shown().contains("Pause"));
    EXPECT_EQ(sandbox.process().state(), QProcess::Running) << "playing did not end the program";

    // Search the transcript, then ask about the meeting.
    ASSERT_TRUE(program.click({{"widget", "searchButton"}}));
    ASSERT_TRUE(program.type("release"));
    // The search waits for typing to pause, on the desktop's clock.
    ASSERT_TRUE(program.ok({{"event", "clock"}, {"advance", 1}}));
    // The canned transcript speaks of the release: found at least once.
    EXPECT_TRUE(program.until([&] {
        return !program.shown().filter(QRegularExpression("^[1-9][0-9]* results?$")).isEmpty();
    })) << program.shown().join(" | ").toStdString();
    ASSERT_TRUE(program.press("Escape"));
    // From here the desktop's clock runs on as a person's does.
    ASSERT_TRUE(program.ok({{"event", "clock"}, {"frozen", false}}));
    ASSERT_TRUE(program.click({{"widget", "askAboutMeeting"}}));
    ASSERT_TRUE(program.shows("Zoom Recording")) << program.shown().join(" | ").toStdString();
    ASSERT_TRUE(program.click({{"widget", "textEntry"}}));
    ASSERT_TRUE(program.type("What was decided?"));
    ASSERT_TRUE(program.click({{"widget", "sendButton"}}));
    ASSERT_TRUE(program.until([&] { return !stack.threads.questions().empty(); }, 60s))
        << program.shown().join(" | ").toStdString() << "\n" << QJsonDocument(program.state()["screen"].toArray()).toJson().toStdString();
    EXPECT_EQ(stack.threads.questions().back()["question"].toString().trimmed(), "What was decided?");
    // The thread was made about the meeting: its one source is the recording.
    bool aboutTheMeeting = false;
    for (const auto& r : stack.backend.requests()) {
        if (r.path.startsWith("/v1/thread") && r.body.contains(QByteArray::fromStdString(meetingId))) aboutTheMeeting = true;
    }
    EXPECT_TRUE(aboutTheMeeting);
    // The stack answers from the meeting the thread is about, citing it.
    EXPECT_TRUE(program.until([&] { return program.shown().join("\n").contains("Here is what I found about “What was decided?”"); }))
        << program.shown().join(" | ").toStdString();
    const auto thread = stack.threads.thread(stack.threads.ids().front());
    ASSERT_TRUE(thread && thread->messages.size() == 2);
    EXPECT_EQ(thread->messages[1].toObject()["sources"].toArray()[0].toObject()["id"].toString().toStdString(), meetingId);
    EXPECT_EQ(sandbox.interrupt(), 0);
}

// The README's other meeting road: Zoom opens its meeting window (it comes to
// the front with it) and later closes it, with nothing else sent. Then, with
// Memory's meetings open, a second meeting's notice opens them searched again;
// and with automatic recording turned off for Zoom in the settings, the next
// meeting is only offered.
TEST(MeetingRoad, TheMeetingWindowIsRecordedItsNoticeSearchesAgainAndAutomaticRecordingTurnsOff) {
    LocalStack stack;
    ProgramSandbox sandbox;
    ASSERT_NO_FATAL_FAILURE(startOnTheRunDesktop(stack, sandbox));
    ProgramDriver program{sandbox};
    ASSERT_TRUE(program.ok({{"event", "completeFirstInstall"}}));
    ASSERT_TRUE(program.ok({{"event", "signIn"}, {"email", LocalStack::testEmail}, {"password", LocalStack::testPassword}}));
    ASSERT_TRUE(sandbox.waitForLog("startup done", 60s)) << sandbox.logText();
    ASSERT_TRUE(program.ok({{"event", "clock"}, {"frozen", true}}));
    const QJsonObject meetingWindow = desktopEvent("zoom-meeting-window.json");
    const QJsonObject closeMeetingWindow{{"event", "closeWindow"}, {"number", 4302}};
    const auto recordings = [&] { return program.shown().count("Zoom Recording"); };

    // Recorded at once from the window, kept past two minutes, ended when the window closes.
    const auto meeting = [&](std::size_t round) {
        ASSERT_TRUE(program.ok(meetingWindow));
        ASSERT_TRUE(program.until([&] { return program.recording().toObject()["state"].toString() == "started"; })) << sandbox.logText();
        EXPECT_EQ(program.recording().toObject()["startType"].toString(), "automatic");
        const double heardAtStart = program.heardFrames();
        ASSERT_TRUE(program.ok({{"event", "clock"}, {"advance", 130}}));
        ASSERT_TRUE(program.until([&] { return program.recording().toObject()["duration"].toDouble() >= 130; }));
        ASSERT_TRUE(program.until([&] { return program.heardFrames() - heardAtStart >= 48000; })) << sandbox.logText();
        ASSERT_TRUE(program.ok(closeMeetingWindow));
        ASSERT_TRUE(program.until([&] { return program.recording().isNull(); })) << sandbox.logText();
        ASSERT_TRUE(stack.uploads.waitFor(UploadBackend::Route::transcription, round, 60s)) << sandbox.logText();
        ASSERT_TRUE(program.shows("Your transcription was automatically saved!")) << program.shown().join(" | ").toStdString();
    };
    meeting(1);
    ASSERT_TRUE(program.click({{"widget", "noticeAction"}, {"text", "Open Meetings"}}));
    ASSERT_TRUE(program.click({{"widget", "meetingsButton"}}));
    ASSERT_TRUE(program.until([&] { return recordings() == 1; })) << program.shown().join(" | ").toStdString();

    // Memory's meetings stay open through the next meeting; its notice shows it there.
    meeting(2);
    ASSERT_TRUE(program.click({{"widget", "noticeAction"}, {"text", "Open Meetings"}}));
    EXPECT_TRUE(program.until([&] { return recordings() == 2; })) << program.shown().join(" | ").toStdString();

    // Settings, Preferences, Auto Transcribe: Zoom is listed, with its switch on; turned off...
    ASSERT_TRUE(program.click({{"widget", "settingsButton"}}));
    ASSERT_TRUE(program.click({{"widget", "Auto Transcribe"}}));
    ASSERT_TRUE(program.shows("zoom.us")) << program.shown().join(" | ").toStdString();
    ASSERT_TRUE(program.click({{"widget", "toggle"}, {"text", "zoom.us"}}));
    // ... the next meeting is offered, not recorded; taking the offer records it.
    ASSERT_TRUE(program.ok(meetingWindow));
    ASSERT_TRUE(program.shows("Transcribe this meeting?")) << program.shown().join(" | ").toStdString() << "\n" << sandbox.logText();
    EXPECT_TRUE(program.recording().isNull()) << "only offered";
    ASSERT_TRUE(program.click({{"widget", "noticeAction"}, {"text", "Start Recording"}}));
    ASSERT_TRUE(program.until([&] { return program.recording().toObject()["state"].toString() == "started"; })) << sandbox.logText();
    EXPECT_EQ(program.recording().toObject()["startType"].toString(), "manual");
    ASSERT_TRUE(program.ok(closeMeetingWindow));
    EXPECT_TRUE(program.until([&] { return program.recording().isNull(); })) << sandbox.logText();
    EXPECT_EQ(sandbox.interrupt(), 0);
}

} // namespace
