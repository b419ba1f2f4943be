// The `local` stack `make run` talks to serves what it links to: every
// meeting memory search and the Ask threads' sources name is a meeting it
// serves, and a recording uploaded while it runs becomes a meeting found
// under memory's Meetings, linked to its page, with its audio.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "support/LocalStack.h"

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
            } else {
                const auto at = head.indexOf("content-length:");
                const qsizetype length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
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

TEST(LocalStack, ARecordingUploadedWhileItRunsIsAMeetingOfMemoryWithItsAudio) {
    LocalStack stack;
    const QByteArray audio(4096, 'a');
    const QByteArray start = QUrl::toPercentEncoding(QByteArray("2024-03-05T15:07:00-08:00").toBase64());
    const QByteArray end = QUrl::toPercentEncoding(QByteArray("2024-03-05T15:09:10-08:00").toBase64());
    const auto uploaded = request(stack.backend.port(), "POST",
                                  "/v1/transcription?platform=zoom&duration=130&manual=false&file%5Bfilename%5D=rec.aac&start=" + start +
                                      "&end=" + end,
                                  audio);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    const auto id = json(uploaded)["transcription"].toObject()["rec.aac"].toString();
    ASSERT_FALSE(id.isEmpty()) << uploaded.body.toStdString();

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
}

} // namespace
} // namespace velmora::test
