#pragma once
// One participant of an event in the user's calendar, as the platform's
// calendar store describes it.
#include <cstdint>
#include <optional>
#include <string>

#include <QVariant>

namespace velmora::platform {

class CalendarParticipant {
public:
    virtual ~CalendarParticipant() = default;

    // The store's participant kind: 0 unknown, 1 person, 2 room, 3 resource,
    // 4 group; newer stores may add values.
    virtual std::int64_t participantType() const = 0;
    // The participant's address as URL text ("mailto:ann@example.com"), if any.
    virtual std::optional<std::string> url() const = 0;
    // The store object's printed description.
    virtual std::string description() const = 0;
    // The value under the key "emailAddress" when the participant answers
    // that key; absent when it does not.
    virtual std::optional<QVariant> emailAddressValue() const = 0;
};

} // namespace velmora::platform
