#include "VelmoraKit/domain/VECalendarEvent.h"

namespace velmora {

std::expected<VECalendarEvent, JSONError> VECalendarEvent::fromJSON(const JSON& json) {
    JSONReader r(json);
    VECalendarEvent e;
    e.id = r.field<std::string>("id");
    e.attendees = r.field<std::vector<VelmoraAttendee>>("attendees");
    e.relatedItems = r.field<std::vector<VelmoraItem>>("relatedItems");
    e.organizations = r.field<std::vector<VelmoraOrganization>>("organizations");
    e.relatedThreads = r.field<std::vector<VelmoraItem>>("relatedThreads");
    return r.finish(std::move(e));
}

JSON VECalendarEvent::toJSON() const {
    return JSON::makeDictionary({{"id", id},
                                 {"attendees", encode(attendees)},
                                 {"relatedItems", encode(relatedItems)},
                                 {"organizations", encode(organizations)},
                                 {"relatedThreads", encode(relatedThreads)}});
}

} // namespace velmora
