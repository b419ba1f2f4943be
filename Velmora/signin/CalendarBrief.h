#pragma once
// What the backend knows about the circle of one calendar event: its
// attendees, their organizations and related documents. A brief asks for
// itself as soon as it is made and publishes the exchange as a loading state.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QUrl>

#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

struct CalendarEvent {
    enum class Type { google };

    std::string id;
    std::string title;
    Type type = Type::google;
    bool isAllDay = false;
    std::optional<QDateTime> startDate;
    std::optional<QDateTime> endDate;
    std::vector<JSON> attendees; // as the calendar gives them; never read here

    // The calendar it comes from does not tell two events apart.
    bool operator==(const CalendarEvent& other) const;
};

class CalendarVelmoraViewModel : public std::enable_shared_from_this<CalendarVelmoraViewModel> {
public:
    struct CalendarDetails {
        struct Attendee {
            std::string id;
            std::string name;
            std::optional<std::string> snippet;
            std::optional<QUrl> image;
            std::optional<QUrl> linkedin;
            static std::expected<Attendee, JSONError> fromJSON(const JSON& json);
            JSON toJSON() const;
            bool operator==(const Attendee& other) const;
        };
        struct Organization {
            std::string id;
            std::string name;
            std::optional<QUrl> domain;
            std::optional<QUrl> image;
            std::optional<QUrl> linkedin;
            std::optional<std::string> approximateRevenue;
            std::optional<std::string> approximateHeadcount;
            std::optional<int> foundedYear;
            static std::expected<Organization, JSONError> fromJSON(const JSON& json);
            JSON toJSON() const;
            bool operator==(const Organization& other) const;
        };
        struct Document {
            std::string id;
            std::string title;
            std::string application;
            std::string iconBlobId;
            QUrl deepLink;
            std::optional<QUrl> favicon;
            static std::expected<Document, JSONError> fromJSON(const JSON& json);
            JSON toJSON() const;
        };

        std::vector<Attendee> attendees;
        std::vector<Organization> organizations;
        std::vector<Document> documents;
        static std::expected<CalendarDetails, JSONError> fromJSON(const JSON& json);
        JSON toJSON() const;
    };
    using LoadingState = GenericLoadingState<CalendarDetails, cloud::CloudError>;

    // Both request the brief before they return.
    static std::shared_ptr<CalendarVelmoraViewModel> make(const CalendarEvent& event);
    // The brief gets a new random base-62 identifier.
    static std::shared_ptr<CalendarVelmoraViewModel> make(std::string title, bool isAllDay,
                                                          std::optional<QDateTime> startDate,
                                                          std::optional<QDateTime> endDate, std::vector<JSON> attendees);

    // Loading at once, then success or error once the backend has answered (on
    // the main queue). Earlier requests run on; the last to answer decides.
    void fetchBrief();

    // The decoded answer: each list element on its own, a bad one dropped and logged.
    static CalendarDetails decodeBrief(const JSON& answer);

    std::vector<Cancellable> publishers; // the requests started so far
    CurrentValueSubject<LoadingState> loadingState{LoadingState::idle()};
    const std::string id;
    const std::string title;
    const CalendarEvent::Type type = CalendarEvent::Type::google;
    const bool isAllDay;
    const std::optional<QDateTime> startDate;
    const std::optional<QDateTime> endDate;
    const std::vector<JSON> attendees;

    // Title, start and end only; briefs with equal hash values are equal.
    std::size_t hashValue() const;
    bool operator==(const CalendarVelmoraViewModel& other) const { return hashValue() == other.hashValue(); }

private:
    CalendarVelmoraViewModel(std::string id, std::string title, bool isAllDay, std::optional<QDateTime> startDate,
                             std::optional<QDateTime> endDate, std::vector<JSON> attendees);
};

} // namespace velmora::app
