#include "support/LocalStack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/domain/MeetingPlatform.h"
#include "support/LocalCalendar.h"
#include "support/MeetingBackend.h"

namespace velmora::test {

namespace {
using Reply = FakeBackend::Reply;

// The program's own link to a meeting page.
std::string meetingLink(const std::string& id) { return "velmora://mtg?tid=" + id; }

// A backend timestamp ("2024-05-06T09:00:00.000+0000") as memory search writes dates.
std::string memoryDate(const std::string& timestamp) {
    const auto date = createDate(timestamp);
    return date ? date->toUTC().toString(Qt::ISODate).toStdString() : timestamp;
}
} // namespace

LocalStack::LocalStack() : LocalStack(Ports{}, FakeIdentityProvider::clientId) {}

LocalStack::LocalStack(Ports ports, std::string clientId)
    : backend(ports.backend),
      identityServer(ports.identityProvider),
      identityProvider(identityServer, clientId),
      analytics(ports.analytics),
      googleServer(ports.google),
      clientId_(std::move(clientId)) {
    identityProvider.addUser(testEmail, testPassword, true);

    backend.on("POST", "/v1/register", Reply::json(200, "{}"));
    backend.on("POST", "/v1/telemetry/hello", Reply::json(200, "{}"));
    backend.on("POST", "/v1/telemetry/events", Reply::json(200, "{}"));
    backend.on("GET", "/v1/", [this](const FakeBackend::Request& request) {
        const QByteArray auth = request.header("Authorization");
        if (!auth.startsWith("Bearer ") || !identityProvider.isValidAccessToken(auth.mid(7).toStdString())) {
            return Reply::json(401, R"({"error":"unauthorized"})");
        }
        return Reply::json(200, "{\"user\": " + userRecord() + "}");
    });
    backend.on("GET", "/v1/feature_access", Reply::json(200, R"({"feature_access": ["threads"]})"));
    backend.on("GET", "/v1/blocklist", Reply::json(200, R"({"blocklist": {"data": []}})"));
    backend.on("POST", "/v1/blocklist", Reply::json(200, "{}"));
    backend.on("PATCH", QString("/v1/users/") + testUserId, [this](const FakeBackend::Request& request) {
        const auto body = QJsonDocument::fromJson(request.body).object();
        if (body["timezone"].isString()) {
            std::lock_guard guard(lock_);
            timezone_ = body["timezone"].toString().toStdString();
        }
        return Reply::json(200, "{\"user\": " + userRecord() + "}");
    });
    backend.on("GET", "/v1/tutorial_step", Reply::json(200, R"({"tutorials": []})"));
    backend.on("DELETE", "/v1/tutorial_step", Reply::json(200, "{}"));
    // A first question completes the Ask tutorial.
    backend.onPrefix("PATCH", "/v1/tutorial_step/", [](const FakeBackend::Request&) { return Reply::json(200, "{}"); });
    // No release newer than the running one.
    backend.on("GET", "/releases/osx_client.xml",
               Reply::text(200, R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Velmora</title></channel></rss>)",
                           "application/xml"));
    // Uploads have routes of their own (`uploads`); any other POST is taken as it comes.
    backend.onPrefix("POST", "/v1/", [](const FakeBackend::Request&) {
        const auto id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        return Reply::json(200, "{\"id\": \"" + id + "\"}");
    });
    analytics.onPrefix("POST", "/", [](const FakeBackend::Request&) { return Reply::json(200, R"({"status": 1})"); });
    seedThreads();
    seedMemory();
    serveCalendarAndPeople(backend);
    seedMeetings();
}

