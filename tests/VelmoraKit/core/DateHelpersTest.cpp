#include "VelmoraKit/core/DateHelpers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include "VelmoraKit/core/StringHelpers.h"

using namespace velmora;

namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

const QTimeZone& losAngeles() {
    static const QTimeZone zone("America/Los_Angeles");
    return zone;
}

// Restores the default locale when a test changes it.
class DefaultLocaleGuard {
public:
    DefaultLocaleGuard() : saved_(QLocale()) {}
    ~DefaultLocaleGuard() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

} // namespace

TEST(DateHelpers, Iso8601ShowsTheZoneOffsetOrZ) {
    const QDateTime instant = utc(2024, 3, 1, 22, 5, 9, 750);
    struct Row { QTimeZone zone; const char* expected; };
    const Row rows[] = {
        {QTimeZone(-8 * 3600), "2024-03-01T14:05:09-08:00"},
        {QTimeZone::utc(), "2024-03-01T22:05:09Z"},
        {QTimeZone(0), "2024-03-01T22:05:09Z"},
        {QTimeZone(5 * 3600 + 1800), "2024-03-02T03:35:09+05:30"},
        {losAngeles(), "2024-03-01T14:05:09-08:00"},
    };
    for (const auto& row : rows) EXPECT_EQ(iso8601(instant, row.zone), row.expected) << row.expected;
    // Summer time shows the summer offset.
    EXPECT_EQ(iso8601(utc(2024, 7, 1, 12), losAngeles()), "2024-07-01T05:00:00-07:00");
}

TEST(DateHelpers, CreateReadsServerTimestamps) {
    struct Row { const char* text; std::optional<QDateTime> expected; };
    const Row rows[] = {
        {"2024-03-01T14:05:09.123+0000", utc(2024, 3, 1, 14, 5, 9, 123)},
        {"2024-03-01T14:05:09.123-0800", utc(2024, 3, 1, 22, 5, 9, 123)},
        {"2024-03-01T14:05:09.123+05:30", utc(2024, 3, 1, 8, 35, 9, 123)},
        {"2024-03-01T14:05:09.000Z", utc(2024, 3, 1, 14, 5, 9)},
        {"2024-03-01T23:30:00.000-0100", utc(2024, 3, 2, 0, 30)},
        {"2024-03-01T10:00:00.000+1400", utc(2024, 2, 29, 20)},
        {"2024-03-01T10:00:00.000-14:00", utc(2024, 3, 2, 0)},
        {"2024-03-01T10:00:00.000+1401", std::nullopt},  // beyond any zone
        {"2024-03-01T10:00:00.000-1500", std::nullopt},
        {"12024-03-01T10:00:00.000+0100", utc(12024, 3, 1, 9)},
        {"2024-03-01T14:05:09+0000", std::nullopt},     // no milliseconds
        {"2024-03-01T14:05:09.12+0000", std::nullopt},  // two digits
        {"2024-03-01T14:05:09.123", std::nullopt},      // no zone
        {"2024-03-01 14:05:09.123+0000", std::nullopt},
        {"2024-02-30T14:05:09.123+0000", std::nullopt},
        {"2024-03-01T24:05:09.123+0000", std::nullopt},
        {"2024-03-01T14:05:09.123+0000 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        auto parsed = createDate(row.text);
        EXPECT_EQ(parsed.has_value(), row.expected.has_value()) << row.text;
        if (parsed && row.expected) {
            EXPECT_EQ(*parsed, *row.expected) << row.text;
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << row.text;
        }
    }
}

TEST(DateHelpers, ReadingWithOnePatternThenAnotherKeepsEachPattern) {
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(createDate("2024-03-01T14:05:09.123+0000"), utc(2024, 3, 1, 14, 5, 9, 123));
        EXPECT_EQ(toDate("Mar 1, 2024", "MMM d, yyyy", QTimeZone::utc()), utc(2024, 3, 1));
        EXPECT_EQ(toDate("2024-03-01T14:05:09.123+0000", "MMM d, yyyy", QTimeZone::utc()), std::nullopt);
        EXPECT_EQ(createDate("Mar 1, 2024"), std::nullopt);
    }
}

TEST(DateHelpers, MachineFormatsIgnoreTheUserLocale) {
    DefaultLocaleGuard guard;
    for (auto locale : {QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Thai, QLocale::Thailand),
                        QLocale(QLocale::Persian, QLocale::Iran), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_EQ(createDate("2024-03-01T14:05:09.123+0000"), utc(2024, 3, 1, 14, 5, 9, 123));
        EXPECT_EQ(iso8601(utc(2024, 3, 1, 14, 5, 9), QTimeZone::utc()), "2024-03-01T14:05:09Z");
        EXPECT_EQ(toDate("Mar 1, 2024", "MMM d, yyyy", QTimeZone::utc()), utc(2024, 3, 1));
    }
}

TEST(DateHelpers, LocalTimeStringFollowsTheLocale) {
    const QDateTime instant = utc(2024, 3, 1, 22, 5);
    EXPECT_EQ(formatToLocalTimeString(instant, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone(-8 * 3600)),
              "Mar 1, 2:05 PM");
    EXPECT_EQ(formatToLocalTimeString(instant, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()),
              "Mar 1, 10:05 PM");
}

