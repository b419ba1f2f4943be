#include <gtest/gtest.h>

#include "DatabaseTesting.h"
#include "Platform/sim/SimulatedKernelValues.h"
#include "Platform/sim/SimulatedUserLibrary.h"

using namespace zudevoz;
using zudevoz::test::DatabaseTest;
using velmora::test::databaseFixture;
using velmora::test::makeDatabase;

namespace {

// Two hours east of GMT, the zone the user's calendar runs in.
const QTimeZone userZone(2 * 3600);

// Seconds since 2001-01-01 UTC of a local time in the user's zone.
std::string at(int month, int day, int hour, int minute = 0) {
    const QDateTime t(QDate(2024, month, day), QTime(hour, minute), userZone);
    return std::to_string(t.toSecsSinceEpoch() - 978307200);
}

QDateTime day(int month, int d) { return QDateTime(QDate(2024, month, d), QTime(12, 0), userZone); }

class CalendarTest : public DatabaseTest {
protected:
    CalendarTest() { kernel->setText("kern.osrelease", {1, 2}, "22.6.0"); }
    ~CalendarTest() override { velmora::platform::sim::SimulatedUserLibrary::current()->setSystemVersion({14, 0, 0}); }

    static std::optional<std::int64_t> find(const std::string& title, QDateTime from, QDateTime to) {
        return AppleCalendarDB::getCalendarEventID(title, from, to, userZone);
    }
    static std::vector<std::string> attendees(std::int64_t id) {
        std::vector<std::string> out;
        const auto found = AppleCalendarDB::getAttendeesForEvent(id);
        for (const auto& a : found.value()) out.push_back(*a.rawString({.sortedKeys = true}));
        return out;
    }

    std::shared_ptr<velmora::platform::sim::SimulatedKernelValues> kernel = velmora::platform::sim::SimulatedKernelValues::install();
};

} // namespace

TEST_F(CalendarTest, TheEarliestItemOfThatTitleWithinTheDaysOrElseTheLatestStarting) {
    makeDatabase(AppleCalendarDB::location(), databaseFixture("calendar.sql") + "INSERT INTO CalendarItem (ROWID, summary, start_date, start_tz, end_date, end_tz) VALUES " +
                                                  "(1, 'Standup', " + at(3, 9, 10) + ", NULL, " + at(3, 9, 10, 15) + ", NULL)," +
                                                  "(2, 'Standup', " + at(3, 10, 14) + ", NULL, " + at(3, 10, 14, 15) + ", NULL)," +
                                                  "(3, 'Standup', " + at(3, 10, 9) + ", NULL, " + at(3, 10, 9, 15) + ", NULL)," +
                                                  "(4, 'Standup', " + at(3, 12, 9) + ", NULL, " + at(3, 12, 9, 15) + ", NULL)," +
                                                  "(5, 'Late', " + at(3, 10, 23) + ", NULL, " + at(3, 11, 1) + ", NULL)," +
                                                  "(6, 'No end', " + at(3, 10, 9) + ", NULL, NULL, NULL);");
    struct Case {
        std::string title;
        QDateTime from, to;
        std::optional<std::int64_t> id;
    };
    const std::vector<Case> cases = {
        {"Standup", day(3, 10), day(3, 10), 3},
        {"Standup", day(3, 9), day(3, 12), 1},
        {"Standup", day(3, 12), day(3, 12), 4},
        // Items of that title exist, none on these days: the one starting last.
        {"Standup", day(3, 11), day(3, 11), 4},
        {"Standup", day(4, 1), day(4, 30), 4},
        {"Standup", day(1, 1), day(1, 2), 4},
        {"standup", day(3, 10), day(3, 10), std::nullopt},
        {"Nothing", day(3, 10), day(3, 10), std::nullopt},
        // Ends after the last day: outside, yet the only item of that title.
        {"Late", day(3, 10), day(3, 10), 5},
        {"Late", day(3, 10), day(3, 11), 5},
        // Never inside without an end, still the fallback.
        {"No end", day(3, 10), day(3, 10), 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(c.title, c.from, c.to), c.id) << c.title << " " << c.from.toString().toStdString();
    }
    EXPECT_EQ(velmora::Log::recentMessages().size(), 0u);
}

