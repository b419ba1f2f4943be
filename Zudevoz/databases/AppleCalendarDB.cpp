#include "Zudevoz/databases/AppleCalendarDB.h"

#include "Platform/UserLibrary.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "VelmoraKit/core/VelmoraError.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"

namespace zudevoz {

namespace apple_calendar_db {
namespace {

constexpr const char* logFile = "Zudevoz/AppleCalendarDB";
// Seconds from 1970-01-01 to 2001-01-01, the store's reference date.
constexpr double referenceDateOffset = 978307200.0;

bool currentLayout() { return velmora::platform::UserLibrary::shared()->isSystemAtLeast(13); }

db::SharedInstance<AppleCalendarDB>& instance() {
    static db::SharedInstance<AppleCalendarDB> shared;
    return shared;
}

std::shared_ptr<AppleCalendarDB> open() {
    const auto location = AppleCalendarDB::location();
    std::string failure;
    if (!velmora::Persister::fileExists(location.string())) {
        failure = velmora::VelmoraError::fileDoesNotExist(location).description();
    } else if (auto connection = db::Connection::openReadOnly(location)) {
        return std::make_shared<AppleCalendarDB>(std::move(*connection));
    } else {
        failure = connection.error().localizedDescription();
    }
    const std::string key = "failConnectAppleCalendarDB:" + velmora::System::osRelease();
    velmora::Log::error(key, "Could not connect to the apple calendar DB: " + failure, logFile);
    return nullptr;
}

double sinceReferenceDate(const QDateTime& t) { return double(t.toSecsSinceEpoch()) - referenceDateOffset; }

QDateTime startOfDay(const QDate& day, const QTimeZone& zone) { return day.startOfDay(zone); }

// A stored zone name as a zone; the current zone when it names none.
QTimeZone zoneNamed(const std::optional<std::string>& name, const QTimeZone& current) {
    if (!name) return current;
    QTimeZone zone(QByteArray::fromStdString(*name));
    return zone.isValid() ? zone : current;
}

} // namespace
} // namespace apple_calendar_db

std::filesystem::path AppleCalendarDB::location() {
    const auto folder = db::homeDirectory() / "Library" / "Calendars";
    return apple_calendar_db::currentLayout() ? folder / "Calendar.sqlitedb" : folder / "Calendar Cache";
}

std::shared_ptr<AppleCalendarDB> AppleCalendarDB::shared() { return apple_calendar_db::instance().get(apple_calendar_db::open); }

void AppleCalendarDB::resetForTesting() { apple_calendar_db::instance().reset(); }

AppleCalendarDB::CalendarItemTable::CalendarItemTable(std::shared_ptr<db::Connection> connection)
    : connection(std::move(connection)), currentLayout(apple_calendar_db::currentLayout()),
      colRowID(currentLayout ? "ROWID" : "Z_PK"), colSummary(currentLayout ? "summary" : "ZTITLE"),
      colStartDate(currentLayout ? "start_date" : "ZSTARTDATE"), colStartTZ(currentLayout ? "start_tz" : "ZTIMEZONE"),
      colEndDate(currentLayout ? "end_date" : "ZENDDATE"), colEndTZ(currentLayout ? "end_tz" : "ZENDTIMEZONE") {}

db::Table AppleCalendarDB::CalendarItemTable::table() const { return db::Table(currentLayout ? "CalendarItem" : "ZCalendarItem"); }

std::optional<std::int64_t> AppleCalendarDB::CalendarItemTable::getEventID(const std::string& title, const QDateTime& startDay,
                                                                           const QDateTime& endDay, const QTimeZone& zone) const {
    auto rows = connection->rows(db::Query(table())
                                     .select({colRowID, colStartDate, colEndDate, colStartTZ, colEndTZ})
                                     .filter(db::equals(title, colSummary))
                                     .order(colStartDate, db::Order::ascending));
    if (!rows) {
        db::logQueryFailure(rows.error(), apple_calendar_db::logFile);
        return std::nullopt;
    }
    const QDateTime windowStart = apple_calendar_db::startOfDay(startDay.toTimeZone(zone).date(), zone);
    const QDateTime windowEnd = apple_calendar_db::startOfDay(endDay.toTimeZone(zone).date().addDays(1), zone);
    for (const auto& row : *rows) {
        const auto start = row.number(colStartDate);
        const auto end = row.number(colEndDate);
        if (!start || !end) continue;
        const auto startZone = apple_calendar_db::zoneNamed(row.optional(colStartTZ), zone);
        const auto endZone = apple_calendar_db::zoneNamed(row.optional(colEndTZ), zone);
        const double shiftedStart =
            apple_calendar_db::sinceReferenceDate(windowStart) + double(startZone.offsetFromUtc(windowStart) - zone.offsetFromUtc(windowStart));
        const double shiftedEnd = apple_calendar_db::sinceReferenceDate(windowEnd) + double(endZone.offsetFromUtc(windowEnd) - zone.offsetFromUtc(windowEnd));
        if (shiftedStart <= *start && *end <= shiftedEnd) return row.optional(colRowID);
    }
    // None within the days: the item of that title that starts last.
    if (rows->empty()) return std::nullopt;
    return rows->back().optional(colRowID);
}

std::vector<std::string> AppleCalendarDB::ParticipantsTable::getEmails(std::int64_t ownerId) const {
    auto rows = connection->rows(db::Query(table).select({colEmail}).filter(db::equals(colOwnerId, ownerId)));
    if (!rows) {
        db::logQueryFailure(rows.error(), apple_calendar_db::logFile);
        return {};
    }
    std::vector<std::string> emails;
    for (const auto& row : *rows) {
        if (auto email = row.optional(colEmail)) emails.push_back(std::move(*email));
    }
    return emails;
}

std::optional<std::string> AppleCalendarDB::IdentityTable::getDisplayName(const std::string& email) const {
    auto rows = connection->rows(db::Query(table).select({colDisplayName}).filter(db::equals(colEmail, "mailto:" + email)));
    if (!rows) {
        db::logQueryFailure(rows.error(), apple_calendar_db::logFile);
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& row : *rows) {
        if (auto name = row.optional(colDisplayName)) names.push_back(std::move(*name));
    }
    for (const auto& name : names) {
        if (!velmora::isValidEmail(name)) return name;
    }
    if (rows->empty()) return std::nullopt;
    return rows->front().optional(colDisplayName);
}

std::optional<std::int64_t> AppleCalendarDB::getCalendarEventID(const std::string& title, const QDateTime& startDay,
                                                                const QDateTime& endDay, const QTimeZone& zone) {
    auto calendar = shared();
    if (!calendar) return std::nullopt;
    return calendar->calendarItemTable.getEventID(title, startDay, endDay, zone);
}

std::optional<std::vector<velmora::JSON>> AppleCalendarDB::getAttendeesForEvent(std::int64_t calendarEventID) {
    auto calendar = shared();
    if (!calendar) return std::nullopt;
    std::vector<velmora::JSON> attendees;
    for (const auto& email : calendar->participantsTable.getEmails(calendarEventID)) {
        velmora::JSON::Dictionary attendee{{"emails", velmora::JSON(velmora::JSON::Array{velmora::JSON(email)})}};
        if (auto name = calendar->identityTable.getDisplayName(email)) attendee.emplace("name", *name);
        attendees.emplace_back(std::move(attendee));
    }
    return attendees;
}

} // namespace zudevoz