TEST(DateHelpers, ElapsedTimeSinceCreatedLabels) {
    const QDateTime now = utc(2024, 3, 10, 12);
    struct Row { qint64 secondsAgo; const char* label; };
    const Row rows[] = {
        {0, "Just now"},          {30, "Just now"},         {60, "1m ago"},
        {12 * 60, "12m ago"},     {59 * 60, "59m ago"},     {60 * 60, "1h ago"},
        {90 * 60, "1h ago"},      {5 * 3600, "5h ago"},     {23 * 3600 + 59 * 60, "23h ago"},
        {24 * 3600, "Yesterday"}, {26 * 3600, "Yesterday"}, {47 * 3600, "Yesterday"},
        {49 * 3600, "2 days ago"}, {400 * 86400, "400 days ago"},
        {-3600, "Just now"},      {-3 * 86400, "Just now"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(elapsedTimeSinceCreated(now.addSecs(-row.secondsAgo), now, QTimeZone::utc()), row.label)
            << row.secondsAgo;
    }
}

TEST(DateHelpers, TimestampStringShowsTheLargestUnit) {
    const QDateTime now = utc(2024, 5, 15, 12);
    struct Row { QDateTime date; const char* text; };
    const Row rows[] = {
        {now, "0 seconds ago"},
        {now.addSecs(-1), "1 second ago"},
        {now.addSecs(-59), "59 seconds ago"},
        {now.addSecs(-61), "1 minute ago"},
        {now.addSecs(-3 * 3600 - 1200), "3 hours ago"},
        {now.addDays(-1), "1 day ago"},
        {now.addDays(-20), "20 days ago"},
        {now.addMonths(-2).addDays(-3), "2 months ago"},
        {now.addYears(-1), "1 year ago"},
        {now.addYears(-3).addMonths(-11), "3 years ago"},
        {now.addSecs(3 * 3600), "-3 hours ago"},
    };
    for (const auto& row : rows) EXPECT_EQ(timestampString(row.date, now, QTimeZone::utc()), row.text) << row.text;
}

TEST(DateHelpers, DayArithmeticFollowsTheZoneCalendar) {
    // 23:59 on a day gives 00:00 of that same day in the zone.
    const QDateTime lateEvening(QDate(2024, 3, 1), QTime(23, 59), losAngeles());
    auto start = removeTimeStamp(lateEvening, losAngeles());
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, QDateTime(QDate(2024, 3, 1), QTime(0, 0), losAngeles()));
    EXPECT_EQ(removeTimeStamp(lateEvening, QTimeZone::utc()), utc(2024, 3, 2));

    // A calendar day across the spring change is 23 hours long.
    const QDateTime afterChange(QDate(2024, 3, 10), QTime(12, 0), losAngeles());
    const QDateTime before = dayBefore(afterChange, losAngeles());
    EXPECT_EQ(before, QDateTime(QDate(2024, 3, 9), QTime(12, 0), losAngeles()));
    EXPECT_EQ(before.secsTo(afterChange), 23 * 3600);
    EXPECT_EQ(yesterday(afterChange, losAngeles()), before);
    EXPECT_EQ(dayBefore(utc(2024, 3, 1, 5)), utc(2024, 2, 29, 5));
}

TEST(DateHelpers, ConvertToTimeZoneShiftsByTheOffsetDifference) {
    const QDateTime date = utc(2024, 3, 1, 14);
    EXPECT_EQ(convertToTimeZone(date, QTimeZone(-8 * 3600), QTimeZone::utc()), utc(2024, 3, 1, 22));
    EXPECT_EQ(convertToTimeZone(date, QTimeZone::utc(), QTimeZone(-8 * 3600)), utc(2024, 3, 1, 6));
    // Offsets are those in force at the date.
    EXPECT_EQ(convertToTimeZone(utc(2024, 7, 1), losAngeles(), QTimeZone::utc()), utc(2024, 7, 1, 7));
}

TEST(DateHelpers, AllDayWhenEitherEndIsAtMidnightUTC) {
    struct Row { QDateTime start; QDateTime end; bool allDay; };
    const Row rows[] = {
        {utc(2024, 3, 1), utc(2024, 3, 1, 9, 30), true},
        {utc(2024, 3, 1, 9), utc(2024, 3, 2), true},
        {utc(2024, 3, 1, 9), utc(2024, 3, 1, 17), false},
        {utc(2024, 3, 1, 0, 0, 0, 500), utc(2024, 3, 1, 17), true},  // fractions ignored
        {utc(2024, 3, 1, 0, 0, 1), utc(2024, 3, 1, 17), false},
        // Midnight 8 hours behind GMT is 08:00 UTC.
        {QDateTime(QDate(2024, 3, 1), QTime(0, 0), QTimeZone(-8 * 3600)), utc(2024, 3, 1, 17), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(isAllDayEvent(row.start, row.end), row.allDay) << row.start.toString(Qt::ISODateWithMs).toStdString();
    }
}
