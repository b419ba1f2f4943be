// A working day of the whole program: the built `velmora` on the simulated
// desktop against the local stack, the simulated clock moved on a second at
// a time while the applications in front change, with selections, copies,
// files and browser tabs, killed and started again on the same profile at
// moments drawn from the seed (one of them while a meeting is recorded),
// while the backend fails for stretches of the day. At the end, what the
// backend received is checked against what the program logged it had
// captured: nothing lost, nothing sent twice but what a kill explains, no
// crash, no unexplained error, the queue empty and the program's folders and
// memory bounded.
//
// The seed is printed first; VELMORA_DAY_SEED replays a day. The short form
// runs with the suite; VELMORA_DAY=long (`make day`) runs the whole day.
// VELMORA_DAY_TRACE=1 prints each step as it comes; VELMORA_DAY_LOG=<file>
// keeps the program's log of the day.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "day/DayProgram.h"
#include "day/DayScript.h"
#include "Platform/UserDefaults.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "support/ExtensionClient.h"
#include "support/LocalStack.h"
#include "support/MeetingDesk.h"
#include "support/TempDir.h"

namespace day_test {

using velmora::test::ExtensionClient;
using velmora::test::LocalStack;
using velmora::test::MeetingDesk;
using velmora::test::ProgramSandbox;
using velmora::test::UploadBackend;
using velmora::test::day::DayProgram;
using velmora::test::day::DayScript;
using velmora::test::day::Fault;
using velmora::test::day::Form;
using velmora::test::day::Meeting;
using velmora::test::day::Step;
using Route = UploadBackend::Route;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(VELMORA_FIXTURES_DIR) / "desktop";

// The applications of the day, by the index the script draws.
struct Application {
    const char* bundleIdentifier;
    const char* textRef;   // a text to select in, if any
    int textLength;        // of that text
};
const Application applications[] = {
    {"com.google.Chrome", "chrome.comment", 30},
    {"com.tinyspeck.slackmacgap", "chat.composer", 23},
    {"com.apple.mail", nullptr, 0},
    {"com.apple.MobileSMS", nullptr, 0},
    {"com.apple.TextEdit", "editor.body", 40},
    {"com.apple.finder", nullptr, 0},
};

// Chrome with the extension, Mail, Slack, Messages, Zoom and Teams with their audio, an
// editor with a document of the user's and the Finder; every permission.
QJsonObject scenario(const fs::path& home) {
    const QString document = QString::fromStdString((home / "Documents" / "Plan.txt").string());
    const QJsonArray extra{
        QJsonObject{{"bundleIdentifier", "com.google.Chrome"}, {"pid", 4171}, {"name", "Google Chrome"}, {"version", "120.0"},
                    {"bundlePath", "/Applications/Google Chrome.app"},
                    {"windows", QJsonArray{QJsonObject{
                                    {"number", 3171}, {"title", "Quarterly plan - Google Chrome"},
                                    {"bounds", QJsonObject{{"x", 0}, {"y", 25}, {"width", 1440}, {"height", 875}}},
                                    {"element", QJsonObject{
                                                    {"ref", "chrome.window"},
                                                    {"children", QJsonArray{QJsonObject{
                                                                     {"role", "AXWebArea"}, {"ref", "chrome.page"},
                                                                     {"url", "https://velmora.example.com/releases"},
                                                                     {"children", QJsonArray{QJsonObject{
                                                                                      {"role", "AXTextArea"}, {"ref", "chrome.comment"},
                                                                                      {"value", "Great release, search feels fast"},
                                                                                      {"selectedTextRange", QJsonObject{{"location", 0}, {"length", 0}}}}}}}}}}}}}}},
        QJsonObject{{"bundleIdentifier", "com.apple.TextEdit"}, {"pid", 4151}, {"name", "TextEdit"}, {"version", "1.19"},
                    {"bundlePath", "/System/Applications/TextEdit.app"},
                    {"windows", QJsonArray{QJsonObject{
                                    {"number", 3151}, {"title", "Plan.txt"},
                                    {"bounds", QJsonObject{{"x", 80}, {"y", 60}, {"width", 1000}, {"height", 760}}},
                                    {"element", QJsonObject{{"ref", "editor.window"},
                                                            {"attributes", QJsonObject{{"AXDocument", "file://" + document}}},
                                                            {"children", QJsonArray{QJsonObject{
                                                                             {"role", "AXTextArea"}, {"ref", "editor.body"},
                                                                             {"value", "The plan for the spring, and who does what"},
                                                                             {"selectedTextRange", QJsonObject{{"location", 0}, {"length", 0}}}}}}}}}}}},
        QJsonObject{{"bundleIdentifier", "com.apple.finder"}, {"pid", 4161}, {"name", "Finder"}, {"version", "14.0"},
                    {"bundlePath", "/System/Library/CoreServices/Finder.app"},
                    {"windows", QJsonArray{QJsonObject{
                                    {"number", 3161}, {"title", "Documents"},
                                    {"bounds", QJsonObject{{"x", 200}, {"y", 120}, {"width", 900}, {"height", 560}}},
                                    {"element", QJsonObject{{"ref", "finder.window"}, {"children", QJsonArray{}}}}}}}},
    };
    return QJsonObject{
        {"include", QJsonArray{QString::fromStdString((fixtures / "meetings.json").string()),
                               QString::fromStdString((fixtures / "messages.json").string())}},
        {"applications", extra},
        {"screens", QJsonArray{QJsonObject{{"x", 0}, {"y", 0}, {"width", 1440}, {"height", 900}, {"main", true}}}},
        {"permissions", QJsonObject{{"accessibility", true}, {"screenRecording", true}, {"fullDiskAccess", true}, {"microphone", true}}},
        {"browserExtensions", QJsonArray{"com.google.Chrome"}},
        // Zoom's and Teams' sound for the application-audio capture.
        {"audio", MeetingDesk::audioWithTeams()},
    };
}

// The picture of the page the extension sends with each tab, as a data URL.
QString pageScreenshot(int page) {
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((page * 47) % 360, 120, 230));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 60);
    return "data:image/jpeg;base64," + QString::fromLatin1(jpeg.toBase64());
}

// An event as the backend keeps it: the program's number for it and its time.
using EventKey = std::pair<std::int64_t, std::string>;

struct Figures {
    double realMinutes = 0;
    int switches = 0;
    std::size_t eventsCaptured = 0;
    std::size_t uploads = 0;
    int recordings = 0;
    int questions = 0;
    int memorySearches = 0;
    int kills = 0;
    int recordingsCut = 0; // by a kill, and finished at the next start
    int outages = 0;
    std::size_t sentTwice = 0;
    std::uint64_t peakResident = 0;
    double cpuSeconds = 0;
};

void printSummary(const Form& form, const Figures& f) {
    const double cpuPerHour = f.cpuSeconds / form.hours;
    std::printf("\n  day (%s form)\n"
                "  %-28s %10d\n  %-28s %10.1f\n  %-28s %10d\n  %-28s %10zu\n  %-28s %10zu\n  %-28s %10d\n"
                "  %-28s %10d\n  %-28s %10d\n  %-28s %10d\n  %-28s %10d\n  %-28s %10d\n  %-28s %10zu\n  %-28s %10.1f\n  %-28s %10.1f\n\n",
                form.name, "simulated hours", form.hours, "real minutes", f.realMinutes, "switches", f.switches,
                "events", f.eventsCaptured, "uploads", f.uploads, "recordings", f.recordings, "questions", f.questions,
                "memory searches", f.memorySearches, "kills", f.kills, "recordings cut by a kill", f.recordingsCut, "outages", f.outages, "items sent twice", f.sentTwice, "peak RSS (MiB)",
                double(f.peakResident) / (1024.0 * 1024.0), "CPU seconds per sim. hour", cpuPerHour);
    std::fflush(stdout);
}

std::uint64_t seedOfTheDay() {
    if (const char* given = std::getenv("VELMORA_DAY_SEED"); given && *given) return std::strtoull(given, nullptr, 10);
    return std::random_device{}();
}

// Error lines the day's own faults explain: a backend that answered 503,
// broke off its answers or was slow, the items that failed meanwhile, and
// what a start during an outage could not load.
bool explainedByFaults(const std::string& line) {
    static const std::regex explained(
        R"(<(eventsFailed|snapshotFailed|momentFailed|uploadFailed|sourceBlobFailed|extractedBlobFailed|appIconBlobFailed|)"
        R"(screenshotBlobFailed|recordingFailed\|[a-z_]+|sayHelloFailed)>|failure:[A-Za-z]+Upload:.*:failure_unavailable|)"
        R"(<failedRecording(Notes)?Upload> .*: failure_unavailable|CloudError: HTTP 503|Blocklist: unable to fetch from server|)"
        R"(Could not connect to the server: Connection closed)");
    return std::regex_search(line, explained);
}