void LocalStack::seedMeetings() {
    using Meeting = MeetingBackend::Meeting;
    Meeting weekly{.id = "local-weekly", .title = "Weekly product sync", .platform = "zoom",
                   .startedAt = "2024-05-06T09:00:00.000+0000", .duration = 1865};
    weekly.transcript = std::vector<MeetingBackend::Message>{
        {"Speaker_A", 0, 9, "Good morning. Let's start with the release, then the réunion in Lyon."},
        {"Speaker_B", 10, 24, "The installer is signed and the build is green. Speaker A asked for the numbers last week."},
        {"Speaker_A", 25, 38, "Great. Can you share them in the channel after the call?"},
        {"Speaker_C", 40, 61, "I will. Downloads grew by twelve percent, mostly from the new landing page."},
        {"Speaker_B", 62, 80, "For Lyon, the venue is booked for the fourteenth."},
        {"Speaker_A", 1800, 1860, "Thanks everyone, that's all for today."},
    };
    weekly.summary = std::vector<MeetingBackend::Section>{
        {"Release", "Speaker B confirmed the installer is signed and the build is green."},
        {"Numbers", "Speaker C reported downloads up twelve percent and will share them."},
        {"Lyon", "The venue for the réunion is booked for the fourteenth."}};
    weekly.notes = "Ask about the Lyon budget.";
    weekly.userSpeakers = {{"A", "Ada Lovelace"}};
    weekly.systemSpeakers = {{"B", "Grace Hopper"}};
    meetings.add(weekly);

    Meeting imported{.id = "local-imported", .title = "Customer interview", .platform = "all", .manual = true,
                     .startedAt = "2024-05-03T14:30:00.000+0000", .duration = 45};
    imported.transcript = std::vector<MeetingBackend::Message>{
        {"Speaker_A", 0, 20, "Thanks for taking the time to talk with us."},
        {"Speaker_B", 21, 44, "Happy to. Search is the feature I use most."},
    };
    meetings.add(imported);
    // A recording uploaded while the stack runs is found among the meetings of memory search.
    meetings.acceptRecordings(uploads, [this](const MeetingBackend::Meeting& m) {
        std::string content;
        for (const auto& message : m.transcript.value_or(std::vector<MeetingBackend::Message>{})) content += (content.empty() ? "" : " ") + message.content;
        const auto bundle = MeetingPlatform::fromRaw(m.platform).value_or(MeetingPlatform::all).bundleIdentifier();
        memory.addNewest({.id = m.id, .title = m.title, .bundleIdentifier = bundle ? std::string(*bundle) : std::string(),
                          .type = "transcription", .deepLink = meetingLink(m.id), .createdAt = memoryDate(m.startedAt),
                          .content = content, .platform = m.platform});
    });
}

void LocalStack::seedThreads() {
    auto message = [](const char* id, const char* role, const char* text, const char* date, QJsonArray sources = {}) {
        QJsonObject m{{"id", id}, {"role", role}, {"text", text}, {"date", date}, {"owner", QJsonObject{{"name", "Ada"}, {"is_me", true}}}};
        if (QString(role) != "user") m["sources"] = sources;
        return m;
    };
    // The meeting a transcript source names is one the stack serves.
    QJsonObject weeklySource = ThreadBackend::source("local-weekly", "transcript", "Weekly product sync");
    weeklySource["deep_link"] = QString::fromStdString(meetingLink("local-weekly"));
    const QJsonArray planSources{ThreadBackend::source("s1", "snapshot", "Quarterly <b>plan</b>", "shot-1"), weeklySource};
    ThreadBackend::Thread plan{.id = "local-plan", .title = "Launch plan", .updatedAt = "2024-05-02T09:30:00Z"};
    plan.messages = QJsonArray{
        message("q1", "user", "When do we launch?", "2024-05-02T09:29:00Z"),
        message("a1", "velmora",
                "The launch moved to **May 20** [1](citation:ref-s1).\n\nThe team agreed on it at the standup [2](citation:ref-local-weekly).",
                "2024-05-02T09:29:10Z", planSources)};
    threads.add(plan);
    // The snapshot the plan's first source shows in its preview.
    memory.putBlob("shot-1", MemoryBackend::picture({1280, 800}, QColor("#8A7BD0")));
    threads.add({.id = "local-notes", .title = "Meeting notes", .updatedAt = "2024-04-20T16:00:00Z", .pinned = true});
    threads.add({.id = "local-new", .title = "", .updatedAt = "2024-05-03T08:00:00Z"});
    // New questions are answered as the backend streams: a chunk at a time, the sources first.
    threads.setAnswers({ThreadBackend::answer({"Here is ", "what I found: ", "the **budget** ", "is in the plan ", "[1](citation:ref-s1), ",
                                               "and the standup ", "confirmed it ", "[2](citation:ref-local-weekly).\n\n", "Anything else?"},
                                              planSources, 150)});
    // An empty thread offers questions of every group.
    backend.on("GET", "/v1/ask_velmora/suggest", Reply::json(200, R"({"suggestions": {
        "contextual": ["What did we decide about the launch date?"],
        "graph": ["Who did I meet most this week?"], "meetings": ["Summarize Monday's standup."],
        "comms": ["Which e-mails are still waiting for my answer?"], "domains": ["What did I read about pricing?"],
        "meta": ["How do I use Velmora?"]}})"));
}