TEST_F(CalendarTest, EachBoundMovesByTheItemsZoneAgainstTheUsers) {
    // Midnight four hours west of GMT is 18:00 the evening before in the
    // user's zone: both bounds of the window move six hours earlier.
    makeDatabase(AppleCalendarDB::location(), databaseFixture("calendar.sql") + "INSERT INTO CalendarItem (ROWID, summary, start_date, start_tz, end_date, end_tz) VALUES " +
                                                  "(1, 'West', " + at(3, 9, 18, 30) + ", 'UTC-04:00', " + at(3, 9, 19) + ", 'UTC-04:00')," +
                                                  "(2, 'Floating', " + at(3, 9, 18, 30) + ", '_float', " + at(3, 9, 19) + ", '_float')," +
                                                  "(3, 'West late', " + at(3, 10, 17) + ", 'UTC-04:00', " + at(3, 10, 20) + ", 'UTC-04:00')," +
                                                  "(4, 'Same late', " + at(3, 10, 17) + ", NULL, " + at(3, 10, 20) + ", NULL)," +
                                                  // Later items of the same titles, chosen only when none lies within the days.
                                                  "(5, 'Floating', " + at(4, 1, 9) + ", NULL, " + at(4, 1, 10) + ", NULL)," +
                                                  "(6, 'West late', " + at(4, 1, 9) + ", NULL, " + at(4, 1, 10) + ", NULL);");
    EXPECT_EQ(find("West", day(3, 10), day(3, 10)), 1);
    EXPECT_EQ(find("Floating", day(3, 10), day(3, 10)), 5);
    EXPECT_EQ(find("West late", day(3, 10), day(3, 10)), 6);
    EXPECT_EQ(find("West late", day(3, 10), day(3, 11)), 3);
    EXPECT_EQ(find("Same late", day(3, 10), day(3, 10)), 4);
}

TEST_F(CalendarTest, AttendeesWithTheirNames) {
    makeDatabase(AppleCalendarDB::location(), databaseFixture("calendar.sql") + R"(
        INSERT INTO CalendarItem (ROWID, summary) VALUES (1, 'Review'), (2, 'Alone');
        INSERT INTO Participant (owner_id, email) VALUES (1, 'ann@example.com'), (1, 'bob@example.com'), (1, 'cy@example.com'),
                                                         (1, NULL);
        INSERT INTO Identity (display_name, address) VALUES ('ann@example.com', 'mailto:ann@example.com'),
            ('Ann Lee', 'mailto:ann@example.com'), ('bob@example.com', 'mailto:bob@example.com'), ('Someone', 'bob@example.com');
    )");
    EXPECT_EQ(attendees(1), (std::vector<std::string>{R"({"emails":["ann@example.com"],"name":"Ann Lee"})",
                                                      R"({"emails":["bob@example.com"],"name":"bob@example.com"})",
                                                      R"({"emails":["cy@example.com"]})"}));
    EXPECT_EQ(attendees(2), std::vector<std::string>{});
}

TEST_F(CalendarTest, TheOlderStoreAndItsLayout) {
    velmora::platform::sim::SimulatedUserLibrary::current()->setSystemVersion({12, 6, 0});
    EXPECT_EQ(AppleCalendarDB::location(), home / "Library/Calendars/Calendar Cache");
    makeDatabase(AppleCalendarDB::location(), databaseFixture("calendar-cache.sql") +
                                                  "INSERT INTO ZCALENDARITEM (Z_PK, ZTITLE, ZSTARTDATE, ZTIMEZONE, ZENDDATE, ZENDTIMEZONE) VALUES "
                                                  "(7, 'Standup', " + at(3, 10, 9) + ", 'UTC+02:00', " + at(3, 10, 9, 15) + ", 'UTC+02:00');");
    EXPECT_EQ(find("Standup", day(3, 10), day(3, 10)), 7);
    // That store has no participants: the failure is logged and no one attends.
    EXPECT_EQ(attendees(7), std::vector<std::string>{});
    EXPECT_EQ(timesLogged("exception: no such table: Participant (code 1)"), 1);
}

TEST_F(CalendarTest, WithoutTheStoreOneErrorAndNothingForTheRestOfTheRun) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(find("Standup", day(3, 10), day(3, 10)), std::nullopt);
        EXPECT_EQ(AppleCalendarDB::getAttendeesForEvent(1), std::nullopt);
    }
    const auto recent = velmora::Log::recentMessages();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_TRUE(recent[0].starts_with("<failConnectAppleCalendarDB:22.6.0> Could not connect to the apple calendar DB: fileDoesNotExist("));
    EXPECT_FALSE(std::filesystem::exists(AppleCalendarDB::location()));

    makeDatabase(AppleCalendarDB::location(), databaseFixture("calendar.sql") + "INSERT INTO CalendarItem (ROWID, summary) VALUES (1, 'Review');");
    EXPECT_EQ(AppleCalendarDB::getAttendeesForEvent(1), std::nullopt);
    EXPECT_EQ(velmora::Log::recentMessages().size(), 1u);
    test::forgetSharedDatabases();
    EXPECT_EQ(AppleCalendarDB::getAttendeesForEvent(1), std::vector<velmora::JSON>{});
}
