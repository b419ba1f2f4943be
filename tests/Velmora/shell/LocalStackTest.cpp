// The `local` stack `make run` talks to serves what it links to: every
// meeting memory search and the Ask threads' sources name is a meeting it
// serves, and a recording uploaded while it runs becomes a meeting found
// under memory's Meetings, linked to its page, with its audio. It answers
// from what it holds (questions, summaries, the text operations), and a stack
// started again on its state file serves what the last one received.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "support/LocalStack.h"
#include "support/StackState.h"
#include "support/TempDir.h"
#include "support/WordMatching.h"

namespace velmora::test {
namespace {

struct Answer {
    int status = 0;
    QByteArray body;
};

// One HTTP/1.1 request on a connection of its own, as any client would send it.
Answer request(quint16 port, const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
               const QByteArray& bearer = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return {};
    }
    // A server that stops answering fails the test instead of holding it.
    timeval patience{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    QByteArray out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n";
    if (!bearer.isEmpty()) out += "Authorization: Bearer " + bearer + "\r\n";
    out += "\r\n" + body;
    for (qsizetype sent = 0; sent < out.size();) {
        const auto n = ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
    }
    // Read until the answer is whole: by its length, or its last chunk.
    QByteArray in;
    char buffer[65536];
    Answer a;
    for (;;) {
        const auto headEnd = in.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QByteArray head = in.left(headEnd).toLower();
            const QByteArray body = in.mid(headEnd + 4);
            if (head.contains("transfer-encoding: chunked")) {
                if (body.contains("\r\n0\r\n\r\n") || body.startsWith("0\r\n\r\n")) {
                    QByteArray plain;
                    for (qsizetype at = 0;;) {
                        const auto lineEnd = body.indexOf("\r\n", at);
                        if (lineEnd < 0) break;
                        const auto size = body.mid(at, lineEnd - at).toLongLong(nullptr, 16);
                        if (size <= 0) break;
                        plain += body.mid(lineEnd + 2, size);
                        at = lineEnd + 2 + size + 2;
                    }
                    a.status = in.mid(9, 3).toInt();
                    a.body = plain;
                    break;
                }
            } else if (!head.contains("content-length:")) {
                // A stream without a length ends with its connection.
                const auto n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    in.append(buffer, n);
                    continue;
                }
                a.status = in.mid(9, 3).toInt();
                a.body = body;
                break;
            } else {
                const auto at = head.indexOf("content-length:");
                const qsizetype length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                if (body.size() >= length) {
                    a.status = in.mid(9, 3).toInt();
                    a.body = body.left(length);
                    break;
                }
            }
        }
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        in.append(buffer, n);
    }
    ::close(fd);
    return a;
}

QJsonObject json(const Answer& a) { return QJsonDocument::fromJson(a.body).object(); }

// The meetings of memory search, as (id, deep link).
std::vector<std::pair<QString, QString>> memoryMeetings(const LocalStack& stack) {
    std::vector<std::pair<QString, QString>> out;
    const auto a = request(stack.backend.port(), "GET", "/v1/brief/memory?original_type=transcript&limit=50");
    EXPECT_EQ(a.status, 200);
    for (const auto& hit : json(a)["hits"].toObject()["items"].toArray()) {
        const auto data = hit.toObject()["item"].toObject()["data"].toObject();
        out.emplace_back(data["id"].toString(), data["deep_link"].toString());
    }
    return out;
}

// The meeting a program's own meeting link opens.
QString linkedMeeting(const QString& link) {
    const QUrl url(link);
    if (url.scheme() != "velmora" || url.host() != "mtg") return {};
    return QUrlQuery(url).queryItemValue("tid");
}

