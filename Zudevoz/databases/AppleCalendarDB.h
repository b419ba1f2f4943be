#pragma once
// The Calendar application's store, read-only: a calendar item found by its
// title within a range of days, and the attendees of an item. The store's
// file and the item table's layout follow the system release (macOS 13 and
// later: "Calendar.sqlitedb"; earlier: "Calendar Cache"). Opened at the first
// call; when missing or unreadable then, unavailable for the rest of the run.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QTimeZone>

#include "VelmoraKit/core/JSON.h"
#include "Zudevoz/databases/SQLite.h"

namespace zudevoz {

class AppleCalendarDB {
public:
    // The row id of the item titled exactly `title` whose start and end lie
    // within the local days from `startDay` through `endDay` (each bound moved
    // by the difference between the item's own time zone and `zone`); the
    // earliest such item, or else the item of that title that starts last.
    // None when no item has that title, or the store is unavailable.
    static std::optional<std::int64_t> getCalendarEventID(const std::string& title, const QDateTime& startDay, const QDateTime& endDay,
                                                          const QTimeZone& zone = QTimeZone::systemTimeZone());
    // One {"emails": [address], "name"?} per participant of the item; none only
    // while the store is unavailable.
    static std::optional<std::vector<velmora::JSON>> getAttendeesForEvent(std::int64_t calendarEventID);

    static std::filesystem::path location();
    static std::shared_ptr<AppleCalendarDB> shared();
    static void resetForTesting();

    class CalendarItemTable {
    public:
        explicit CalendarItemTable(std::shared_ptr<db::Connection> connection);
        db::Table table() const;
        const std::shared_ptr<db::Connection> connection;
        const bool currentLayout;
        const db::Column<std::int64_t> colRowID;
        const db::Column<std::string> colSummary;
        const db::Column<double> colStartDate;
        const db::Column<std::string> colStartTZ;
        const db::Column<double> colEndDate;
        const db::Column<std::string> colEndTZ;
        std::optional<std::int64_t> getEventID(const std::string& title, const QDateTime& startDay, const QDateTime& endDay,
                                               const QTimeZone& zone) const;
    };

    class ParticipantsTable {
    public:
        explicit ParticipantsTable(std::shared_ptr<db::Connection> connection) : connection(std::move(connection)) {}
        const std::shared_ptr<db::Connection> connection;
        const db::Table table{"Participant"};
        const db::Column<std::int64_t> colOwnerId{"owner_id"};
        const db::Column<std::string> colEmail{"email"};
        std::vector<std::string> getEmails(std::int64_t ownerId) const;
    };

    class IdentityTable {
    public:
        explicit IdentityTable(std::shared_ptr<db::Connection> connection) : connection(std::move(connection)) {}
        const std::shared_ptr<db::Connection> connection;
        const db::Table table{"Identity"};
        const db::Column<std::string> colDisplayName{"display_name"};
        const db::Column<std::string> colEmail{"address"};
        // The first display name of "mailto:<email>" that is not itself an
        // address, else the first one.
        std::optional<std::string> getDisplayName(const std::string& email) const;
    };

    explicit AppleCalendarDB(std::shared_ptr<db::Connection> connection)
        : connection(connection), calendarItemTable(connection), participantsTable(connection), identityTable(connection) {}

    const std::shared_ptr<db::Connection> connection;
    const CalendarItemTable calendarItemTable;
    const ParticipantsTable participantsTable;
    const IdentityTable identityTable;
};

} // namespace zudevoz