void LocalStack::seedMemory() {
    using Item = MemoryBackend::Item;
    const std::vector<Item> items{
        {.id = "m-plan", .title = "Quarterly <b>plan</b>", .deepLink = "https://example.com/plan", .content = "Budget and dates",
         .screenshotBlobId = "mem-shot-plan", .organizations = {"o-velmora"}},
        {.id = "local-weekly", .title = "Weekly product sync", .bundleIdentifier = "us.zoom.xos", .type = "transcription",
         .deepLink = meetingLink("local-weekly"), .createdAt = "2024-05-06T09:00:00Z",
         .content = "The installer is signed and the build is green. Downloads grew by twelve percent.", .people = {"p-ada", "p-grace"}},
        {.id = "local-imported", .title = "Customer interview", .bundleIdentifier = "", .type = "transcription",
         .deepLink = meetingLink("local-imported"), .createdAt = "2024-05-03T14:30:00Z",
         .content = "Search is the feature I use most.", .platform = "all", .people = {"p-ada", "p-alan"}},
        {.id = "m-notes", .title = "Design notes", .bundleIdentifier = "com.apple.Notes", .type = "abstract", .deepLink = "https://example.com/notes",
         .content = "Cards, rows and the <u>grid</u>", .screenshotBlobId = "mem-shot-notes"},
        {.id = "m-budget", .title = "Budget.xlsx", .bundleIdentifier = "com.apple.finder", .type = "file",
         .deepLink = "https://example.com/budget.xlsx", .content = "Quarterly budget by team"},
        {.id = "m-history", .title = "Release checklist - Wiki", .type = "web_history", .deepLink = "https://example.com/wiki/release",
         .content = "Steps before a release"},
        {.id = "m-docs", .title = "Qt Widgets documentation", .type = "web", .deepLink = "https://doc.qt.io/qt-6/qtwidgets-index.html",
         .content = "Widgets are the primary elements for creating user interfaces", .screenshotBlobId = "mem-shot-docs"},
    };
    memory.setItems(items);
    memory.setFilters({{"com.apple.Safari", "Safari"}, {"com.apple.Notes", "Notes"}, {"us.zoom.xos", "Zoom"}},
                      {{"p-ada", "Ada Lovelace"}, {"p-grace", "Grace Hopper"}, {"p-alan", "Alan Turing"}},
                      {{"o-velmora", "Velmora"}});
    memory.putBlob("mem-shot-plan", MemoryBackend::picture({1280, 800}, QColor("#6D8BD6")));
    memory.putBlob("mem-shot-notes", MemoryBackend::picture({1280, 800}, QColor("#E7B36A")));
    memory.putBlob("mem-shot-docs", MemoryBackend::picture({1280, 800}, QColor("#5BAA8A")));
    // The meetings' tiles read their records from the meetings the stack serves.
}

// The servers' handlers read the identity provider, the uploads and this
// object's own state, all destroyed before the servers themselves.
LocalStack::~LocalStack() {
    backend.stop();
    identityServer.stop();
    analytics.stop();
    googleServer.stop();
}

bool LocalStack::listening() const { return backend.port() && identityServer.port() && analytics.port() && googleServer.port(); }

std::optional<std::string> LocalStack::storedTimezone() const {
    std::lock_guard guard(lock_);
    return timezone_;
}

// Called under the backend's lock: reads only this object's state.
QByteArray LocalStack::userRecord() const {
    std::optional<std::string> timezone;
    {
        std::lock_guard guard(lock_);
        timezone = timezone_;
    }
    QJsonObject record{{"id", testUserId},
                       {"names", QJsonArray{"Ada Lovelace"}},
                       {"first_name", "Ada"},
                       {"last_name", "Lovelace"},
                       {"identity_emails", QJsonArray{testEmail}},
                       {"timezone", timezone ? QJsonValue(QString::fromStdString(*timezone)) : QJsonValue()}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::string LocalStack::configYaml(const std::filesystem::path& root) const {
    const auto port = [](const FakeBackend& b) { return std::to_string(b.port()); };
    return "logging:\n  level: debug\n  path: " + root.string() + "\n  name: velmora\n"
           "mixpanel:\n  token: velmora-local\n  api: http://127.0.0.1:" + port(analytics) + "\n"
           "stacks:\n  default: local\n"
           "  auth0:\n    client_id: " + clientId_ + "\n    success_url: http://127.0.0.1:42651/callback\n"
           "    api: http://127.0.0.1:" + port(identityServer) + "/\n    domain: 127.0.0.1:" + port(identityServer) + "\n"
           "  local:\n    api: http://127.0.0.1:" + port(backend) + "\n    approot: " + (root / "approot").string() + "\n"
           "server_retry_interval: 10\n"
           "updates:\n  host: http://127.0.0.1:" + port(backend) + "\n"
           "accounts:\n  staff_email_domain: velmora.app\n  listed_user: \"\"\n  partner_email_domain: \"\"\n"
           + google.yaml() +
           "maximum_upload_size: 20.0\n";
}

} // namespace velmora::test
