#include "support/LocalCalendar.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::test {

namespace {

using Reply = FakeBackend::Reply;

// The backend's timestamp form: milliseconds and a numeric zone.
QString serverTimestamp(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QStringLiteral("+0000");
}

QJsonObject attendee(const char* email, const char* status, bool self = false) {
    QJsonObject a{{"email", email}, {"response_status", status}};
    if (self) a["self"] = true;
    return a;
}

} // namespace

void serveCalendarAndPeople(FakeBackend& backend) {
    backend.on("GET", "/v1/oauth_credentials/gcal",
               Reply::json(200, R"({"credentials": [{"id": "local-gcal", "email": "ada@velmora.app", "version": "2",
                                                     "provider": "gcal", "name": "Ada"}]})"));
    backend.onPrefix("GET", "/v1/oauth_credential/", [](const FakeBackend::Request&) {
        return Reply::json(200, R"({"calendars": [{"id": "local-work", "calendar_id": "work@velmora.app", "title": "Work", "enabled": true},
                                                  {"id": "local-home", "calendar_id": "home@velmora.app", "title": "Home", "enabled": false}]})");
    });
    backend.onPrefix("PATCH", "/v1/gcalendar/", [](const FakeBackend::Request&) { return Reply::json(200, "{}"); });

    // Events lie around the target time, so any recording finds some.
    backend.on("GET", "/v1/calendar/event", [](const FakeBackend::Request& request) {
        QDateTime target = QDateTime::fromString(request.query.queryItemValue("target_start_at", QUrl::FullyDecoded), Qt::ISODate);
        if (!target.isValid()) target = QDateTime::currentDateTimeUtc();
        const QJsonArray events{
            QJsonObject{{"id", "local-review"}, {"title", "Design review"}, {"start_at", serverTimestamp(target.addSecs(-10 * 60))},
                        {"attendees", QJsonArray{attendee("ada@velmora.app", "accepted", true), attendee("grace@velmora.app", "tentative")}}},
            QJsonObject{{"id", "local-sync"}, {"title", "Weekly sync"}, {"start_at", serverTimestamp(target.addSecs(50 * 60))},
                        {"attendees", QJsonArray{attendee("ada@velmora.app", "needsAction", true)}}},
            QJsonObject{{"id", "local-lunch"}, {"title", "Lunch with the launch team"}, {"start_at", serverTimestamp(target.addSecs(-3 * 3600))},
                        {"attendees", QJsonArray{}}}};
        return Reply::json(200, QJsonDocument(QJsonObject{{"events", events}}).toJson(QJsonDocument::Compact));
    });

    backend.on("GET", "/v1/graph/entity", [](const FakeBackend::Request& request) {
        const QString search = request.query.queryItemValue("search", QUrl::FullyDecoded).trimmed();
        const QJsonArray people{QJsonObject{{"name", "Grace Hopper"}, {"email", "grace@velmora.app"}},
                                QJsonObject{{"name", "Alan Turing"}, {"email", "alan@velmora.app"}},
                                QJsonObject{{"email", "katherine@velmora.app"}},
                                QJsonObject{{"name", "Margaret Hamilton"}, {"email", "margaret@velmora.app"}}};
        QJsonArray found;
        for (const auto& value : people) {
            const QJsonObject person = value.toObject();
            const QString text = person["name"].toString() + " " + person["email"].toString();
            if (search.isEmpty() || text.contains(search, Qt::CaseInsensitive)) found.append(person);
        }
        return Reply::json(200, QJsonDocument(QJsonObject{{"entities", found}}).toJson(QJsonDocument::Compact));
    });
}

} // namespace velmora::test
