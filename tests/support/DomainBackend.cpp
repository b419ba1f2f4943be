#include "support/DomainBackend.h"

#include <QByteArray>

namespace velmora::test {

namespace {
QByteArray bytesOf(const JSON& json) { return json.rawData().value_or(QByteArray("{}")); }
} // namespace

MeetingsRoute::MeetingsRoute(FakeBackend& backend, std::vector<JSON> meetings, int delayMs) {
    backend.on("GET", "/v1/meeting", [meetings = std::move(meetings), delayMs](const FakeBackend::Request& r) {
        bool limitOk = false;
        bool offsetOk = false;
        const qint64 limit = r.query.queryItemValue("limit").toLongLong(&limitOk);
        const qint64 offset = r.query.queryItemValue("offset").toLongLong(&offsetOk);
        if (!limitOk || !offsetOk || limit < 0 || offset < 0) {
            return FakeBackend::Reply::json(400, R"({"error":"bad paging"})").after(delayMs);
        }
        JSON::Array page;
        for (qint64 i = offset; i < static_cast<qint64>(meetings.size()) && i < offset + limit; ++i) {
            page.push_back(meetings[static_cast<std::size_t>(i)]);
        }
        const JSON body = JSON::makeDictionary({{"transcripts", JSON(std::move(page))}});
        return FakeBackend::Reply::json(200, bytesOf(body)).after(delayMs);
    });
}

MemoryRoute::MemoryRoute(FakeBackend& backend, Answer answer, int delayMs) {
    backend.on("GET", "/v1/brief/memory", [answer = std::move(answer), delayMs](const FakeBackend::Request& r) {
        const QByteArray encoded = r.query.queryItemValue("query", QUrl::FullyDecoded).toUtf8();
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return FakeBackend::Reply::json(400, R"({"error":"query is not base64"})").after(delayMs);
        return FakeBackend::Reply::json(200, bytesOf(answer(decoded.decoded.toStdString()))).after(delayMs);
    });
}

JSON meetingJSON(const std::string& id, const std::string& title, const std::string& state) {
    return JSON::parse(R"({
        "title": ")" + title + R"(", "state": ")" + state + R"(",
        "started_at": "2024-03-01T10:00:00.000+0000", "ended_at": "2024-03-01T11:00:00.000+0000",
        "platform": "zoom", "audio_id": "a-)" + id + R"(", "summary_id": "s-)" + id + R"(",
        "attendees": [{"id": "u1", "email": "ann@example.com", "name": "Ann"}],
        "user_speakers": {"A": "Ann"}, "system_speakers": {"B": "Bob"}})")
        .merged(JSON::makeDictionary({{"id", id}}))
        .value();
}

JSON recallHits(const std::string& term, std::vector<JSON> items) {
    return JSON::makeDictionary({{"hits", JSON::makeDictionary({{"term", term}, {"items", JSON(std::move(items))}})}});
}

JSON personHit(const std::string& id, const std::string& name) {
    return JSON::makeDictionary({{"person", JSON::makeDictionary({{"data", JSON::makeDictionary({{"id", id}, {"name", name}})}})}});
}

JSON itemHit(const std::string& id, const std::string& title, const std::string& kind) {
    const JSON data = JSON::makeDictionary({{"id", id},
                                            {"type", "web"},
                                            {"title", title},
                                            {"deep_link", "https://example.com/" + id},
                                            {"bundle_identifier", "com.apple.Safari"}});
    return JSON::makeDictionary({{kind, JSON::makeDictionary({{"data", data}})}});
}

JSON meetingHit(const std::string& id, const std::string& status) {
    const JSON data = JSON::makeDictionary({{"id", id},
                                            {"title", "Planning"},
                                            {"status", status},
                                            {"start_at", "2024-03-04T15:00:00.000+0000"},
                                            {"end_at", "2024-03-04T15:45:00.000+0000"},
                                            {"calendar_event_id", "cal-1"},
                                            {"attendees", JSON(JSON::Array{})}});
    return JSON::makeDictionary({{"meeting", JSON::makeDictionary({{"data", data}})}});
}

} // namespace velmora::test
