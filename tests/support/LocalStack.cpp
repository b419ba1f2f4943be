#include "support/LocalStack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/domain/MeetingPlatform.h"
#include "support/LocalCalendar.h"
#include "support/MeetingBackend.h"
#include "support/WordMatching.h"

namespace velmora::test {

namespace {
using Reply = FakeBackend::Reply;

// Rows kept of the test account itself.
constexpr const char* accountKind = "account";

// The program's own link to a meeting page.
std::string meetingLink(const std::string& id) { return "velmora://mtg?tid=" + id; }

// A backend timestamp ("2024-05-06T09:00:00.000+0000") as memory search writes dates.
std::string memoryDate(const std::string& timestamp) {
    const auto date = createDate(timestamp);
    return date ? date->toUTC().toString(Qt::ISODate).toStdString() : timestamp;
}
} // namespace

LocalStack::LocalStack() : LocalStack(Ports{}, FakeIdentityProvider::clientId) {}

LocalStack::LocalStack(Ports ports, std::string clientId, const std::filesystem::path& stateFile)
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
            if (state_) state_->put(accountKind, "timezone", QByteArray::fromStdString(*timezone_));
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
    if (!stateFile.empty()) {
        auto opened = StackState::open(stateFile);
        state_ = std::move(opened.state);
        stateNotice_ = std::move(opened.notice);
        if (state_) keepInState();
    }
}