TEST(LocalStack, EveryMeetingItLinksToIsOneItServes) {
    LocalStack stack;
    const auto meetings = memoryMeetings(stack);
    ASSERT_FALSE(meetings.empty());
    for (const auto& [id, link] : meetings) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(linkedMeeting(link), id);
        EXPECT_EQ(request(stack.backend.port(), "GET", "/v1/meeting/" + id.toUtf8()).status, 200);
    }
    // The Ask thread's transcript sources name meetings served too, and its citations find them.
    const auto thread = json(request(stack.backend.port(), "GET", "/v1/thread/local-plan"));
    bool sawTranscript = false;
    for (const auto& message : thread["thread"].toObject()["messages"].toArray()) {
        const QString text = message.toObject()["text"].toString();
        for (const auto& source : message.toObject()["sources"].toArray()) {
            const auto s = source.toObject();
            if (s["type"].toString() != "transcript") continue;
            sawTranscript = true;
            EXPECT_EQ(request(stack.backend.port(), "GET", "/v1/meeting/" + s["id"].toString().toUtf8()).status, 200) << s["id"].toString().toStdString();
            EXPECT_EQ(linkedMeeting(s["deep_link"].toString()), s["id"].toString());
            EXPECT_TRUE(text.contains("citation:" + s["reference_id"].toString())) << text.toStdString();
        }
    }
    EXPECT_TRUE(sawTranscript) << QJsonDocument(thread).toJson().toStdString();
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A recording of 130 s uploaded for transcription, as the program sends it; the meeting's id.
QString uploadRecording(const LocalStack& stack, const QByteArray& audio) {
    const QByteArray start = QUrl::toPercentEncoding(QByteArray("2024-03-05T15:07:00-08:00").toBase64());
    const QByteArray end = QUrl::toPercentEncoding(QByteArray("2024-03-05T15:09:10-08:00").toBase64());
    const auto uploaded = request(stack.backend.port(), "POST",
                                  "/v1/transcription?platform=zoom&duration=130&manual=false&file%5Bfilename%5D=rec.aac&start=" + start +
                                      "&end=" + end,
                                  audio);
    EXPECT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    return json(uploaded)["transcription"].toObject()["rec.aac"].toString();
}

TEST(LocalStack, ARecordingUploadedWhileItRunsIsAMeetingOfMemoryWithItsAudio) {
    LocalStack stack;
    const QByteArray audio(4096, 'a');
    const auto id = uploadRecording(stack, audio);
    ASSERT_FALSE(id.isEmpty());

    const auto meetings = memoryMeetings(stack);
    ASSERT_FALSE(meetings.empty());
    EXPECT_EQ(meetings.front().first, id) << "the newest meeting comes first";
    EXPECT_EQ(linkedMeeting(meetings.front().second), id);
    // Found by what its transcript says, as the user searches.
    const auto found = json(request(stack.backend.port(), "GET", "/v1/brief/memory?original_type=transcript&limit=50&query=agenda"));
    ASSERT_EQ(found["hits"].toObject()["items"].toArray().size(), 1);

    const auto record = json(request(stack.backend.port(), "GET", "/v1/meeting/" + id.toUtf8()))["transcript"].toObject();
    EXPECT_EQ(record["title"].toString(), "Zoom Recording");
    const auto served = request(stack.backend.port(), "GET", "/v1/blob/" + record["audio_id"].toString().toUtf8());
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, audio);
    // Its summary is made from its transcript: what was said, and who said they would do what.
    const auto summary = json(request(stack.backend.port(), "GET", "/v1/blob/" + record["summary_id"].toString().toUtf8()))["summary"].toArray();
    ASSERT_EQ(summary.size(), 2) << QJsonDocument(summary).toJson().toStdString();
    EXPECT_EQ(summary[0].toObject()["title"].toString(), "Discussed");
    EXPECT_EQ(summary[1].toObject()["title"].toString(), "Next steps");
    EXPECT_EQ(summary[1].toObject()["content"].toString(), "Speaker A: I'll send the notes after the call.");
}

// ---- Answers from what the stack holds

