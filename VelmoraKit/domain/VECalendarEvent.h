#pragma once
// The backend's enrichment of one calendar event: its attendees, related
// organizations, memory items and threads. All five members are required and
// one element that fails fails the event.
#include <expected>
#include <string>
#include <vector>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/VelmoraItem.h"
#include "VelmoraKit/domain/VelmoraPeople.h"

namespace velmora {

struct VECalendarEvent {
    std::string id;
    std::vector<VelmoraAttendee> attendees;
    std::vector<VelmoraItem> relatedItems;
    std::vector<VelmoraOrganization> organizations;
    std::vector<VelmoraItem> relatedThreads; // threads in the form of memory items

    static std::expected<VECalendarEvent, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
};

} // namespace velmora