// Each part takes its own lock before the state's, as its routes do.
void LocalStack::keepInState() {
    StackState& state = *state_;
    identityProvider.keepIn(state);
    uploads.keepIn(state);
    meetings.keepIn(state);
    memory.keepIn(state);
    threads.keepIn(state);
    std::lock_guard guard(lock_);
    if (const auto kept = state.value(accountKind, "timezone")) timezone_ = kept->toStdString();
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
    // Memory search finds a meeting by the title it has now, and no longer once it is deleted.
    meetings.onChanged([this](const std::string& id, const std::optional<JSON>& record) {
        if (!record) {
            memory.remove(id);
            return;
        }
        const std::string title = (*record)["title"].stringValue();
        memory.change(id, [&](MemoryBackend::Item& item) { item.title = title; });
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
    // New questions are answered from what the stack holds, streamed as the
    // backend streams: a few words at a time, the sources first.
    threads.answerWith([this](const ThreadBackend::Thread& thread, const QJsonObject& question) { return answer(thread, question); }, 40);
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

namespace {

// Something an answer can cite: a meeting or an item of memory, with the
// lines it can quote.
struct Citable {
    std::string id;
    QString title;
    QString type; // "transcript" or "snapshot", as sources name them
    QString application;
    QString date;
    QString deepLink;
    QString screenshotBlobId;
    QStringList lines;   // what it says, in its order
    QStringList summary; // its gist, when it has one
    QString text() const { return title + "\n" + lines.join('\n') + "\n" + summary.join('\n'); }
};

// "Speaker_B" as the meeting names it now: the name given to B, or "Speaker B".
QString speakerName(const JSON& record, const std::string& label) {
    const auto cut = label.rfind('_');
    const std::string letter = cut == std::string::npos ? label : label.substr(cut + 1);
    for (const char* names : {"user_speakers", "system_speakers"}) {
        if (const auto name = record[names][letter].string(); name && !name->empty()) return QString::fromStdString(*name);
    }
    return QString::fromStdString(label).replace('_', ' ');
}

Citable citableOf(const MeetingBackend::Held& meeting) {
    const JSON& r = meeting.record;
    const auto id = r["id"].stringValue();
    const auto bundle = MeetingPlatform::fromRaw(r["platform"].stringValue()).value_or(MeetingPlatform::all).bundleIdentifier();
    Citable c{.id = id, .title = QString::fromStdString(r["title"].stringValue()), .type = "transcript",
              .application = bundle ? QString::fromStdString(std::string(*bundle)) : QString(),
              .date = QString::fromStdString(r["started_at"].stringValue()), .deepLink = QString::fromStdString(meetingLink(id))};
    for (const auto& m : meeting.transcript) c.lines << speakerName(r, m.speaker) + ": " + QString::fromStdString(m.content);
    for (const auto& section : meeting.summary) c.summary << QString::fromStdString(section.content);
    if (!meeting.notes.empty()) c.lines << "Notes: " + QString::fromStdString(meeting.notes);
    return c;
}

Citable citableOf(const MemoryBackend::Item& item) {
    static const QRegularExpression tags("<[^>]*>");
    Citable c{.id = item.id, .title = QString::fromStdString(item.title).remove(tags),
              .type = item.type == "transcription" ? "transcript" : "snapshot", .application = QString::fromStdString(item.bundleIdentifier),
              .date = QString::fromStdString(item.createdAt),
              .deepLink = QString::fromStdString(item.deepLink.empty() ? "https://example.com/" + item.id : item.deepLink),
              .screenshotBlobId = QString::fromStdString(item.screenshotBlobId.value_or(""))};
    c.lines = words::sentences(QString::fromStdString(item.content).remove(tags));
    return c;
}

QJsonObject citedSource(const Citable& c) {
    QJsonObject s = ThreadBackend::source(QString::fromStdString(c.id), c.type, c.title, c.screenshotBlobId);
    s["application"] = c.application;
    s["deep_link"] = c.deepLink;
    if (!c.date.isEmpty()) s["date"] = c.date;
    return s;
}

// The text in pieces of a few words, as a stream brings it.
QStringList streamedPieces(const QString& text) {
    QStringList pieces;
    QString piece;
    int words = 0;
    for (const QString& part : text.split(' ')) {
        piece += (piece.isEmpty() ? "" : " ") + part;
        if (++words == 4 || part.contains('\n')) {
            pieces << piece + " ";
            piece.clear();
            words = 0;
        }
    }
    if (!piece.isEmpty()) pieces << piece;
    if (!pieces.isEmpty() && pieces.back().endsWith(' ')) pieces.back().chop(1);
    return pieces;
}

} // namespace

ThreadBackend::Answer LocalStack::answer(const ThreadBackend::Thread& thread, const QJsonObject& question) const {
    const QString asked = question["question"].toString().simplified();
    const QStringList wanted = words::keywords(asked);
    // Meetings first (they say the most), then the rest of memory.
    std::vector<Citable> held;
    for (const auto& meeting : meetings.held()) held.push_back(citableOf(meeting));
    for (const auto& item : memory.items()) {
        if (std::none_of(held.begin(), held.end(), [&](const Citable& c) { return c.id == item.id; })) held.push_back(citableOf(item));
    }
    // The thread's own sources, and those the question names, come first whatever they say.
    std::vector<Citable> cited;
    QJsonArray references = thread.references;
    for (const auto& r : question["references"].toArray()) references.append(r);
    for (const auto& value : references) {
        const auto r = value.toObject();
        const std::string id = r["id"].toString().toStdString();
        if (id.empty() || std::any_of(cited.begin(), cited.end(), [&](const Citable& c) { return c.id == id; })) continue;
        const auto found = std::find_if(held.begin(), held.end(), [&](const Citable& c) { return c.id == id; });
        if (found != held.end()) {
            cited.push_back(*found);
        } else {
            cited.push_back({.id = id, .title = r["name"].toString(), .type = r["type"].toString() == "transcript" ? "transcript" : "snapshot",
                             .application = r["application"].toString(), .deepLink = QString::fromStdString("https://example.com/" + id)});
        }
    }
    const std::size_t own = cited.size();
    // Then what else holds the question's words, the most first.
    std::vector<std::pair<int, const Citable*>> matching;
    for (const auto& c : held) {
        if (std::any_of(cited.begin(), cited.end(), [&](const Citable& k) { return k.id == c.id; })) continue;
        if (const int n = words::matches(wanted, c.text()); n > 0) matching.emplace_back(n, &c);
    }
    std::stable_sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [n, c] : matching) {
        if (cited.size() >= std::max<std::size_t>(own + 2, 3)) break;
        cited.push_back(*c);
    }

    ThreadBackend::Answer out;
    if (cited.empty()) {
        out.fragments = streamedPieces("I found nothing about “" + asked + "” in your meetings and memory. Try other words, or ask about a meeting.");
        return out;
    }
    QString text = "Here is what I found about “" + asked + "”:\n\n";
    for (std::size_t i = 0; i < cited.size(); ++i) {
        const Citable& c = cited[i];
        // The line (a speaker's message, a sentence) that holds most of the question's words.
        QString quote = words::bestOf(c.lines, wanted);
        // A source of the thread that does not speak of it directly still gives its gist.
        if (quote.isEmpty()) quote = !c.summary.isEmpty() ? c.summary.front() : words::keySentences(c.lines.join('\n'), 1).value(0);
        text += "• **" + c.title + "**" + (quote.isEmpty() ? QString(" holds nothing more on this") : ": " + quote) + " [" +
                QString::number(i + 1) + "](citation:ref-" + QString::fromStdString(c.id) + ")" + (i + 1 < cited.size() ? "\n" : "");
        out.sources.append(citedSource(c));
    }
    out.fragments = streamedPieces(text);
    return out;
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
