#include "Velmora/signin/CalendarBrief.h"

#include <functional>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/domain/RecordCoding.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {
namespace calendar_brief {
namespace {

constexpr FileId logFile{"Velmora/CalendarBrief"};
constexpr int kIdCount = 12;

using records::optionalUrlField;
using records::sameUrl;
using records::urlField;
using records::urlJSON;
using Details = CalendarVelmoraViewModel::CalendarDetails;

void setUrl(JSON& json, std::string_view key, const std::optional<QUrl>& url) {
    if (url) json.set({std::string(key)}, urlJSON(*url));
}

// One list of the answer's "hits", element by element: a bad element costs only itself.
template <class T>
std::vector<T> decodeList(const JSON& answer, const char* key, const char* logKey, const char* message) {
    std::vector<T> out;
    for (const JSON& element : answer["hits"][key].arrayValue()) {
        // Only an object or an array stands alone as a JSON text.
        auto decoded = element.type() == JSON::Type::dictionary || element.type() == JSON::Type::array
                           ? T::fromJSON(element)
                           : std::expected<T, JSONError>(std::unexpected(JSONError::wrongType));
        if (decoded) {
            out.push_back(std::move(*decoded));
        } else {
            Log::error(logKey, [&] { return message + std::string(localizedDescription(decoded.error())); }, logFile);
        }
    }
    return out;
}

} // namespace
} // namespace calendar_brief

bool CalendarEvent::operator==(const CalendarEvent& other) const {
    return id == other.id && title == other.title && isAllDay == other.isAllDay && startDate == other.startDate &&
           endDate == other.endDate && attendees == other.attendees;
}

// ---- records ----------------------------------------------------------------------------

std::expected<calendar_brief::Details::Attendee, JSONError> calendar_brief::Details::Attendee::fromJSON(const JSON& json) {
    JSONReader r(json);
    Attendee a;
    a.id = r.field<std::string>("id");
    a.name = r.field<std::string>("name");
    a.snippet = r.optionalField<std::string>("snippet");
    a.image = records::optionalUrlField(r, "image");
    a.linkedin = records::optionalUrlField(r, "linkedin");
    return r.finish(std::move(a));
}

JSON calendar_brief::Details::Attendee::toJSON() const {
    JSON json = JSON::makeDictionary({{"id", JSON(id)}, {"name", JSON(name)}});
    setIfPresent(json, "snippet", snippet);
    calendar_brief::setUrl(json, "image", image);
    calendar_brief::setUrl(json, "linkedin", linkedin);
    return json;
}

bool calendar_brief::Details::Attendee::operator==(const Attendee& o) const {
    return id == o.id && name == o.name && snippet == o.snippet && records::sameUrl(image, o.image) && records::sameUrl(linkedin, o.linkedin);
}

std::expected<calendar_brief::Details::Organization, JSONError> calendar_brief::Details::Organization::fromJSON(const JSON& json) {
    JSONReader r(json);
    Organization o;
    o.id = r.field<std::string>("id");
    o.name = r.field<std::string>("name");
    o.domain = records::optionalUrlField(r, "domain");
    o.image = records::optionalUrlField(r, "image");
    o.linkedin = records::optionalUrlField(r, "linkedin");
    o.approximateRevenue = r.optionalField<std::string>("approximate_revenue");
    o.approximateHeadcount = r.optionalField<std::string>("approximate_headcount");
    o.foundedYear = r.optionalField<int>("founded_year");
    return r.finish(std::move(o));
}

JSON calendar_brief::Details::Organization::toJSON() const {
    JSON json = JSON::makeDictionary({{"id", JSON(id)}, {"name", JSON(name)}});
    calendar_brief::setUrl(json, "domain", domain);
    calendar_brief::setUrl(json, "image", image);
    calendar_brief::setUrl(json, "linkedin", linkedin);
    setIfPresent(json, "approximate_revenue", approximateRevenue);
    setIfPresent(json, "approximate_headcount", approximateHeadcount);
    setIfPresent(json, "founded_year", foundedYear);
    return json;
}

bool calendar_brief::Details::Organization::operator==(const Organization& o) const {
    return id == o.id && name == o.name && records::sameUrl(domain, o.domain) && records::sameUrl(image, o.image) &&
           records::sameUrl(linkedin, o.linkedin) && approximateRevenue == o.approximateRevenue &&
           approximateHeadcount == o.approximateHeadcount && foundedYear == o.foundedYear;
}

std::expected<calendar_brief::Details::Document, JSONError> calendar_brief::Details::Document::fromJSON(const JSON& json) {
    JSONReader r(json);
    Document d;
    d.id = r.field<std::string>("id");
    d.title = r.field<std::string>("title");
    d.application = r.field<std::string>("application");
    d.iconBlobId = r.field<std::string>("icon_blob_id");
    d.deepLink = records::urlField(r, "deep_link");
    d.favicon = records::optionalUrlField(r, "favicon");
    return r.finish(std::move(d));
}

