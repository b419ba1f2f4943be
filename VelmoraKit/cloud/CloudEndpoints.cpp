// One builder per backend operation.
#include "VelmoraKit/cloud/Cloud.h"

#include <QByteArray>

#include <algorithm>

namespace velmora {

namespace {

using cloud::Endpoints;
using cloud::Method;
using cloud::QueryItems;
using cloud::Request;
using cloud::Service;

JSON dict(std::initializer_list<std::pair<std::string_view, JSON>> members) { return JSON::makeDictionary(members); }

JSON list(const std::vector<std::string>& texts) {
    JSON::Array out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.emplace_back(t);
    return JSON(std::move(out));
}

JSON references(const std::vector<Cloud::Source>& sources) {
    JSON::Array out;
    out.reserve(sources.size());
    for (const auto& s : sources) out.push_back(dict({{"id", JSON(s.id)}, {"type", JSON(s.type)}, {"name", JSON(s.name)}}));
    return JSON(std::move(out));
}

std::optional<std::string> joined(const std::optional<std::vector<std::string>>& parts) {
    if (!parts) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        if (i) out += ',';
        out += (*parts)[i];
    }
    return out;
}

Request make(Service service, Method method, Endpoints endpoint, std::optional<JSON> body = std::nullopt,
             std::optional<QueryItems> params = std::nullopt) {
    return Request(service, method, endpoint, std::move(body), std::move(params));
}

} // namespace

Cloud::Request Cloud::user() { return make(Service::user, Method::GET, Endpoints::root); }
Cloud::Request Cloud::getFeatureAccess() { return make(Service::user, Method::GET, Endpoints::feature_access).inBackground(); }
Cloud::Request Cloud::patchUser(std::string_view id, const JSON& attrs) {
    return make(Service::user, Method::PATCH, Endpoints::users, attrs).appendPathPart(id);
}
Cloud::Request Cloud::deleteUser(std::string_view id) {
    return make(Service::user, Method::DELETE, Endpoints::users).appendPathPart(id);
}
Cloud::Request Cloud::uploadBlocklist(const std::vector<std::string>& blocklist) {
    return make(Service::user, Method::POST, Endpoints::blocklist, dict({{"blocklist", list(blocklist)}})).inBackground();
}
Cloud::Request Cloud::downloadBlocklist() { return make(Service::user, Method::GET, Endpoints::blocklist).inBackground(); }
Cloud::Request Cloud::startCalendarSync(const JSON& credential) {
    return make(Service::user, Method::POST, Endpoints::calendar_sync_start, dict({{"credential", credential}})).inBackground();
}
Cloud::Request Cloud::findSnapshot(std::string_view id) {
    return make(Service::search, Method::GET, Endpoints::snapshot).appendPathPart(id);
}
// What the capture framework sends as it goes: nobody waits on it on screen.
Cloud::Request Cloud::uploadSnapshot(const JSON& snapshot) {
    return make(Service::storage, Method::POST, Endpoints::snapshot, dict({{"snapshot", snapshot}})).inBackground();
}
Cloud::Request Cloud::uploadSnapshots(const std::vector<JSON>& snapshots) {
    return make(Service::storage, Method::POST, Endpoints::snapshot, dict({{"snapshots", JSON(JSON::Array(snapshots))}})).inBackground();
}
Cloud::Request Cloud::uploadEvent(const std::vector<JSON>& events) {
    return make(Service::storage, Method::POST, Endpoints::event, dict({{"events", JSON(JSON::Array(events))}})).inBackground();
}
Cloud::Request Cloud::uploadMoment(const JSON& moment) {
    return make(Service::storage, Method::POST, Endpoints::moment, dict({{"moment", moment}})).inBackground();
}
Cloud::Request Cloud::deleteEvents(const std::string& since) {
    return make(Service::storage, Method::DELETE, Endpoints::event, std::nullopt, QueryItems{{"since", since}});
}
Cloud::Request Cloud::deleteMoments(const std::string& since) {
    return make(Service::storage, Method::DELETE, Endpoints::moment, std::nullopt, QueryItems{{"since", since}});
}
Cloud::Request Cloud::deleteItems(const std::string& since) {
    return make(Service::storage, Method::DELETE, Endpoints::item, std::nullopt, QueryItems{{"since", since}});
}

Cloud::Result Cloud::uploadBLOB(const std::string& fileName, const QUrl& file) {
    return UploadRequest(Endpoints::blob, fileName, file).call();
}

Cloud::DownloadRequest Cloud::downloadBLOB(std::string_view id) { return DownloadRequest(Endpoints::blob, id); }