// Error lines of the simulated desktop itself, which has no Messages or Mail
// database, gives Slack, Safari and Chrome no accessibility views of their
// pages, and no extension connected by its socket: any run of `make run` logs them.
bool explainedByTheDesktop(const std::string& line) {
    static const std::regex desktop(
        R"(<(appleMessages[A-Za-z0-9.]*|noPrimaryViewSlackSensor[A-Za-z0-9.]*|sensor_failed:[a-zA-Z.]+|noBrowserView|)"
        R"(websocketNotFoundForBundle)>|Could not connect to the Messages Chat DB|Could not get handle rows for|)"
        R"(unable to find accessible maildb path)");
    return std::regex_search(line, desktop);
}

class Day {
public:
    Day(std::uint64_t seed, const Form& form) : script_(seed, form), program_(stack_, scenario) {}

    void run();

private:
    bool switchTo(int index);
    // After a start: the front application changes until capture follows it.
    bool settle();
    void perform(const Step& step);
    bool killDuringUpload();
    // Notes the event batches the backend has taken when a run ends by a kill.
    void noteKill();
    void setFault(const Fault& fault, bool on);
    std::optional<quint16> extensionPort();
    bool waitUntilEverythingIsSent();
    // `runs` as they stood once the queue had emptied, before the quit.
    void checkNothingLost(const std::vector<velmora::test::day::Run>& runs);
    void checkBounded();
    // Meetings: started, noted, stopped while the day goes on; checked once
    // everything is sent, each opened by its link.
    void startMeeting(int index);
    void noteOnMeeting(int index, bool bookmark);
    void changeSampleRate(int index);
    void endMeeting(int index);
    // SIGKILL while the meeting is recorded; started again as the meeting goes on.
    void killInMeeting(int index);
    // The text of the widget `name` clicked in the dot's card of the editor in front.
    bool clickInCard(const QJsonObject& what);
    // Command and `keyCode` pressed once, then `done` waited for: the hot keys
    // are registered before any dot shows, so a press beside a shown dot is
    // always answered.
    bool pressShortcut(int keyCode, const std::function<bool()>& done);
    QJsonObject editorDot();
    bool editorDotShows(const char* state, const char* widget);
    void checkMeetings();
    // Ask: questions in threads of their own, shared, renamed and deleted
    // on the Ask page of the main window; checked against the backend.
    bool openAskPage();
    void ask(int question);
    void changeThread(int change);
    void checkThreads();
    // The dot on three applications, and turned off for one.
    void useDot(int use);
    // Memory: a search with a filter on the Memory page, checked against
    // what the backend answered; one result blocked and the block undone.
    bool openMemoryPage();
    void searchMemory(int search);
    void blockAndUndo(const QString& title, const std::string& link);
    void checkBlocklist();
    // Whether a blocklist the backend received held `link`.
    bool blockSent(const std::string& link);
    // What the program's windows show: texts, list rows and widget names.
    QStringList shown(const char* part);
    bool click(const QJsonObject& what);

    // What the day did in a meeting, to be found at the backend: one
    // recording, or two when a kill cut the first.
    struct Recorded {
        int meeting = 0;
        std::string id;       // the program's recording
        std::string platform; // as uploaded
        QDateTime start;      // on the simulated clock
        double heardAtStart = 0;
        double heard = 0; // seconds of sound the simulated devices played while it ran
        std::vector<std::string> notes;
        int bookmarks = 0;
        bool ended = false;
        std::optional<QDateTime> cutAt; // the kill that ended it, on the simulated clock
    };
    // The recording of the meeting `index` going on, the last one started.
    Recorded& recordingOf(int index);
    // Whether the journal the program keeps beside the recording's audio
    // holds everything typed in `m` so far.
    bool journalHolds(const Recorded& m);

    LocalStack stack_;
    DayScript script_;
    DayProgram program_;
    MeetingDesk desk_{program_.sandbox()};
    std::vector<Recorded> recorded_;
    std::vector<bool> middlePassed_; // of each meeting: its headset's sample rate changed
    struct AskedThread {
        std::string id; // the backend's, once its first question made it
        std::string title;
        int questions = 0;
        bool deleted = false;
    };
    std::vector<AskedThread> threads_;
    std::vector<std::string> unblocked_; // links blocked and taken back at once
    Figures figures_;
    int front_ = -1;
    // The event batches the backend had received when each run ended by a kill.
    std::vector<std::size_t> eventBatchesAtKills_;
    std::optional<quint16> extensionPort_;
    std::size_t extensionLines_ = 0;
    std::string switchFailure_; // why the last switch was not followed
    bool refusing_ = false;     // the backend answers 503 or breaks its answers off
};

std::optional<quint16> Day::extensionPort() {
    // Each run opens the extension's server on a port of its own, and not
    // before its window's content is up: the port is the one this run logged.
    const std::string run = "velmora[" + std::to_string(program_.sandbox().process().processId()) + ":";
    static const std::string listening = "TolvaneServer: listening on 127.0.0.1:";
    std::optional<quint16> port;
    program_.until([&] {
        const auto log = program_.sandbox().logText();
        for (auto at = log.rfind(listening); at != std::string::npos && at > 0; at = log.rfind(listening, at - 1)) {
            const auto lineStart = log.rfind('\n', at);
            if (log.find(run, lineStart == std::string::npos ? 0 : lineStart) > at) continue;
            port = quint16(std::stoi(log.substr(at + listening.size())));
            return true;
        }
        return false;
    }, 60s);
    return port;
}

int frontOf(DayProgram& program) {
    const auto front = program.state()["frontmost"].toString().toStdString();
    for (int i = 0; i < 6; ++i)
        if (front == applications[i].bundleIdentifier) return i;
    return -1;
}

bool Day::switchTo(int index) {
    // The desktop may have brought another application forward (a start does).
    if (front_ < 0) front_ = frontOf(program_);
    if (index == front_) index = (index + 1) % 6;
    const std::string bundle = applications[index].bundleIdentifier;
    const std::string focus = "FrontmostAppMonitor: application " + bundle + " activated";
    program_.watch(focus);
    const auto before = program_.seen(focus);
    const auto kept = program_.eventsKept();
    if (!program_.send(QJsonObject{{"event", "activate"}, {"bundleIdentifier", QString::fromStdString(bundle)}})) return false;
    front_ = index;
    ++figures_.switches;
    // A person switches once a second: the day goes on once the program has
    // seen the switch and put its event on disk, as it would by then.
    if (program_.until([&] { return program_.seen(focus) > before && program_.eventsKept() > kept; }, 60s)) return true;
    switchFailure_ = "switch to " + bundle + ": " + (program_.seen(focus) > before ? "seen" : "not seen") + ", its event " +
                     (program_.eventsKept() > kept ? "kept" : "not kept") + "; the desktop has " +
                     program_.state()["frontmost"].toString().toStdString() + " in front";
    return false;
}

bool Day::settle() {
    const std::string followed = "FrontmostAppMonitor: application ";
    program_.watch(followed);
    const auto before = program_.seen(followed);
    front_ = frontOf(program_);
    int next = front_;
    return program_.until([&] { return program_.seen(followed) > before; }, 120s, [&] {
        next = (next + 1) % 6;
        program_.send(QJsonObject{{"event", "activate"}, {"bundleIdentifier", applications[next].bundleIdentifier}});
        front_ = next;
    });
}

void Day::setFault(const Fault& fault, bool on) {
    switch (fault.kind) {
    case Fault::Kind::unavailable:
        stack_.backend.setFault(on ? velmora::test::FakeBackend::Fault::unavailable : velmora::test::FakeBackend::Fault::none);
        break;
    case Fault::Kind::cutMidBody:
        stack_.backend.setFault(on ? velmora::test::FakeBackend::Fault::cutMidBody : velmora::test::FakeBackend::Fault::none);
        break;
    case Fault::Kind::slow: stack_.backend.setSlowness(on ? 2000 : 0); break;
    }
    if (on) ++figures_.outages;
    refusing_ = on && fault.kind != Fault::Kind::slow;
}

void Day::noteKill() {
    // A batch the program wrote just before it died may still be in the
    // backend's socket: read once the dead program's connections are closed,
    // or it would count as sent after the kill, and its copy sent again by the
    // next run as a double send no kill explains.
    EXPECT_TRUE(stack_.backend.waitForConnectionsClosed()) << "the killed program's connections to the backend stay open";
    eventBatchesAtKills_.push_back(stack_.uploads.count(Route::event));
}