JSON calendar_brief::Details::Document::toJSON() const {
    JSON json = JSON::makeDictionary({{"id", JSON(id)},
                                      {"title", JSON(title)},
                                      {"application", JSON(application)},
                                      {"icon_blob_id", JSON(iconBlobId)},
                                      {"deep_link", records::urlJSON(deepLink)}});
    calendar_brief::setUrl(json, "favicon", favicon);
    return json;
}

std::expected<calendar_brief::Details, JSONError> calendar_brief::Details::fromJSON(const JSON& json) {
    JSONReader r(json);
    calendar_brief::Details d;
    d.attendees = r.field<std::vector<Attendee>>("attendees");
    d.organizations = r.field<std::vector<Organization>>("organizations");
    d.documents = r.field<std::vector<Document>>("documents");
    return r.finish(std::move(d));
}

JSON calendar_brief::Details::toJSON() const {
    return JSON::makeDictionary(
        {{"attendees", encode(attendees)}, {"organizations", encode(organizations)}, {"documents", encode(documents)}});
}

// ---- the brief ---------------------------------------------------------------------------

CalendarVelmoraViewModel::CalendarVelmoraViewModel(std::string id, std::string title, bool isAllDay,
                                                   std::optional<QDateTime> startDate, std::optional<QDateTime> endDate,
                                                   std::vector<JSON> attendees)
    : id(std::move(id)), title(std::move(title)), isAllDay(isAllDay), startDate(std::move(startDate)),
      endDate(std::move(endDate)), attendees(std::move(attendees)) {}

std::shared_ptr<CalendarVelmoraViewModel> CalendarVelmoraViewModel::make(const CalendarEvent& event) {
    std::shared_ptr<CalendarVelmoraViewModel> model(new CalendarVelmoraViewModel(
        event.id, event.title, event.isAllDay, event.startDate, event.endDate, event.attendees));
    model->fetchBrief();
    return model;
}

std::shared_ptr<CalendarVelmoraViewModel> CalendarVelmoraViewModel::make(std::string title, bool isAllDay,
                                                                         std::optional<QDateTime> startDate,
                                                                         std::optional<QDateTime> endDate,
                                                                         std::vector<JSON> attendees) {
    std::shared_ptr<CalendarVelmoraViewModel> model(
        new CalendarVelmoraViewModel(VelmoraKit::Util::generateBase62(calendar_brief::kIdCount), std::move(title), isAllDay,
                                     std::move(startDate), std::move(endDate), std::move(attendees)));
    model->fetchBrief();
    return model;
}

CalendarVelmoraViewModel::CalendarDetails CalendarVelmoraViewModel::decodeBrief(const JSON& answer) {
    CalendarDetails details;
    details.attendees = calendar_brief::decodeList<CalendarDetails::Attendee>(answer, "attendees", "failDecodeVelmoraAttendee",
                                                              "failed to decode velmora attendee: ");
    details.organizations = calendar_brief::decodeList<CalendarDetails::Organization>(
        answer, "organizations", "failDecodeVelmoraOrganization", "failed to decode velmora organization: ");
    details.documents = calendar_brief::decodeList<CalendarDetails::Document>(answer, "documents", "failDecodeVelmoraDocument",
                                                              "failed to decode velmora document: ");
    return details;
}

void CalendarVelmoraViewModel::fetchBrief() {
    loadingState.send(LoadingState::loading());
    // The request keeps the brief until its answer has been published.
    auto self = shared_from_this();
    publishers.push_back(Cloud::postCalendarBrief(title, attendees).callAsync([self](Cloud::Request::Result result) {
        if (!result) {
            Log::error("failFetchData", [] { return std::string("failed to fetch calendar brief data"); }, calendar_brief::logFile);
            DispatchQueue::main().async([self, error = result.error()] { self->loadingState.send(LoadingState::error(error)); });
            return;
        }
        auto details = decodeBrief(*result);
        DispatchQueue::main().async(
            [self, details = std::move(details)] { self->loadingState.send(LoadingState::success(details)); });
    }));
}

std::size_t CalendarVelmoraViewModel::hashValue() const {
    QByteArray bytes = QByteArray::fromStdString(title);
    bytes.append('\xff'); // the title's end
    for (const auto* date : {&startDate, &endDate}) {
        if (!*date) {
            bytes.append('\0');
            continue;
        }
        bytes.append('\1');
        const qint64 ms = (*date)->toMSecsSinceEpoch();
        bytes.append(reinterpret_cast<const char*>(&ms), sizeof ms);
    }
    return std::hash<std::string_view>{}(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

} // namespace velmora::app
