#include "VelmoraKit/domain/VelmoraPeople.h"

#include "VelmoraKit/domain/RecordCoding.h"

namespace velmora {

using records::optionalUrlField;
using records::sameUrl;
using records::urlJSON;

namespace {
void setUrl(JSON& json, std::string_view key, const std::optional<QUrl>& url) {
    if (url) json.set({key}, urlJSON(*url));
}
} // namespace

std::expected<VelmoraAttendee, JSONError> VelmoraAttendee::fromJSON(const JSON& json) {
    JSONReader r(json);
    VelmoraAttendee a;
    a.id = r.field<std::string>("id");
    a.name = r.field<std::string>("name");
    a.avatar = r.optionalField<std::string>("avatar");
    a.linkedin = optionalUrlField(r, "linkedin");
    a.snippet = r.optionalField<std::string>("snippet");
    return r.finish(std::move(a));
}

JSON VelmoraAttendee::toJSON() const {
    JSON json = JSON::makeDictionary({{"id", id}, {"name", name}});
    setIfPresent(json, "avatar", avatar);
    setUrl(json, "linkedin", linkedin);
    setIfPresent(json, "snippet", snippet);
    return json;
}

bool operator==(const VelmoraAttendee& a, const VelmoraAttendee& b) {
    return a.id == b.id && a.name == b.name && a.avatar == b.avatar && sameUrl(a.linkedin, b.linkedin) &&
           a.snippet == b.snippet;
}

std::expected<VelmoraOrganization, JSONError> VelmoraOrganization::fromJSON(const JSON& json) {
    JSONReader r(json);
    VelmoraOrganization o;
    o.id = r.field<std::string>("id");
    o.name = r.field<std::string>("name");
    o.description = r.optionalField<std::string>("description");
    o.domain = optionalUrlField(r, "domain");
    o.location = r.optionalField<std::string>("location");
    o.phone = r.optionalField<std::string>("phone");
    o.avatar = optionalUrlField(r, "avatar");
    o.linkedin = optionalUrlField(r, "linkedin");
    o.twitter = optionalUrlField(r, "twitter");
    o.estimatedRevenue = r.optionalField<std::string>("estimatedRevenue");
    o.raised = r.optionalField<std::int64_t>("raised");
    o.employeeRange = r.optionalField<std::string>("employeeRange");
    return r.finish(std::move(o));
}

JSON VelmoraOrganization::toJSON() const {
    JSON json = JSON::makeDictionary({{"id", id}, {"name", name}});
    setIfPresent(json, "description", description);
    setUrl(json, "domain", domain);
    setIfPresent(json, "location", location);
    setIfPresent(json, "phone", phone);
    setUrl(json, "avatar", avatar);
    setUrl(json, "linkedin", linkedin);
    setUrl(json, "twitter", twitter);
    setIfPresent(json, "estimatedRevenue", estimatedRevenue);
    setIfPresent(json, "raised", raised);
    setIfPresent(json, "employeeRange", employeeRange);
    return json;
}

bool operator==(const VelmoraOrganization& a, const VelmoraOrganization& b) {
    return a.id == b.id && a.name == b.name && a.description == b.description && sameUrl(a.domain, b.domain) &&
           a.location == b.location && a.phone == b.phone && sameUrl(a.avatar, b.avatar) &&
           sameUrl(a.linkedin, b.linkedin) && sameUrl(a.twitter, b.twitter) &&
           a.estimatedRevenue == b.estimatedRevenue && a.raised == b.raised && a.employeeRange == b.employeeRange;
}

} // namespace velmora