TEST(WordMatching, FoldsWordsToTheirMeaningfulRoots) {
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"When do we launch?", {"launch"}},
        {"Meetings, meeting and MEET", {"meet"}},
        {"The released release releases", {"relea"}},
        {"la réunion à Lyon", {"reunion", "lyon"}},
        {"What is it about?", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(words::keywords(c.text), c.expected) << c.text;
    const QStringList said = words::sentences("The venue is booked. Lyon is far.\nFor Lyon, the venue is booked.");
    EXPECT_EQ(said, (QStringList{"The venue is booked.", "Lyon is far.", "For Lyon, the venue is booked."}));
    EXPECT_EQ(words::bestOf(said, words::keywords("Lyon venue booking")), "For Lyon, the venue is booked.");
    EXPECT_EQ(words::bestOf(said, words::keywords("Paris")), "");
    // The sentences carrying the text's commonest words, in the text's order.
    EXPECT_EQ(words::keySentences("Trees cool streets. Cats sleep. Street trees shade the street. Dogs bark.", 2),
              (QStringList{"Trees cool streets.", "Street trees shade the street."}));
}

TEST(WordMatching, MendsTheEasyFaults) {
    const std::pair<const char*, const char*> cases[] = {
        {"the the build is green , i think", "The build is green, I think."},
        {"  hello   there. how are you?", "Hello there. How are you?"},
        {"Already fine.", "Already fine."},
    };
    for (const auto& [text, mended] : cases) EXPECT_EQ(words::mended(text), mended) << text;
}

// A question's answer as its stream brings it: the text, the sources, the events.
struct Streamed {
    int status = 0;
    QString text;
    QJsonArray sources;
    int events = 0;
};

Streamed ask(const LocalStack& stack, const QString& threadId, const QString& question, const QJsonArray& references = {}) {
    const auto a = request(stack.backend.port(), "PATCH", "/v1/thread/" + threadId.toUtf8() + "/message",
                           compact({{"question", question}, {"references", references}, {"refresh", false}}));
    Streamed out{a.status, {}, {}, 0};
    for (const QByteArray& event : a.body.split('\n')) {
        if (!event.startsWith("data: ")) continue;
        const auto data = QJsonDocument::fromJson(event.mid(6)).object();
        ++out.events;
        for (const auto& piece : data["response"].toArray()) out.text += piece.toString();
        if (data.contains("sources")) out.sources = data["sources"].toArray();
    }
    return out;
}

std::vector<QString> sourceIds(const QJsonArray& sources) {
    std::vector<QString> ids;
    for (const auto& s : sources) ids.push_back(s.toObject()["id"].toString());
    return ids;
}

// Every citation of the text names a source's reference, and every source is cited.
void expectCitationsMatch(const Streamed& answer) {
    QStringList cited;
    static const QRegularExpression citation(R"(\(citation:([^)]+)\))");
    for (auto it = citation.globalMatch(answer.text); it.hasNext();) cited << it.next().captured(1);
    QStringList references;
    for (const auto& s : answer.sources) references << s.toObject()["reference_id"].toString();
    EXPECT_EQ(cited, references) << answer.text.toStdString();
}

QString makeThread(const LocalStack& stack, const QString& title, const QJsonArray& references) {
    const auto made = request(stack.backend.port(), "POST", "/v1/thread", compact({{"title", title}, {"references", references}}));
    EXPECT_EQ(made.status, 200);
    return json(made)["thread"].toObject()["id"].toString();
}

QJsonObject reference(const char* id, const char* name) { return {{"id", id}, {"type", "transcript"}, {"name", name}}; }