Cloud::Result Cloud::uploadTranscription(const std::string& fileName, const QUrl& file, const std::string& start,
                                         const std::string& end, const std::string& platform, std::int64_t duration,
                                         bool manual, const std::vector<JSON>& attendees, std::optional<std::string> name,
                                         std::optional<std::string> calendarEventId, std::optional<std::string> notesId) {
    auto base64 = [](const std::string& text) { return QByteArray::fromStdString(text).toBase64().toStdString(); };
    std::string attendeesText = "[";
    for (std::size_t i = 0; i < attendees.size(); ++i) {
        if (i) attendeesText += ", ";
        attendeesText += attendees[i].description();
    }
    attendeesText += "]";
    QueryItems extra{
        {"start", base64(start)},
        {"end", base64(end)},
        {"platform", platform},
        {"name", std::move(name)},
        {"duration", std::to_string(duration)},
        {"manual", manual ? "true" : "false"},
        {"attendees", attendeesText},
        {"calendar_event_id", std::move(calendarEventId)},
    };
    // Only a recording with notes names them.
    if (notesId) extra["notes_id"] = std::move(notesId);
    return UploadRequest(Endpoints::transcription, fileName, file, std::nullopt, std::move(extra)).call();
}

Cloud::Request Cloud::deleteTranscript(std::string_view id) {
    return make(Service::storage, Method::DELETE, Endpoints::transcripts).appendPathPart(id);
}
Cloud::Request Cloud::patchTranscript(std::string_view id, const JSON& attrs) {
    return make(Service::storage, Method::PATCH, Endpoints::meetings, attrs).appendPathPart(id);
}
Cloud::Request Cloud::getMeeting(std::string_view id) {
    return make(Service::meetings, Method::GET, Endpoints::meetings).appendPathPart(id).expecting(cloud::AnswerKind::meeting);
}
Cloud::Request Cloud::getPastTranscripts(std::int64_t limit, const std::string& sort, const std::string& direction,
                                         std::int64_t offset) {
    return make(Service::meetings, Method::GET, Endpoints::meetings, std::nullopt,
                QueryItems{{"limit", std::to_string(limit)},
                           {"sort", sort},
                           {"direction", direction},
                           {"offset", std::to_string(offset)}});
}
Cloud::Request Cloud::getCredentials(std::string_view provider) {
    return make(Service::storage, Method::GET, Endpoints::oauth_credentials).appendPathPart(provider);
}
Cloud::Request Cloud::deleteCredential(std::string_view id) {
    return make(Service::storage, Method::DELETE, Endpoints::oauth_credential).appendPathPart(id);
}
Cloud::Request Cloud::getCalendars(std::string_view oauthCredentialId) {
    return make(Service::storage, Method::GET, Endpoints::oauth_credential).appendPathPart(oauthCredentialId).appendPathPart("calendars");
}
Cloud::Request Cloud::patchCalendar(std::string_view id, const JSON& attrs) {
    return make(Service::storage, Method::PATCH, Endpoints::gcalendar, attrs).appendPathPart(id);
}
Cloud::Request Cloud::getCalendarEvent(std::string_view id) {
    return make(Service::storage, Method::GET, Endpoints::calendar_event).appendPathPart(id);
}
Cloud::Request Cloud::findCalendarEvents(std::optional<std::string> from, std::optional<std::string> to,
                                         std::optional<std::string> targetDate) {
    // The backend's names: "before" takes the start of the range, "after" its end.
    return make(Service::storage, Method::GET, Endpoints::calendar_event, std::nullopt,
                QueryItems{{"before", std::move(from)}, {"after", std::move(to)}, {"target_start_at", std::move(targetDate)}});
}
Cloud::Request Cloud::postCalendarBrief(const std::string& title, const std::vector<JSON>& attendees) {
    return make(Service::search, Method::POST, Endpoints::calendar_brief,
                dict({{"attendees", JSON(JSON::Array(attendees))}, {"title", JSON(title)}}));
}
Cloud::Request Cloud::recall(const std::string& query) {
    return make(Service::recall, Method::GET, Endpoints::memory, std::nullopt, QueryItems{{"query", query}});
}
Cloud::Request Cloud::memory(const std::string& query, std::optional<std::string> type,
                             std::optional<std::vector<std::string>> apps, std::optional<std::vector<std::string>> people,
                             std::optional<std::vector<std::string>> organizations,
                             std::optional<std::vector<std::string>> cursor, std::int64_t limit) {
    return make(Service::recall, Method::GET, Endpoints::memory, std::nullopt,
                QueryItems{{"query", query},
                           {"original_type", std::move(type)},
                           {"app", joined(apps)},
                           {"people", joined(people)},
                           {"organizations", joined(organizations)},
                           {"search_after", joined(cursor)},
                           {"limit", std::to_string(limit)}})
        .expecting(cloud::AnswerKind::memoryPage)
        .pageOf({"hits", "items"}, static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
}
Cloud::Request Cloud::getFilters(std::optional<std::string> type) {
    return make(Service::recall, Method::GET, Endpoints::filters, std::nullopt, QueryItems{{"type", std::move(type)}});
}
Cloud::Request Cloud::getEntities(std::optional<std::string> query) {
    return make(Service::graph, Method::GET, Endpoints::entities, std::nullopt,
                QueryItems{{"limit", "100"}, {"search", std::move(query)}});
}
Cloud::Request Cloud::zidozeriv(std::string_view op, const JSON& json) {
    JSON body = json.type() == JSON::Type::dictionary ? json : JSON(JSON::Dictionary{});
    return make(Service::zidozeriv, Method::POST, Endpoints::zidozeriv, body).appendPathPart(op);
}
Cloud::Request Cloud::getSupportedZidozerivOps(const std::string& type) {
    return make(Service::zidozeriv, Method::GET, Endpoints::supported, std::nullopt, QueryItems{{"type", type}});
}
Cloud::Request Cloud::askVelmoraSuggested(std::optional<std::string> threadId) {
    return make(Service::ask, Method::GET, Endpoints::ask_suggest, std::nullopt, QueryItems{{"thread_id", std::move(threadId)}});
}
Cloud::Request Cloud::getThreads() { return make(Service::thread, Method::GET, Endpoints::thread).expecting(cloud::AnswerKind::threadList); }
Cloud::Request Cloud::getThreadDetails(std::string_view id) {
    // limit=30 travels as a real query item, so the id cannot reshape the query.
    return make(Service::thread, Method::GET, Endpoints::thread, std::nullopt, QueryItems{{"limit", "30"}})
        .appendPathPart(id)
        .expecting(cloud::AnswerKind::threadDetails);
}
Cloud::Request Cloud::createThread(const std::string& title, const std::vector<Source>& sources) {
    return make(Service::thread, Method::POST, Endpoints::thread,
                dict({{"title", JSON(title)}, {"references", references(sources)}}));
}
Cloud::Request Cloud::updateThread(std::string_view id, const std::string& name) {
    return make(Service::thread, Method::PATCH, Endpoints::thread, dict({{"title", JSON(name)}})).appendPathPart(id);
}
Cloud::Request Cloud::deleteThread(std::string_view id) {
    return make(Service::thread, Method::DELETE, Endpoints::thread).appendPathPart(id);
}
Cloud::Request Cloud::clearThread(std::string_view id) {
    return make(Service::thread, Method::DELETE, Endpoints::thread).appendPathPart(id).appendPathPart("messages");
}
Cloud::Request Cloud::postMessageThread(std::string_view id, const std::string& question, const std::vector<JSON>& refs,
                                        bool refresh) {
    return make(Service::thread, Method::PATCH, Endpoints::thread,
                dict({{"question", JSON(question)}, {"references", JSON(JSON::Array(refs))}, {"refresh", JSON(refresh)}}))
        .appendPathPart(id)
        .appendPathPart("message");
}
Cloud::Request Cloud::addReferences(std::string_view id, const std::vector<Source>& refs) {
    return make(Service::thread, Method::PATCH, Endpoints::thread, dict({{"references", references(refs)}}))
        .appendPathPart(id)
        .appendPathPart("context");
}
Cloud::Request Cloud::deleteReferences(std::string_view id, const std::vector<Source>& refs) {
    return make(Service::thread, Method::DELETE, Endpoints::thread, dict({{"references", references(refs)}}))
        .appendPathPart(id)
        .appendPathPart("context");
}
Cloud::Request Cloud::shareThread(std::string_view id, const std::vector<std::string>& emails) {
    return make(Service::thread, Method::PATCH, Endpoints::thread, dict({{"emails", list(emails)}}))
        .appendPathPart(id)
        .appendPathPart("share");
}
Cloud::Request Cloud::unshareThread(std::string_view id, const std::string& email) {
    return make(Service::thread, Method::DELETE, Endpoints::thread, dict({{"emails", list({email})}}))
        .appendPathPart(id)
        .appendPathPart("share");
}
Cloud::Request Cloud::getLearnVelmoraTutorials() { return make(Service::ask, Method::GET, Endpoints::learnVelmora); }
Cloud::Request Cloud::completeLearnVelmoraTutorial(std::string_view id) {
    return make(Service::ask, Method::PATCH, Endpoints::learnVelmora).appendPathPart(id);
}
Cloud::Request Cloud::revertAllCompletedLearnVelmoras() { return make(Service::ask, Method::DELETE, Endpoints::learnVelmora); }
Cloud::Request Cloud::postShareable(const std::string& id, const std::string& type) {
    return make(Service::root, Method::POST, Endpoints::createShareable, std::nullopt, QueryItems{{"id", id}, {"type", type}});
}

} // namespace velmora