bool Day::killDuringUpload() {
    // While the backend takes nothing, no upload arrives to be killed during:
    // the kill comes between the program's sending and its hearing back.
    if (refusing_) {
        const bool killed = program_.kill();
        noteKill();
        return killed;
    }
    // The next event batch's answer held back: the kill comes between the
    // backend taking it and the program storing what it answered.
    stack_.uploads.delay(Route::event, 60'000);
    const auto before = stack_.uploads.count(Route::event);
    const bool arrived = program_.until([&] { return stack_.uploads.count(Route::event) > before; }, 120s, [&] {
        // Switches make events; the queue sends them.
        switchTo((front_ + 1) % 6);
        program_.advance(1);
    });
    const bool killed = program_.kill();
    noteKill();
    stack_.uploads.delay(Route::event, 0);
    return arrived && killed;
}

constexpr int editorWindow = 3151;
constexpr int editorIndex = 4;

QJsonObject Day::editorDot() {
    for (const auto& d : program_.state()["dots"].toArray())
        if (d.toObject()["window"].toInt() == editorWindow) return d.toObject();
    return {};
}

bool Day::editorDotShows(const char* state, const char* widget) {
    return program_.until([&] {
        const auto dot = editorDot();
        return dot["visible"].toBool() && dot["state"].toString() == state && dot["widget"].toString() == widget;
    }, 30s);
}

bool Day::pressShortcut(int keyCode, const std::function<bool()>& done) {
    if (!desk_.ok({{"event", "hotKey"}, {"keyCode", keyCode}, {"modifiers", 256}})) return false;
    return program_.until(done, 30s);
}

bool Day::clickInCard(const QJsonObject& what) {
    QJsonObject event = what;
    event["event"] = "click";
    // Retried while the card is still coming.
    return program_.until([&] { return desk_.ok(event); }, 30s);
}

Day::Recorded& Day::recordingOf(int index) {
    for (auto it = recorded_.rbegin(); it != recorded_.rend(); ++it)
        if (it->meeting == index) return *it;
    recorded_.push_back({index});
    return recorded_.back();
}

void Day::startMeeting(int index) {
    const auto& plan = script_.meetings()[std::size_t(index)];
    recorded_.push_back({index});
    auto& m = recorded_.back();
    std::string why;
    switch (plan.kind) {
    case Meeting::Kind::headset:
        // The headset becomes the microphone before the meeting (at the rate
        // it has by then, when it comes back after a start).
        ASSERT_TRUE(desk_.ok({{"event", "audioDefaultInput"}, {"uid", MeetingDesk::headset}}, &why)) << why;
        if (middlePassed_[std::size_t(index)]) {
            ASSERT_TRUE(desk_.ok({{"event", "audioSampleRate"}, {"uid", MeetingDesk::headset}, {"rate", 48000}}, &why)) << why;
        }
        [[fallthrough]];
    case Meeting::Kind::zoom:
        // Zoom takes the microphone: a meeting, recorded at once.
        ASSERT_TRUE(desk_.ok({{"event", "microphone"}, {"on", true}, {"bundleIdentifier", MeetingDesk::zoom}}, &why)) << why;
        m.platform = "zoom";
        break;
    case Meeting::Kind::teamsOffered: {
        // Teams, whose meetings the user has offered to them: joined in Teams
        // in front, the offer taken.
        ASSERT_TRUE(desk_.ok({{"event", "activate"}, {"bundleIdentifier", MeetingDesk::teams}}, &why)) << why;
        front_ = -1;
        ASSERT_TRUE(desk_.ok(MeetingDesk::fixture("teams-meeting-window.json"), &why)) << why;
        ASSERT_TRUE(program_.until([&] { return desk_.shown(MeetingDesk::offerTitle) > 0; }, 60s, [&] {
            // Teams looks half a second after its last accessibility notification.
            desk_.askTeamsToLook();
            program_.advance(0.6);
        })) << "no offer for the Teams meeting\n" << program_.tail();
        ASSERT_TRUE(desk_.ok({{"event", "notificationAction"}, {"action", "START_RECORDING"}, {"title", MeetingDesk::offerTitle}}, &why))
            << why;
        m.platform = "microsoft_teams2";
        break;
    }
    }
    ASSERT_TRUE(program_.until([&] { return desk_.recording()["state"].toString() == "started"; }, 60s))
        << "meeting " << index << " is not recorded\n" << program_.tail();
    m.id = desk_.recording()["id"].toString().toStdString();
    m.start = program_.clock();
    m.heardAtStart = desk_.heardSeconds();
    ++figures_.recordings;
}

void Day::noteOnMeeting(int index, bool bookmark) {
    auto& m = recordingOf(index);
    // In the editor, the dot's card: its recording, the notes page, a note or a bookmark.
    if (front_ != editorIndex) {
        ASSERT_TRUE(switchTo(editorIndex)) << switchFailure_;
    }
    ASSERT_TRUE(program_.until([&] { return editorDot()["visible"].toBool(); }, 30s)) << "no dot beside the editor\n" << program_.tail();
    std::string why;
    // A click in the document first: with text still selected there, the
    // card would open on what it offers for the selection.
    ASSERT_TRUE(desk_.ok({{"event", "select"}, {"ref", "editor.body"}, {"range", QJsonObject{{"location", 0}, {"length", 0}}}}, &why)) << why;
    program_.until([&] { return editorDot()["widget"].toString() != "highlighterOptions"; }, 10s);
    // The card opens on its home, or on the notes page it was left on.
    const auto cardOpen = [&] {
        const auto dot = editorDot();
        return dot["visible"].toBool() && dot["state"].toString() == "card" &&
               (dot["widget"].toString() == "home" || dot["widget"].toString() == "meetingNotes");
    };
    ASSERT_TRUE(pressShortcut(0, cardOpen)) << QJsonDocument(editorDot()).toJson().toStdString();
    // Take Notes is clickable once the card has grown in (clickInCard waits for it).
    if (editorDot()["widget"].toString() == "home") {
        ASSERT_TRUE(clickInCard({{"widget", "takeNotes"}})) << "no Take Notes on the card";
    }
    ASSERT_TRUE(editorDotShows("card", "meetingNotes")) << QJsonDocument(editorDot()).toJson().toStdString();
    if (bookmark) {
        ASSERT_TRUE(clickInCard({{"widget", "bookmarkButton"}}));
        ++m.bookmarks;
    } else {
        // Numbered over the meeting, whichever of its recordings takes it.
        std::size_t typed = 0;
        for (const auto& r : recorded_) typed += r.meeting == index ? r.notes.size() : 0;
        const auto text = "Note " + std::to_string(typed + 1) + " of meeting " + std::to_string(index + 1);
        ASSERT_TRUE(clickInCard({{"widget", "noteField"}}));
        ASSERT_TRUE(desk_.ok({{"event", "typeText"}, {"text", QString::fromStdString(text)}}, &why)) << why;
        ASSERT_TRUE(clickInCard({{"widget", "add"}}));
        m.notes.push_back(text);
    }
    // The list shows what the session keeps.
    const auto entries = [&] {
        int notes = 0, bookmarks = 0;
        for (const auto& w : program_.state()["screen"].toArray())
            for (const auto& r : w.toObject()["rows"].toArray()) {
                if (r.toString() == "Bookmarked") ++bookmarks;
                else if (std::find(m.notes.begin(), m.notes.end(), r.toString().toStdString()) != m.notes.end()) ++notes;
            }
        return std::pair(notes, bookmarks);
    };
    EXPECT_TRUE(program_.until([&] { return entries() == std::pair(int(m.notes.size()), m.bookmarks); }, 30s))
        << "the notes page shows " << entries().first << " notes and " << entries().second << " bookmarks";
    // The shortcut again closes the card.
    ASSERT_TRUE(desk_.ok({{"event", "hotKey"}, {"keyCode", 0}, {"modifiers", 256}}, &why)) << why;
    EXPECT_TRUE(program_.until([&] { return editorDot()["state"].toString() != "card"; }, 30s));
}

void Day::changeSampleRate(int index) {
    middlePassed_[std::size_t(index)] = true;
    std::string why;
    ASSERT_TRUE(desk_.ok({{"event", "audioSampleRate"}, {"uid", MeetingDesk::headset}, {"rate", 48000}}, &why)) << why;
}

void Day::endMeeting(int index) {
    const auto& plan = script_.meetings()[std::size_t(index)];
    auto& m = recordingOf(index);
    std::string why;
    if (plan.kind == Meeting::Kind::teamsOffered) {
        // Left in Teams, brought to the front for it.
        ASSERT_TRUE(desk_.ok({{"event", "activate"}, {"bundleIdentifier", MeetingDesk::teams}}, &why)) << why;
        front_ = -1;
        ASSERT_TRUE(desk_.ok({{"event", "closeWindow"}, {"number", 4402}}, &why)) << why;
    } else {
        ASSERT_TRUE(desk_.ok({{"event", "microphone"}, {"on", false}, {"bundleIdentifier", MeetingDesk::zoom}}, &why)) << why;
    }
    ASSERT_TRUE(program_.until([&] { return desk_.recording().isEmpty(); }, 60s, [&] {
        if (plan.kind == Meeting::Kind::teamsOffered) desk_.askTeamsToLook();
        program_.advance(0.5);
    })) << "meeting " << index << " does not end\n" << program_.tail();
    m.heard = desk_.heardSeconds() - m.heardAtStart;
    m.ended = true;
    if (plan.kind == Meeting::Kind::headset) {
        // Unplugged after the meeting: the laptop's microphone again.
        ASSERT_TRUE(desk_.ok({{"event", "audioDefaultInput"}, {"uid", MeetingDesk::builtInMicrophone}}, &why)) << why;
        ASSERT_TRUE(desk_.ok({{"event", "audioSampleRate"}, {"uid", MeetingDesk::headset}, {"rate", 44100}}, &why)) << why;
    }
}

bool Day::journalHolds(const Recorded& m) {
    QFile file(QString::fromStdString((program_.sandbox().root() / "approot" / "blobs" / (m.id + ".recording")).string()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const auto notes = QJsonDocument::fromJson(file.readAll())["notes"].toString();
    return std::all_of(m.notes.begin(), m.notes.end(), [&](const std::string& n) { return notes.contains(QString::fromStdString(n)); }) &&
           notes.count("Bookmarked") == m.bookmarks;
}

void Day::killInMeeting(int index) {
    auto& m = recordingOf(index);
    ASSERT_FALSE(m.id.empty()) << "meeting " << index << " is not recorded";
    // What was typed is kept beside the audio once typing pauses, as the
    // notes page showed it: the kill comes after that.
    EXPECT_TRUE(program_.until([&] { return journalHolds(m); }, 30s))
        << "the notes and bookmarks typed never reached what the recording keeps on disk\n" << program_.tail();
    m.heard = desk_.heardSeconds() - m.heardAtStart;
    m.cutAt = program_.clock();
    std::printf("  killed at second %d of the day, %lld s into meeting %d's recording (%.1f s of sound), after %zu notes and %d bookmarks\n",
                script_.meetings()[std::size_t(index)].killedAt, (long long)m.start.secsTo(*m.cutAt), index + 1, m.heard, m.notes.size(),
                m.bookmarks);
    std::fflush(stdout);
    ASSERT_TRUE(program_.kill()) << "the program was not running";
    noteKill();
    ++figures_.kills;
    ++figures_.recordingsCut;
    ASSERT_TRUE(program_.restart()) << program_.whyNotReady() << "\n" << program_.tail();
    extensionPort_.reset();
    ASSERT_TRUE(settle()) << "capture does not follow the front application after a start\n" << program_.tail();
    // The user is told the recording was finished from what was on disk.
    EXPECT_TRUE(program_.until([&] { return desk_.shown(MeetingDesk::recoveredTitle) > 0; }, 60s))
        << "no notice of the recovered recording\n" << program_.tail();
    // The meeting goes on: Zoom still has the microphone, Teams its window
    // (the offer taken again), the headset its rate. The rest is recorded.
    startMeeting(index);
}

void Day::checkMeetings() {
    const auto transcriptions = stack_.uploads.received(Route::transcription);
    const auto blobs = stack_.uploads.received(Route::blob);
    for (std::size_t i = 0; i < recorded_.size(); ++i) {
        const auto& m = recorded_[i];
        SCOPED_TRACE(::testing::Message() << "recording " << i << " of meeting " << m.meeting << " (" << m.platform << ")"
                                          << (m.cutAt ? ", cut by a kill" : ""));
        if (!m.ended && !m.cutAt) continue;
        // Its upload: the one accepted that starts when it started.
        std::vector<const UploadBackend::Received*> uploads;
        for (const auto& t : transcriptions) {
            if (t.ids.empty()) continue;
            const auto start = QDateTime::fromString(
                QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(UploadBackend::queryValue(t.query, "start")))), Qt::ISODate);
            if (start.isValid() && std::abs(start.secsTo(m.start)) <= 1) uploads.push_back(&t);
        }
        ASSERT_FALSE(uploads.empty()) << "the recording never reached the backend";
        EXPECT_EQ(uploads.size(), 1u) << "the recording reached the backend more than once";
        const auto& sent = *uploads.front();
        EXPECT_EQ(UploadBackend::queryValue(sent.query, "platform"), m.platform);
        // Its audio: as long as the sound the devices played, within a second;
        // cut by a kill, up to the kill, short of at most the last second
        // the recorder had not yet brought up to date on disk.
        velmora::test::TempDir dir;
        std::ofstream(dir / "sent.aac", std::ios::binary).write(sent.body.constData(), sent.body.size());
        const auto length = velmora::audio::audioFileDuration(dir / "sent.aac");
        ASSERT_TRUE(length) << length.error().printed();
        if (m.cutAt) {
            EXPECT_GE(*length, m.heard - 1.0 - velmora::audio::kCheckpointSeconds) << "seconds of audio sent against seconds of sound played";
            EXPECT_LE(*length, m.heard + 1.0) << "seconds of audio sent against seconds of sound played";
            // Its length on the clock, as last noted before the kill (every half minute).
            const auto counted = m.start.secsTo(*m.cutAt);
            const auto duration = std::stoll(UploadBackend::queryValue(sent.query, "duration"));
            EXPECT_GE(duration, counted - 31) << "the recording's length on the clock, of " << counted << " s up to the kill";
            EXPECT_LE(duration, counted + 1) << "the recording's length on the clock, of " << counted << " s up to the kill";
        } else {
            EXPECT_NEAR(*length, m.heard, 1.0) << "seconds of audio sent against seconds of sound played";
        }
        // Its notes and bookmarks, in the notes blob the upload names.
        const auto notesId = UploadBackend::queryValue(sent.query, "notes_id");
        if (m.notes.empty() && m.bookmarks == 0) {
            // All typed before a kill, in the recording it cut: none carried over to this one.
            EXPECT_TRUE(notesId.empty()) << "notes sent with a recording nothing was typed in";
        } else {
            ASSERT_FALSE(notesId.empty()) << "no notes sent with the recording";
        }
        std::string notes;
        for (const auto& b : blobs)
            if (std::find(b.ids.begin(), b.ids.end(), notesId) != b.ids.end()) notes = b.body.toStdString();
        for (const auto& note : m.notes) EXPECT_NE(notes.find(note), std::string::npos) << note << " not in:\n" << notes;
        std::size_t bookmarks = 0;
        for (std::size_t at = notes.find("Bookmarked"); at != std::string::npos; at = notes.find("Bookmarked", at + 1)) ++bookmarks;
        EXPECT_EQ(bookmarks, std::size_t(m.bookmarks)) << notes;

        // Opened by its link: the page asks for the meeting and shows the title the backend holds.
        const std::string id = sent.ids.front();
        const auto record = stack_.meetings.record(id);
        ASSERT_TRUE(record) << "no meeting " << id << " at the backend";
        const auto title = QString::fromStdString((*record)["title"].stringValue());
        const auto asked = stack_.backend.requests(QString::fromStdString("/v1/meeting/" + id)).size();
        std::string why;
        ASSERT_TRUE(desk_.ok({{"event", "openURL"}, {"url", QString::fromStdString("velmora://mtg?tid=" + id)}}, &why)) << why;
        EXPECT_TRUE(program_.until([&] { return stack_.backend.requests(QString::fromStdString("/v1/meeting/" + id)).size() > asked; }, 60s));
        EXPECT_TRUE(program_.until([&] { return shown("texts").contains(title); }, 60s))
            << "the meeting page does not show " << title.toStdString() << ": " << shown("texts").join(" | ").toStdString();
    }
}

QStringList Day::shown(const char* part) {
    QStringList out;
    for (const auto& w : program_.state()["screen"].toArray())
        for (const auto& t : w.toObject()[part].toArray()) out << t.toString();
    return out;
}

bool Day::click(const QJsonObject& what) {
    QJsonObject event = what;
    event["event"] = "click";
    // Retried while the window is still coming.
    return program_.until([&] { return desk_.ok(event); }, 30s);
}

bool Day::openAskPage() {
    // The dock icon brings the main window back; its sidebar's Ask.
    if (!desk_.ok({{"event", "reopen"}})) return false;
    if (!click({{"widget", "askButton"}})) return false;
    if (!program_.until([&] { return shown("widgets").contains("askVelmoraRootView"); }, 30s)) return false;
    // The threads column open, as the user keeps it.
    if (!shown("widgets").contains("threadsPanel") && !click({{"widget", "threadsButton"}})) return false;
    // A column that could not load (a start during an outage) offers "Try Again",
    // which the user presses until the list comes.
    return program_.until([&] {
        const auto widgets = shown("widgets");
        if (widgets.contains("threadsList")) return true;
        if (widgets.contains("retryThreadsButton")) desk_.ok({{"event", "click"}, {"widget", "retryThreadsButton"}});
        return false;
    }, 30s);
}

const char* const questions[] = {"What is the budget for the spring?", "Who owns the release notes?", "When is the launch?",
                                 "What did the standup decide?", "Which pages did I read about pricing?"};

void Day::ask(int question) {
    const int threads = script_.form().threads;
    auto& thread = threads_[std::size_t(question % threads)];
    const QString text = QString("%1 (%2)").arg(questions[question % 5]).arg(question + 1);
    ASSERT_TRUE(openAskPage()) << "no Ask page\n" << shown("widgets").join(" ").toStdString() << "\n" << program_.tail();
    const auto before = stack_.threads.ids();
    // The page opens a thread once it has its details.
    const std::string opened = "AskVelmoraViewModel: fetching thread details for ";
    program_.watch(opened);
    program_.follow();
    const auto openings = program_.seen(opened);
    if (thread.id.empty()) {
        ASSERT_TRUE(click({{"widget", "newThreadButton"}}));
    } else {
        // Its tile in the threads column.
        ASSERT_TRUE(click({{"widget", "threadsList"}, {"row", QString::fromStdString(thread.title)}}))
            << thread.title << " not among " << shown("rows").join(" | ").toStdString();
    }
    // (A thread already open is not fetched again.)
    const bool isOpen = program_.until([&] { return program_.seen(opened) > openings; }, 10s) ||
                        (!thread.id.empty() && shown("texts").contains(QString::fromStdString(thread.title)));
    ASSERT_TRUE(isOpen) << "the thread does not open\n" << program_.tail();
    const auto messagesShown = [&] {
        int n = 0;
        for (const auto& r : shown("rows")) n += r.startsWith("Q. ") || r.startsWith("A. ");
        return n;
    };
    if (!thread.id.empty()) {
        // Opened, it shows as many questions and answers as the backend holds.
        const auto held = stack_.threads.thread(thread.id);
        ASSERT_TRUE(held);
        EXPECT_TRUE(program_.until([&] { return messagesShown() == held->messages.size(); }, 30s))
            << "shown " << messagesShown() << " of " << held->messages.size() << " messages";
    }
    const auto asked = stack_.threads.questions().size();
    ASSERT_TRUE(click({{"widget", "textEntry"}}));
    std::string why;
    ASSERT_TRUE(desk_.ok({{"event", "typeText"}, {"text", text}}, &why)) << why;
    // A second later (the field reports its text once typing pauses, on the
    // desktop's clock), Return asks and empties the field.
    ASSERT_TRUE(program_.advance(1)) << program_.whyNotReady();
    const auto focused = [&] {
        for (const auto& w : program_.state()["screen"].toArray())
            if (w.toObject()["active"].toBool()) return w.toObject()["objectName"].toString().toStdString();
        return std::string("none");
    };
    ASSERT_TRUE(desk_.ok({{"event", "pressKey"}, {"key", "Return"}}, &why)) << why;
    ASSERT_TRUE(program_.until([&] { return stack_.threads.questions().size() > asked; }, 60s))
        << "active window: " << focused() << "\n"
        << "the question never reached the backend\n" << shown("texts").join(" | ").toStdString();
    if (thread.id.empty()) {
        for (const auto& id : stack_.threads.ids())
            if (std::find(before.begin(), before.end(), id) == before.end()) thread.id = id;
        ASSERT_FALSE(thread.id.empty()) << "no thread made for the first question";
    }
    ++thread.questions;
    ++figures_.questions;
    // The answer streamed to its end, with its citations: each answer shown
    // whole, as the backend holds it.
    const auto answered = [&] {
        const auto held = stack_.threads.thread(thread.id);
        if (!held) return 0;
        QStringList answers;
        for (const auto& m : held->messages) {
            if (m.toObject()["role"].toString() != "user") answers << "A. " + m.toObject()["text"].toString();
        }
        int n = 0;
        for (const auto& r : shown("rows")) n += answers.contains(r);
        return n;
    };
    EXPECT_TRUE(program_.until([&] { return answered() >= thread.questions; }, 60s))
        << "answers shown: " << answered() << " of " << thread.questions << "\n" << shown("rows").join(" | ").toStdString();
    const auto held = stack_.threads.thread(thread.id);
    ASSERT_TRUE(held);
    thread.title = held->title;
    EXPECT_EQ(held->messages.size(), 2 * thread.questions) << "the backend holds every question and answer";
}

void Day::changeThread(int change) {
    const int threads = script_.form().threads;
    // 0 shares the first thread, 1 and 2 rename the next ones, 3 deletes the last.
    const std::size_t which = change == 3 ? std::size_t(threads - 1) : std::size_t(change % threads);
    auto& thread = threads_[which];
    if (thread.id.empty() || thread.deleted) return;
    ASSERT_TRUE(openAskPage()) << program_.tail();
    const QString title = QString::fromStdString(thread.title);
    std::string why;
    switch (change) {
    case 0: {
        ASSERT_TRUE(click({{"widget", "threadsList"}, {"row", title}}));
        ASSERT_TRUE(click({{"text", "Share Thread"}}));
        ASSERT_TRUE(click({{"widget", "emailField"}}));
        ASSERT_TRUE(desk_.ok({{"event", "typeText"}, {"text", "grace@velmora.app"}}, &why)) << why;
        ASSERT_TRUE(click({{"widget", "inviteButton"}}));
        EXPECT_TRUE(program_.until([&] {
            const auto held = stack_.threads.thread(thread.id);
            return held && std::find(held->invites.begin(), held->invites.end(), "grace@velmora.app") != held->invites.end();
        }, 60s)) << "the invitation never reached the backend";
        ASSERT_TRUE(desk_.ok({{"event", "pressKey"}, {"key", "Escape"}}, &why)) << why;
        break;
    }
    case 1:
    case 2: {
        // The rename button drawn on the tile, left of its trash button.
        ASSERT_TRUE(click({{"widget", "threadsList"}, {"row", title}, {"at", QJsonObject{{"x", -62}}}}));
        ASSERT_TRUE(program_.until([&] { return shown("widgets").contains("tileTitle"); }, 30s)) << "no title editor";
        const QString renamed = QString("Renamed thread %1").arg(which + 1);
        ASSERT_TRUE(desk_.ok({{"event", "pressKey"}, {"key", "A"}, {"modifiers", QJsonArray{"control"}}}, &why)) << why;
        ASSERT_TRUE(desk_.ok({{"event", "typeText"}, {"text", renamed}}, &why)) << why;
        ASSERT_TRUE(click({{"widget", "confirmTitle"}}));
        // The rename is sent once typing pauses, on the desktop's clock.
        EXPECT_TRUE(program_.until([&] {
            const auto held = stack_.threads.thread(thread.id);
            return held && held->title == renamed.toStdString();
        }, 60s, [&] { program_.advance(0.25); })) << "the backend holds " << (stack_.threads.thread(thread.id) ? stack_.threads.thread(thread.id)->title : "nothing");
        thread.title = renamed.toStdString();
        break;
    }
    case 3: {
        ASSERT_TRUE(click({{"widget", "threadsList"}, {"row", title}, {"at", QJsonObject{{"x", -38}}}}));
        ASSERT_TRUE(program_.until([&] { return shown("widgets").contains("deleteConfirmation"); }, 30s)) << "no confirmation";
        ASSERT_TRUE(click({{"text", "Delete"}}));
        EXPECT_TRUE(program_.until([&] { return !stack_.threads.thread(thread.id); }, 60s)) << "the thread is still at the backend";
        thread.deleted = true;
        break;
    }
    default: break;
    }
}

void Day::checkThreads() {
    if (threads_.empty()) return;
    ASSERT_TRUE(openAskPage()) << program_.tail();
    // The threads column lists what the backend holds: every title, and none deleted.
    std::vector<std::string> held;
    for (const auto& id : stack_.threads.ids())
        if (const auto t = stack_.threads.thread(id); t && !t->title.empty()) held.push_back(t->title);
    EXPECT_TRUE(program_.until([&] {
        const auto rows = shown("rows");
        return std::all_of(held.begin(), held.end(), [&](const std::string& t) { return rows.contains(QString::fromStdString(t)); });
    }, 30s)) << "backend titles " << ::testing::PrintToString(held) << "\nshown " << shown("rows").join(" | ").toStdString();
    for (const auto& thread : threads_) {
        if (thread.id.empty()) continue;
        SCOPED_TRACE(thread.title);
        if (thread.deleted) {
            EXPECT_FALSE(shown("rows").contains(QString::fromStdString(thread.title))) << "a deleted thread is listed";
            continue;
        }
        // Opened, it shows its title and as many questions and answers as the backend holds.
        ASSERT_TRUE(click({{"widget", "threadsList"}, {"row", QString::fromStdString(thread.title)}}));
        const auto held = stack_.threads.thread(thread.id);
        ASSERT_TRUE(held);
        const auto messages = [&] {
            int n = 0;
            for (const auto& r : shown("rows")) n += r.startsWith("Q. ") || r.startsWith("A. ");
            return n;
        };
        EXPECT_TRUE(program_.until([&] { return shown("texts").contains(QString::fromStdString(held->title)) && messages() == held->messages.size(); }, 30s))
            << "shown " << messages() << " messages of " << held->messages.size() << "\n" << shown("texts").join(" | ").toStdString();
    }
}

// The searches of the day: a text, a dropdown of the filters and the value
// picked in it, each finding some of the stack's memory.
struct MemorySearch {
    const char* query;
    const char* dropdown;
    const char* key;
};
const MemorySearch memorySearches[] = {
    {"plan", "filter-apps", "com.apple.Safari"},         {"the", "filter-people", "p-ada"},
    {"quarterly", "filter-organizations", "o-velmora"}, {"notes", "filter-apps", "com.apple.Notes"},
    {"sync", "filter-people", "p-grace"},                {"release", "filter-apps", "com.apple.Safari"},
};
// Those with a result that is not a meeting, whose tile offers the block.
const int blockableSearches[] = {0, 2, 3, 5};

// A title as a result shows it, its markup left out.
QString plainTitle(const std::string& title) { return QString::fromStdString(title).remove(QRegularExpression("<[^>]*>")); }

bool Day::openMemoryPage() {
    // The dock icon brings the main window back; its sidebar's Memory, All Memory on it.
    if (!desk_.ok({{"event", "reopen"}})) return false;
    if (!click({{"widget", "memoryButton"}})) return false;
    if (!program_.until([&] { return shown("widgets").contains("memoryView"); }, 30s)) return false;
    if (shown("widgets").contains("allMemoryButton") && !click({{"widget", "allMemoryButton"}})) return false;
    return program_.until([&] { return shown("widgets").contains("memoryQueryBar"); }, 30s);
}

void Day::searchMemory(int search) {
    const bool blocking = search == script_.blockingSearch();
    const auto& s = blocking ? memorySearches[blockableSearches[search % 4]] : memorySearches[search % 6];
    SCOPED_TRACE(::testing::Message() << "memory search for \"" << s.query << "\" with " << s.key);
    ASSERT_TRUE(openMemoryPage()) << "no Memory page\n" << shown("widgets").join(" ").toStdString() << "\n" << program_.tail();
    const auto before = stack_.memory.searches().size();
    std::string why;
    // The text typed in the search field, over whatever it held.
    ASSERT_TRUE(click({{"widget", "memoryQueryBar"}}));
    ASSERT_TRUE(desk_.ok({{"event", "pressKey"}, {"key", "A"}, {"modifiers", QJsonArray{"control"}}}, &why)) << why;
    ASSERT_TRUE(desk_.ok({{"event", "typeText"}, {"text", s.query}}, &why)) << why;
    // The search goes once typing pauses, on the desktop's clock.
    ASSERT_TRUE(program_.advance(1)) << program_.whyNotReady();
    // One value ticked in the dropdown, which the label closes again. A
    // start during an outage has no filters to offer until the next start:
    // the text alone is searched then.
    const auto filtersSettled = [&] {
        const auto widgets = shown("widgets");
        if (widgets.contains(s.dropdown)) return true;
        return widgets.contains("filtersLabel") && !widgets.contains("filtersLoading") &&
               std::none_of(widgets.begin(), widgets.end(), [](const QString& w) { return w.startsWith("filter-"); });
    };
    ASSERT_TRUE(program_.until(filtersSettled, 30s)) << "no " << s.dropdown << " among " << shown("widgets").join(" ").toStdString();
    const bool filtered = shown("widgets").contains(s.dropdown);
    if (!filtered) std::printf("  a memory search without filters: none loaded at the start of the run\n");
    const auto pick = [&] {
        ASSERT_TRUE(click({{"widget", s.dropdown}}));
        ASSERT_TRUE(click({{"widget", s.key}})) << "no " << s.key << " in the open list";
        ASSERT_TRUE(click({{"widget", s.dropdown}}));
        ASSERT_TRUE(program_.until([&] { return !shown("widgets").contains(s.key); }, 30s)) << "the list stays open";
    };
    if (filtered) pick();
    if (::testing::Test::HasFatalFailure()) return;
    ++figures_.memorySearches;
    // The request asked for the text and the value; the results show what it was answered.
    const auto answered = [&]() -> std::optional<velmora::test::MemoryBackend::Search> {
        const auto all = stack_.memory.searches();
        for (std::size_t i = all.size(); i-- > before;) {
            const auto& a = all[i];
            const auto& keys = std::string(s.dropdown) == "filter-apps"     ? a.apps
                               : std::string(s.dropdown) == "filter-people" ? a.people
                                                                            : a.organizations;
            const bool asFiltered = filtered ? keys == std::vector<std::string>{s.key}
                                             : a.apps.empty() && a.people.empty() && a.organizations.empty();
            if (!a.nextPage && a.query == s.query && asFiltered) return a;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(program_.until([&] { return answered().has_value(); }, 60s))
        << "no search for the text with the filter reached the backend";
    const auto expected = [&] {
        QStringList titles;
        if (const auto a = answered())
            for (const auto& t : a->titles) titles << plainTitle(t);
        return titles;
    };
    EXPECT_TRUE(program_.until([&] { return shown("rows") == expected() && shown("widgets").contains("memoryResultsGrid"); }, 60s))
        << "the backend answered " << expected().join(" | ").toStdString() << "\nshown " << shown("rows").join(" | ").toStdString();
    ASSERT_FALSE(expected().isEmpty()) << "the search found nothing to look at";
    if (blocking) {
        // A page's result: a meeting's tile offers no block.
        const auto a = *answered();
        const auto page = std::find_if(a.deepLinks.begin(), a.deepLinks.end(), [](const std::string& l) { return l.starts_with("https://"); });
        ASSERT_NE(page, a.deepLinks.end()) << "no result to block";
        const auto i = std::size_t(page - a.deepLinks.begin());
        blockAndUndo(plainTitle(a.titles[i]), a.deepLinks[i]);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // The value ticked off again, for the next search.
    if (filtered) pick();
}

void Day::blockAndUndo(const QString& title, const std::string& link) {
    SCOPED_TRACE("blocking " + title.toStdString());
    std::string why;
    // The pointer over the result's picture shows its controls.
    ASSERT_TRUE(program_.until([&] { return desk_.ok({{"event", "hover"}, {"widget", "memoryResultsGrid"}, {"row", title}}); }, 30s));
    ASSERT_TRUE(program_.until([&] { return shown("widgets").contains("memoryResultOverlay"); }, 30s)) << "no controls over the result";
    ASSERT_TRUE(click({{"widget", "blockOrUndo"}}));
    ASSERT_TRUE(program_.until([&] { return shown("widgets").contains("blockItem"); }, 30s)) << "no block choices";
    ASSERT_TRUE(click({{"widget", "blockItem"}}));
    const auto notice = [&] {
        for (const auto& t : shown("texts"))
            if (t.contains("has been added to your Block List") && t.contains(title)) return true;
        return false;
    };
    ASSERT_TRUE(program_.until(notice, 30s)) << "no notice of the block: " << shown("texts").join(" | ").toStdString();
    // The block waits a moment for an undo: nothing has gone to the backend yet.
    EXPECT_FALSE(blockSent(link)) << "the block was sent before its undo could come";
    ASSERT_TRUE(program_.until([&] { return shown("texts").contains("Undo"); }, 30s));
    ASSERT_TRUE(click({{"widget", "blockOrUndo"}}));
    EXPECT_TRUE(program_.until([&] { return !notice(); }, 30s)) << "the notice stays after the undo";
    // Past the moment the block waits, the result is still listed.
    ASSERT_TRUE(program_.advance(4)) << program_.whyNotReady();
    EXPECT_TRUE(program_.until([&] { return shown("rows").contains(title); }, 30s)) << "the result left the list";
    unblocked_.push_back(link);
}

bool Day::blockSent(const std::string& link) {
    for (const auto& r : stack_.backend.requests("/v1/blocklist"))
        if (r.method == "POST" && QJsonDocument::fromJson(r.body)["blocklist"].toArray().contains(QString::fromStdString(link))) return true;
    return false;
}

void Day::checkBlocklist() {
    // A block taken back never reached the backend's list.
    for (const auto& link : unblocked_) EXPECT_FALSE(blockSent(link)) << "a block taken back was sent: " << link;
}

void Day::useDot(int use) {
    std::string why;
    switch (use) {
    case 0: {
        // The summary of the page in the browser, by its shortcut.
        if (front_ != 0) {
        ASSERT_TRUE(switchTo(0)) << switchFailure_;
    }
        const auto runs = stack_.zidozeriv.runs().size();
        ASSERT_TRUE(desk_.ok({{"event", "hotKey"}, {"keyCode", 1}, {"modifiers", 256}}, &why)) << why;
        EXPECT_TRUE(program_.until([&] {
            const auto r = stack_.zidozeriv.runs();
            return r.size() > runs && QJsonDocument::fromJson(r.back().body)["op"].toString() == "summarize";
        }, 60s)) << "no summary asked for\n" << program_.tail();
        // Read to its end, the card is closed by the shortcut again: a card left
        // open asks for a new summary each time the browser comes back to the
        // front, and would meet the backend's next outage.
        EXPECT_TRUE(program_.until([&] { return stack_.backend.openStreams() == 0; }, 60s)) << "the summary never ended";
        const auto noCard = [&] {
            for (const auto& d : program_.state()["dots"].toArray())
                if (d.toObject()["state"].toString() == "card") return false;
            return true;
        };
        EXPECT_TRUE(pressShortcut(1, noCard)) << "the summary's card stays open";
        break;
    }
    case 1: {
        // Text generation from "##" typed in the editor, a prompt asked.
        if (front_ != editorIndex) {
        ASSERT_TRUE(switchTo(editorIndex)) << switchFailure_;
    }
        ASSERT_TRUE(desk_.ok({{"event", "focus"}, {"ref", "editor.body"}}, &why)) << why;
        ASSERT_TRUE(desk_.ok({{"event", "type"}, {"ref", "editor.body"}, {"text", "##"}}, &why)) << why;
        ASSERT_TRUE(program_.until([&] {
            const auto dot = editorDot();
            return dot["state"].toString() == "card" && dot["widget"].toString() == "zidozerivAiGenerate";
        }, 30s, [&] { program_.advance(0.25); })) << QJsonDocument(editorDot()).toJson().toStdString() << program_.tail(30);
        const auto runs = stack_.zidozeriv.runs().size();
        // A click in the card's prompt bar puts the keyboard there.
        ASSERT_TRUE(clickInCard({{"widget", "promptBar"}}));
        ASSERT_TRUE(desk_.ok({{"event", "typeText"}, {"text", "Write a short reply"}}, &why)) << why;
        // Return once the field has reported its text, a second later on the desktop's clock.
        ASSERT_TRUE(program_.advance(1)) << program_.whyNotReady();
        ASSERT_TRUE(desk_.ok({{"event", "pressKey"}, {"key", "Return"}}, &why)) << why;
        EXPECT_TRUE(program_.until([&] { return stack_.zidozeriv.runs().size() > runs; }, 60s)) << "nothing generated\n" << program_.tail();
        ASSERT_TRUE(desk_.ok({{"event", "type"}, {"ref", "editor.body"}, {"backspace", 2}}, &why)) << why;
        break;
    }
    case 2: {
        // Slack's card, opened and closed by the shortcut.
        if (front_ != 1) {
        ASSERT_TRUE(switchTo(1)) << switchFailure_;
    }
        ASSERT_TRUE(desk_.ok({{"event", "hotKey"}, {"keyCode", 0}, {"modifiers", 256}}, &why)) << why;
        bool opened = program_.until([&] {
            for (const auto& d : program_.state()["dots"].toArray())
                if (d.toObject()["visible"].toBool() && d.toObject()["state"].toString() == "card") return true;
            return false;
        }, 30s);
        EXPECT_TRUE(opened) << "no card beside Slack";
        ASSERT_TRUE(desk_.ok({{"event", "hotKey"}, {"keyCode", 0}, {"modifiers", 256}}, &why)) << why;
        break;
    }
    case 3:
        // Turned off for Slack for the rest of the day.
        ASSERT_TRUE(desk_.ok({{"event", "turnOffDot"}, {"bundleIdentifier", applications[1].bundleIdentifier}, {"option", "For 1 day"}}, &why))
            << why;
        break;
    default: break;
    }
}

void Day::perform(const Step& step) {
    SCOPED_TRACE(::testing::Message() << "step of kind " << int(step.kind) << " at second " << step.second);
    if (std::getenv("VELMORA_DAY_TRACE")) std::printf("second %d: step %d (%d)\n", step.second, int(step.kind), step.value);
    switch (step.kind) {
    case Step::Kind::select:
    case Step::Kind::copy: {
        // In the first application in front with a text, from its start.
        int index = front_;
        if (!applications[index].textRef) {
            index = step.value % 2 == 0 ? 0 : 4;
            ASSERT_TRUE(switchTo(index)) << program_.whyNotReady();
        }
        const auto& app = applications[index];
        const int length = 1 + step.value % app.textLength;
        ASSERT_TRUE(program_.send(QJsonObject{{"event", "focus"}, {"ref", app.textRef}})) << program_.whyNotReady();
        ASSERT_TRUE(program_.send(QJsonObject{{"event", "select"}, {"ref", app.textRef},
                                              {"range", QJsonObject{{"location", 0}, {"length", length}}}}))
            << program_.whyNotReady();
        if (step.kind == Step::Kind::copy) {
            // Command-C.
            ASSERT_TRUE(program_.send(QJsonObject{{"event", "hotKey"}, {"keyCode", 8}, {"modifiers", 256}})) << program_.whyNotReady();
        }
        break;
    }
    case Step::Kind::file: {
        const auto folder = program_.sandbox().root() / "home" / (step.value % 2 ? "Documents" : "Desktop");
        fs::create_directories(folder);
        std::ofstream(folder / ("notes-" + std::to_string(step.value % 5) + ".txt"), std::ios::app)
            << "Notes written at second " << step.second << " of the day\n";
        break;
    }
    case Step::Kind::tab: {
        // The extension reports the tab of the browser in front.
        if (front_ < 0) front_ = frontOf(program_);
        if (front_ != 0) {
            ASSERT_TRUE(switchTo(0)) << program_.whyNotReady();
        }
        if (!extensionPort_) extensionPort_ = extensionPort();
        ASSERT_TRUE(extensionPort_) << "no extension server in the log";
        const ExtensionClient extension(*extensionPort_);
        const auto body = QJsonDocument(QJsonObject{{"extensionId", "ext-1"},
                                                    {"windowTitle", "Quarterly plan"},
                                                    {"windowId", "1187"},
                                                    {"url", QString("https://velmora.example.com/releases/%1").arg(step.value)},
                                                    {"title", QString("Release notes, part %1").arg(step.value)},
                                                    {"tabId", QString("tab-%1").arg(step.value % 4)},
                                                    // What the extension captured of the page.
                                                    {"screenshot", pageScreenshot(step.value)},
                                                    {"extracted", QString("Release notes, part %1: what changed and why").arg(step.value)},
                                                    {"source", QString("<html><body><h1>Release notes, part %1</h1><p>What changed and why.</p></body></html>")
                                                                   .arg(step.value)}})
                              .toJson(QJsonDocument::Compact);
        EXPECT_EQ(extension.post("/api/v1/tab", body).status, 202);
        break;
    }
    case Step::Kind::kill:
        ASSERT_TRUE(program_.kill()) << "the program was not running";
        noteKill();
        ++figures_.kills;
        ASSERT_TRUE(program_.restart()) << program_.whyNotReady() << "\n" << program_.tail();
        extensionPort_.reset();
        ASSERT_TRUE(settle()) << "capture does not follow the front application after a start\n" << program_.tail();
        break;
    case Step::Kind::killInUpload:
        ASSERT_TRUE(killDuringUpload()) << "no upload to kill the program during";
        ++figures_.kills;
        ASSERT_TRUE(program_.restart()) << program_.whyNotReady();
        extensionPort_.reset();
        ASSERT_TRUE(settle()) << "capture does not follow the front application after a start\n" << program_.tail();
        break;
    case Step::Kind::killInRestore:
        ASSERT_TRUE(program_.kill());
        noteKill();
        ASSERT_TRUE(program_.restartAndKillDuringSignInRestore()) << program_.whyNotReady();
        noteKill();
        figures_.kills += 2;
        ASSERT_TRUE(program_.restart()) << program_.whyNotReady();
        extensionPort_.reset();
        ASSERT_TRUE(settle()) << "capture does not follow the front application after a start\n" << program_.tail();
        break;
    case Step::Kind::question: ask(step.value); break;
    case Step::Kind::threadChange: changeThread(step.value); break;
    case Step::Kind::dot: useDot(step.value); break;
    case Step::Kind::memorySearch: searchMemory(step.value); break;
    case Step::Kind::meetingStart: startMeeting(step.value); break;
    case Step::Kind::meetingNote: noteOnMeeting(step.value, false); break;
    case Step::Kind::meetingBookmark: noteOnMeeting(step.value, true); break;
    case Step::Kind::meetingMiddle: changeSampleRate(step.value); break;
    case Step::Kind::meetingEnd: endMeeting(step.value); break;
    case Step::Kind::killInMeeting: killInMeeting(step.value); break;
    case Step::Kind::faultStart: setFault(script_.faults()[std::size_t(step.value)], true); break;
    case Step::Kind::faultEnd: setFault(script_.faults()[std::size_t(step.value)], false); break;
    default: break;
    }
}

bool Day::waitUntilEverythingIsSent() {
    const auto queue = program_.sandbox().root() / "approot" / "queue";
    // Items waiting out a pause after a failure are due on the simulated
    // clock: it is moved on while the queue empties.
    return program_.until(
        [&] { return ProgramSandbox::folderSize(queue) == 0; }, 600s,
        [&] { program_.advance(5); });
}

void Day::checkNothingLost(const std::vector<velmora::test::day::Run>& runs) {
    // Which run each received event came from, by its time: each run's clock
    // starts after the last moment of the run before.
    const auto runOf = [&](const QDateTime& at) {
        std::size_t r = 0;
        while (r + 1 < runs.size() && runs[r + 1].clockAtStart <= at) ++r;
        return r;
    };
    // Each event as received: the batches it came in, by their order of arrival.
    std::map<std::pair<std::size_t, std::int64_t>, std::vector<std::size_t>> received;
    const auto batches = stack_.uploads.received(Route::event);
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const auto& batch = batches[b];
        if (batch.ids.empty()) continue;
        for (std::size_t i = 0; i < batch.json["events"].count(); ++i) {
            const auto& e = batch.json["events"][i];
            auto when = QDateTime::fromString(QString::fromStdString(e["timestamp"].stringValue()), "MMM d, yyyy 'at' h:mm:ss AP 'UTC'");
            when.setTimeSpec(Qt::UTC);
            received[{runOf(when), e["id"].intValue()}].push_back(b);
        }
    }
    // Sent twice is fine only when a kill came between the first sending and
    // the program storing the answer: the first copy arrived before a kill,
    // the second after it.
    std::size_t twice = 0;
    std::vector<std::string> unexplainedTwice;
    for (const auto& [key, arrivals] : received) {
        for (std::size_t a = 1; a < arrivals.size(); ++a) {
            ++twice;
            const bool killBetween = std::any_of(eventBatchesAtKills_.begin(), eventBatchesAtKills_.end(), [&](std::size_t boundary) {
                return arrivals[a - 1] < boundary && arrivals[a] >= boundary;
            });
            if (!killBetween && unexplainedTwice.size() < 20) {
                std::string in;
                for (auto b : arrivals) in += " " + std::to_string(b) + "(" + std::to_string(batches[b].json["events"].count()) + ")";
                unexplainedTwice.push_back("run " + std::to_string(key.first) + " event " + std::to_string(key.second) + " in batches" + in);
            }
        }
    }
    EXPECT_TRUE(unexplainedTwice.empty()) << "events sent twice without a kill between:\n" << ::testing::PrintToString(unexplainedTwice)
                                          << "\nevent batches received at the kills: " << ::testing::PrintToString(eventBatchesAtKills_);
    std::size_t captured = 0, lost = 0;
    std::vector<std::string> missing;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (const auto& [id, name] : runs[r].events) {
            ++captured;
            if (!received.contains({r, id})) {
                ++lost;
                if (missing.size() < 20) {
                    std::string elsewhere;
                    for (const auto& [key, arrivals] : received)
                        if (key.second == id) elsewhere += " (an event " + std::to_string(id) + " of run " + std::to_string(key.first) + " came)";
                    missing.push_back("run " + std::to_string(r) + " event " + std::to_string(id) + " " + name + elsewhere);
                }
            }
        }
    }
    figures_.eventsCaptured = captured;
    figures_.sentTwice = twice;
    EXPECT_EQ(lost, 0u) << "events captured but never received, of " << captured << ":\n" << ::testing::PrintToString(missing);
    // Moments: each one enqueued reached the backend.
    std::size_t momentsEnqueued = 0;
    for (const auto& r : runs) momentsEnqueued += r.momentsEnqueued;
    std::set<QByteArray> moments;
    for (const auto& m : stack_.uploads.received(Route::moment))
        if (!m.ids.empty()) moments.insert(m.body);
    EXPECT_GE(moments.size(), momentsEnqueued) << "moments enqueued " << momentsEnqueued << ", received " << moments.size();
    for (auto route : {Route::blob, Route::snapshot, Route::event, Route::moment, Route::transcription})
        figures_.uploads += stack_.uploads.count(route);
}

void Day::checkBounded() {
    const auto& root = program_.sandbox().root();
    std::uint64_t folders = 0;
    for (const char* folder : {"config", "data", "cache", "home", "approot"}) folders += ProgramSandbox::folderSize(root / folder);
    EXPECT_LT(folders, 64ull * 1024 * 1024) << "the program's folders hold " << folders << " bytes";
}

void Day::run() {
    const auto started = std::chrono::steady_clock::now();
    const Form& form = script_.form();
    fs::create_directories(program_.sandbox().root() / "home" / "Documents");
    std::ofstream(program_.sandbox().root() / "home" / "Documents" / "Plan.txt") << "The plan for the spring, and who does what\n";
    {
        // The user's settings: Zoom's meetings recorded at once, Teams' offered;
        // the dot's card on Cmd-A.
        velmora::platform::UserDefaults defaults(program_.sandbox().defaultsFile());
        defaults.set("auto_transcribe_applications", QVariantMap{{MeetingDesk::zoom, true}, {MeetingDesk::teams, false}});
        defaults.set("KeyboardShortcuts_openVelmoraAnywhere", QString(R"({"carbonKeyCode":0,"carbonModifiers":256})"));
        defaults.set("KeyboardShortcuts_openVelmoraTLDR", QString(R"({"carbonKeyCode":1,"carbonModifiers":256})"));
    }
    middlePassed_.assign(script_.meetings().size(), false);
    threads_.resize(std::size_t(script_.form().threads));
    ASSERT_TRUE(program_.startFresh()) << program_.whyNotReady() << "\n" << program_.sandbox().logText();
    ASSERT_TRUE(settle()) << "capture does not follow the front application\n" << program_.tail();
    program_.watch("just chillin'");

    const auto& steps = script_.steps();
    std::size_t next = 0;
    for (int second = 0; second < script_.seconds(); ++second) {
        while (next < steps.size() && steps[next].second <= second) {
            perform(steps[next++]);
            if (::testing::Test::HasFatalFailure()) return;
        }
        ASSERT_TRUE(switchTo(script_.fronts()[std::size_t(second)]))
            << "second " << second << ": " << switchFailure_ << " " << program_.whyNotReady() << "\n" << program_.tail();
        ASSERT_TRUE(program_.advance(1)) << program_.whyNotReady();
    }
    for (const auto& fault : script_.faults()) setFault(fault, false);

    // The end: the queue empties, the user looks at the day's meetings and
    // threads, the queue empties again with what the looking captured, the
    // user quits. What quitting itself logs waits on disk for the next start.
    EXPECT_TRUE(waitUntilEverythingIsSent()) << "the queue did not empty";
    checkMeetings();
    checkThreads();
    EXPECT_TRUE(waitUntilEverythingIsSent()) << "the queue did not empty after the last look";
    checkBlocklist();
    program_.follow();
    const auto runsBeforeQuit = program_.runs();
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer's shadow memory alone is several times the bound.
    if (auto usage = program_.sandbox().usage()) {
        EXPECT_LT(usage->residentBytes, 150ull * 1024 * 1024) << "resident memory at the end of the day";
    }
#endif
    EXPECT_EQ(program_.quit(), 0) << "the program did not end cleanly";

    // Every exit is one the day caused.
    for (std::size_t r = 0; r < program_.runs().size(); ++r) {
        const auto& run = program_.runs()[r];
        if (run.killed) EXPECT_TRUE(run.crashed && run.exitCode == 9) << "run " << r << " did not end by its SIGKILL";
        else EXPECT_TRUE(!run.crashed && run.exitCode == 0) << "run " << r << " ended with " << run.exitCode;
        figures_.cpuSeconds += run.cpuSeconds;
        figures_.peakResident = std::max(figures_.peakResident, run.peakResidentBytes);
    }
    std::vector<std::string> unexplained;
    for (const auto& line : program_.errors()) {
        if (explainedByFaults(line) || explainedByTheDesktop(line)) continue;
        if (unexplained.size() < 40) unexplained.push_back(line);
    }
    EXPECT_TRUE(unexplained.empty()) << "errors no fault explains:\n" << ::testing::PrintToString(unexplained);

    checkNothingLost(runsBeforeQuit);
    checkBounded();
    figures_.realMinutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60.0;
    printSummary(form, figures_);
}

void runDay(const Form& form) {
    const auto seed = seedOfTheDay();
    std::printf("day seed: %llu (VELMORA_DAY_SEED=%llu replays it)\n", (unsigned long long)seed, (unsigned long long)seed);
    std::fflush(stdout);
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    if (auto why = velmora::test::PrivateSecretStore::unavailable()) GTEST_SKIP() << *why;
    Day day(seed, form);
    day.run();
}

} // namespace

TEST(Day, AnHourWithKillsAndAnOutage) { runDay(velmora::test::day::shortForm); }

TEST(Day, AWholeDay) {
    const char* which = std::getenv("VELMORA_DAY");
    if (!which || std::string(which) != "long") GTEST_SKIP() << "the whole day runs with VELMORA_DAY=long (make day)";
    runDay(velmora::test::day::longForm);
}

} // namespace day_test