TEST(LocalStack, AQuestionIsAnsweredFromWhatHoldsItsWords) {
    LocalStack stack;
    const struct {
        const char* question;
        std::vector<QString> firstSources; // the sources cited first, in order
        const char* quoted;                // what the answer quotes
    } cases[] = {
        {"When is the Lyon venue booked?", {"local-weekly"}, "Grace Hopper: For Lyon, the venue is booked for the fourteenth."},
        {"Which feature do customers use most?", {"local-imported"}, "Speaker B: Happy to. Search is the feature I use most."},
        {"Where is the quarterly budget?", {"m-plan", "m-budget"}, "Quarterly budget by team"},
        {"Tell me about penguins", {}, "I found nothing about “Tell me about penguins”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        const auto answer = ask(stack, "local-new", c.question);
        ASSERT_EQ(answer.status, 200);
        // Streamed as the service streams: several events, the sources with the first.
        EXPECT_GT(answer.events, 2);
        const auto ids = sourceIds(answer.sources);
        ASSERT_GE(ids.size(), c.firstSources.size()) << answer.text.toStdString();
        EXPECT_EQ(std::vector<QString>(ids.begin(), ids.begin() + std::ptrdiff_t(c.firstSources.size())), c.firstSources)
            << answer.text.toStdString();
        EXPECT_TRUE(answer.text.contains(c.quoted)) << answer.text.toStdString();
        expectCitationsMatch(answer);
    }
    // A meeting's source opens its page and names its application.
    const auto lyon = ask(stack, "local-new", "When is the Lyon venue booked?").sources[0].toObject();
    EXPECT_EQ(lyon["type"].toString(), "transcript");
    EXPECT_EQ(lyon["deep_link"].toString(), "velmora://mtg?tid=local-weekly");
    EXPECT_EQ(lyon["application"].toString(), "us.zoom.xos");
}

// The same question in two threads, each about a meeting of its own: each
// answer cites its own thread's meeting first, so a question sent to the
// wrong thread shows.
TEST(LocalStack, AThreadsOwnSourcesAreCitedFirst) {
    LocalStack stack;
    const QString weekly = makeThread(stack, "Sync", {reference("local-weekly", "Weekly product sync")});
    const QString interview = makeThread(stack, "Interview", {reference("local-imported", "Customer interview")});
    const QString question = "What did they say?";
    const auto inWeekly = ask(stack, weekly, question);
    const auto inInterview = ask(stack, interview, question);
    ASSERT_FALSE(inWeekly.sources.isEmpty());
    ASSERT_FALSE(inInterview.sources.isEmpty());
    EXPECT_EQ(inWeekly.sources[0].toObject()["id"].toString(), "local-weekly");
    EXPECT_EQ(inInterview.sources[0].toObject()["id"].toString(), "local-imported");
    // Nothing in either speaks of it directly: each gives its own gist.
    EXPECT_TRUE(inWeekly.text.contains("Speaker B confirmed the installer is signed and the build is green.")) << inWeekly.text.toStdString();
    EXPECT_FALSE(inInterview.text.contains("installer")) << inInterview.text.toStdString();
    expectCitationsMatch(inWeekly);
    expectCitationsMatch(inInterview);
    // A source the question itself names comes next, before what only matches.
    const auto named = ask(stack, weekly, "Which feature is used most?", {reference("m-docs", "Qt Widgets documentation")});
    EXPECT_EQ(sourceIds(named.sources), (std::vector<QString>{"local-weekly", "m-docs", "local-imported"})) << named.text.toStdString();

    // The exchange joins the thread with its sources, so the thread shows them when opened again.
    const auto messages = json(request(stack.backend.port(), "GET", "/v1/thread/" + interview.toUtf8()))["thread"].toObject()["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].toObject()["text"].toString(), inInterview.text);
    EXPECT_EQ(messages[1].toObject()["sources"].toArray(), inInterview.sources);
}

// What the text operations answer, through their routes, streamed and not.
TEST(LocalStack, TheTextOperationsWorkOnTheTextSent) {
    LocalStack stack;
    const QString article = "Street trees cool the pavement below them. Cities plant trees for shade. Parking is scarce. "
                            "Trees in streets also calm the traffic.";
    const struct {
        const char* path;
        QJsonObject body;
        std::vector<QString> holds;
    } cases[] = {
        {"highlight", {{"type", "highlight"}, {"op", "summarize"}, {"vars", QJsonObject{{"content", article}}}},
         {"• Street trees cool the pavement below them.\n• Cities plant trees for shade.\n• Trees in streets also calm the traffic."}},
        {"explain", {{"type", "highlight"}, {"op", "explain"}, {"vars", QJsonObject{{"content", article}}}},
         {"“Street trees cool the pavement below them. Cities plant trees for shade…” is about trees, street, cool. In short: "
          "Street trees cool the pavement below them."}},
        {"fix_grammar", {{"type", "highlight"}, {"op", "fix_grammar"}, {"vars", QJsonObject{{"content", "the the build is green , i think"}}}},
         {"The build is green, I think."}},
        {"custom",
         {{"type", "generic"}, {"op", "custom"},
          {"vars", QJsonObject{{"prompt", "write a thank you note to Grace"}, {"references", QJsonArray{QJsonObject{{"name", "Weekly product sync"}}}}}}},
         {"Here is a draft for “write a thank you note to Grace”", "Write a thank you note to Grace.", "**Weekly product sync**"}},
        {"explain", {{"type", "highlight"}, {"op", "explain"}, {"vars", QJsonObject{{"content", ""}}}}, {"There is no text to work on"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto streamed = request(stack.backend.port(), "POST", QByteArray("/v1/zidozeriv/") + c.path + "?stream=true", compact(c.body));
        ASSERT_EQ(streamed.status, 200);
        QString text;
        int events = 0;
        for (const QByteArray& line : streamed.body.split('\n')) {
            if (!line.startsWith("data: ")) continue;
            text += QJsonDocument::fromJson(line.mid(6)).object()["content"].toString();
            ++events;
        }
        EXPECT_GT(events, 1);
        for (const auto& expected : c.holds) EXPECT_TRUE(text.contains(expected)) << text.toStdString();
        // Unstreamed, the same text in one answer.
        const auto whole = request(stack.backend.port(), "POST", QByteArray("/v1/zidozeriv/") + c.path, compact(c.body));
        EXPECT_EQ(json(whole)["content"].toString(), text);
    }
}

// ---- What the stack keeps

// The test account signed in with the password, for good: the access and refresh tokens.
std::pair<QByteArray, QByteArray> signIn(const LocalStack& stack) {
    QUrlQuery form;
    for (const auto& [k, v] : std::initializer_list<std::pair<QString, QString>>{
             {"grant_type", "password"}, {"username", LocalStack::testEmail}, {"password", LocalStack::testPassword},
             {"realm", "Username-Password-Authentication"}, {"client_id", FakeIdentityProvider::clientId}, {"scope", "openid offline_access"}}) {
        form.addQueryItem(k, QUrl::toPercentEncoding(v));
    }
    const auto a = json(request(stack.identityServer.port(), "POST", "/oauth/token", form.toString(QUrl::FullyEncoded).toUtf8()));
    return {a["access_token"].toString().toUtf8(), a["refresh_token"].toString().toUtf8()};
}

QJsonArray meetingRecords(const LocalStack& stack) {
    return json(request(stack.backend.port(), "GET", "/v1/meeting?limit=50&offset=0"))["transcripts"].toArray();
}

TEST(LocalStack, AStackStartedAgainOnItsStateServesWhatTheLastOneReceived) {
    TempDir dir;
    const auto file = dir / "stack.sqlite3";
    const QByteArray audio(8192, 'r');
    QString meeting, thread, answer;
    QByteArray access, refresh;
    {
        LocalStack stack({}, FakeIdentityProvider::clientId, file);
        ASSERT_NE(stack.state(), nullptr);
        EXPECT_EQ(stack.stateNotice(), "");
        std::tie(access, refresh) = signIn(stack);
        ASSERT_FALSE(refresh.isEmpty());
        meeting = uploadRecording(stack, audio);
        ASSERT_FALSE(meeting.isEmpty());
        const QByteArray path = "/v1/meeting/" + meeting.toUtf8();
        EXPECT_EQ(request(stack.backend.port(), "PATCH", path, compact({{"title", "Budget review"}})).status, 200);
        EXPECT_EQ(request(stack.backend.port(), "PATCH", path, compact({{"user_speakers", QJsonObject{{"A", "Katherine Johnson"}}}})).status, 200);
        EXPECT_EQ(request(stack.backend.port(), "DELETE", "/v1/transcription/transcripts/local-imported").status, 200);
        thread = makeThread(stack, "About the review", {reference(meeting.toUtf8().constData(), "Budget review")});
        answer = ask(stack, thread, "Who sends the notes?").text;
        EXPECT_TRUE(answer.contains("Katherine Johnson: None from my side. I'll send the notes after the call.")) << answer.toStdString();
        EXPECT_EQ(request(stack.backend.port(), "PATCH", "/v1/thread/" + thread.toUtf8() + "/share", compact({{"emails", QJsonArray{"grace@velmora.app"}}})).status, 200);
        EXPECT_EQ(request(stack.backend.port(), "PATCH", "/v1/thread/local-plan", compact({{"title", "Launch plan, renamed"}})).status, 200);
        EXPECT_EQ(request(stack.backend.port(), "PATCH", QByteArray("/v1/users/") + LocalStack::testUserId, compact({{"timezone", "Europe/Paris"}})).status, 200);
    }

    LocalStack again({}, FakeIdentityProvider::clientId, file);
    EXPECT_EQ(again.stateNotice(), "");
    // The meetings as they were left: the recording renamed and its speaker named, the deleted one gone.
    const auto records = meetingRecords(again);
    ASSERT_EQ(records.size(), 2) << QJsonDocument(records).toJson().toStdString();
    EXPECT_EQ(records[0].toObject()["id"].toString(), meeting);
    EXPECT_EQ(records[0].toObject()["title"].toString(), "Budget review");
    EXPECT_EQ(records[0].toObject()["user_speakers"].toObject()["A"].toString(), "Katherine Johnson");
    EXPECT_EQ(records[1].toObject()["id"].toString(), "local-weekly");
    EXPECT_EQ(request(again.backend.port(), "GET", "/v1/blob/" + meeting.toUtf8() + "-audio").body, audio);
    // Memory search finds it by its new name, and no longer the deleted one.
    const auto found = memoryMeetings(again);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, meeting);
    const auto byTitle = json(request(again.backend.port(), "GET", "/v1/brief/memory?original_type=transcript&limit=50&query=Budget%20review"));
    EXPECT_EQ(byTitle["hits"].toObject()["items"].toArray().size(), 1);

    // The thread with its exchange, its sources and its invitation; the rename of a seed thread.
    const auto details = json(request(again.backend.port(), "GET", "/v1/thread/" + thread.toUtf8()));
    const auto messages = details["thread"].toObject()["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject()["text"].toString(), "Who sends the notes?");
    EXPECT_EQ(messages[1].toObject()["text"].toString(), answer);
    EXPECT_EQ(messages[1].toObject()["sources"].toArray()[0].toObject()["id"].toString(), meeting);
    EXPECT_EQ(details["invites"].toArray()[0].toObject()["email"].toString(), "grace@velmora.app");
    QStringList titles;
    for (const auto& t : json(request(again.backend.port(), "GET", "/v1/thread"))["threads"].toArray()) titles << t.toObject()["title"].toString();
    EXPECT_EQ(titles, (QStringList{"About the review", "Launch plan, renamed", "Meeting notes", ""}));
    EXPECT_EQ(again.storedTimezone(), "Europe/Paris");

    // Still signed in: the access token answers, the refresh token renews.
    EXPECT_EQ(request(again.backend.port(), "GET", "/v1/", {}, access).status, 200);
    QUrlQuery renew;
    for (const auto& [k, v] : std::initializer_list<std::pair<QString, QString>>{
             {"grant_type", "refresh_token"}, {"refresh_token", refresh}, {"client_id", FakeIdentityProvider::clientId}}) {
        renew.addQueryItem(k, v);
    }
    EXPECT_EQ(request(again.identityServer.port(), "POST", "/oauth/token", renew.toString(QUrl::FullyEncoded).toUtf8()).status, 200);
    // What it gives next never repeats what the last one gave.
    const auto next = uploadRecording(again, "more");
    EXPECT_FALSE(next.isEmpty());
    EXPECT_NE(next, meeting);
    EXPECT_EQ(meetingRecords(again).size(), 3);
    // Only digests of the secrets are kept.
    std::ifstream kept(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(LocalStack::testPassword), std::string::npos);
    EXPECT_EQ(bytes.find(refresh.toStdString()), std::string::npos);
}

// A file from before that cannot be read as the stack's state is set aside,
// said so, and the stack starts from its seed; the next start reads the new file.
TEST(LocalStack, AStateFileThatCannotBeReadIsSetAsideAndTheSeedServed) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* why;
    } cases[] = {
        {"not a database", [](const auto& file) { std::ofstream(file) << "these are not the rows you are looking for"; }, "not a database"},
        {"another program's database",
         [](const auto& file) {
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine');", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "tables of another program"},
        {"a later layout",
         [](const auto& file) {
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE kept (x); PRAGMA user_version = 7;", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "layout 7, not 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "stack.sqlite3";
        c.make(file);
        const std::string before = TempDir::read(file);
        {
            LocalStack stack({}, FakeIdentityProvider::clientId, file);
            EXPECT_NE(stack.stateNotice().find(c.why), std::string::npos) << stack.stateNotice();
            EXPECT_NE(stack.stateNotice().find("set aside as " + file.string() + ".unreadable-"), std::string::npos) << stack.stateNotice();
            // The file as it was, beside the new one.
            std::vector<std::filesystem::path> aside;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("stack.sqlite3.unreadable-") && !name.ends_with("-wal") && !name.ends_with("-shm")) aside.push_back(entry.path());
            }
            ASSERT_FALSE(aside.empty());
            EXPECT_EQ(TempDir::read(aside.front()), before);
            EXPECT_EQ(meetingRecords(stack).size(), 2) << "the seed is served";
            EXPECT_EQ(request(stack.backend.port(), "PATCH", "/v1/meeting/local-weekly", compact({{"title", "Kept"}})).status, 200);
        }
        LocalStack again({}, FakeIdentityProvider::clientId, file);
        EXPECT_EQ(again.stateNotice(), "");
        const auto records = meetingRecords(again);
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records[1].toObject()["id"].toString(), "local-weekly");
        EXPECT_EQ(records[1].toObject()["title"].toString(), "Kept");
    }
}

// The state file given as a link (to nothing yet outside the run's folder,
// or to another stack's state) is refused and set aside as a link: nothing is
// made or changed where it points, and the stack keeps its state in a file of
// its own in the link's place.
TEST(LocalStack, AStateFileThatIsALinkIsSetAsideAndNothingIsMadeWhereItLeads) {
    TempDir outside;
    const auto other = outside / "other.sqlite3";
    {
        LocalStack keeper({}, FakeIdentityProvider::clientId, other);
    }
    const std::string otherBefore = TempDir::read(other);
    const struct {
        const char* name;
        std::filesystem::path target;
        const char* link; // which of the state's files is the link
    } cases[] = {
        {"a link to nothing yet", outside / "made-there.sqlite3", ""},
        {"a link to another stack's state", other, ""},
        {"its write-ahead log a link", outside / "made-there.sqlite3-wal", "-wal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "stack.sqlite3";
        if (*c.link) {
            // A state of its own, beside which the link stands.
            { LocalStack first({}, FakeIdentityProvider::clientId, file); }
            std::filesystem::remove(file.string() + c.link);
        }
        std::filesystem::create_symlink(c.target, file.string() + c.link);
        {
            LocalStack stack({}, FakeIdentityProvider::clientId, file);
            EXPECT_NE(stack.stateNotice().find("is a link, not a file"), std::string::npos) << stack.stateNotice();
            EXPECT_NE(stack.stateNotice().find("set aside as " + file.string() + ".unreadable-"), std::string::npos) << stack.stateNotice();
            EXPECT_EQ(meetingRecords(stack).size(), 2) << "the seed is served";
            EXPECT_EQ(request(stack.backend.port(), "PATCH", "/v1/meeting/local-weekly", compact({{"title", "Kept"}})).status, 200);
        }
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), std::filesystem::file_type::regular);
        EXPECT_FALSE(std::filesystem::exists(outside / "made-there.sqlite3"));
        EXPECT_FALSE(std::filesystem::exists(outside / "made-there.sqlite3-wal"));
        EXPECT_EQ(TempDir::read(other), otherBefore);
        LocalStack again({}, FakeIdentityProvider::clientId, file);
        EXPECT_EQ(again.stateNotice(), "");
        EXPECT_EQ(meetingRecords(again)[1].toObject()["title"].toString(), "Kept");
    }
}

} // namespace
} // namespace velmora::test
