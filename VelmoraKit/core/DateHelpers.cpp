#include "VelmoraKit/core/DateHelpers.h"

#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>

#include <fmt/format.h>

#include "VelmoraKit/core/DatePattern.h"
#include "VelmoraKit/core/StringFormat.h"

namespace velmora {
namespace {

struct Elapsed {
    int sign = 1;  // -1 when the date lies after now
    std::int64_t years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
};

// Calendar components of the interval from `from` to `to` in `zone`: whole
// years, then months, then days, then the clock time left over. Days follow
// the zone's calendar, so a day across a daylight-saving change is 23 or 25
// hours long.
Elapsed elapsedBetween(const QDateTime& from, const QDateTime& to, const QTimeZone& zone, bool withYearsAndMonths) {
    Elapsed e;
    QDateTime a = from.toTimeZone(zone);
    QDateTime b = to.toTimeZone(zone);
    if (b < a) {
        std::swap(a, b);
        e.sign = -1;
    }
    QDateTime cursor = a;
    if (withYearsAndMonths) {
        e.years = b.date().year() - a.date().year();
        while (e.years > 0 && a.addYears(static_cast<int>(e.years)) > b) --e.years;
        cursor = a.addYears(static_cast<int>(e.years));
        e.months = (b.date().year() - cursor.date().year()) * 12 + b.date().month() - cursor.date().month();
        while (e.months > 0 && cursor.addMonths(static_cast<int>(e.months)) > b) --e.months;
        cursor = cursor.addMonths(static_cast<int>(e.months));
    }
    e.days = cursor.date().daysTo(b.date());
    while (e.days > 0 && cursor.addDays(e.days) > b) --e.days;
    cursor = cursor.addDays(e.days);
    std::int64_t rest = cursor.secsTo(b);
    e.hours = rest / 3600;
    e.minutes = rest % 3600 / 60;
    e.seconds = rest % 60;
    return e;
}

} // namespace

std::string iso8601(const QDateTime& date, const QTimeZone& zone) {
    const QDateTime local = date.toTimeZone(zone);
    const QDate d = local.date();
    const QTime t = local.time();
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", d.year(), d.month(), d.day(), t.hour(),
                                   t.minute(), t.second());
    const int offset = local.offsetFromUtc();
    if (offset == 0) return text + "Z";
    const int magnitude = std::abs(offset);
    return text + fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
}

std::optional<QDateTime> readISO8601(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss followed by Z or +hh:mm / -hh:mm
    if (text.size() != 20 && text.size() != 25) return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    auto is = [&](std::size_t at, char c) { return text[at] == c; };
    if (!is(4, '-') || !is(7, '-') || !is(10, 'T') || !is(13, ':') || !is(16, ':')) return std::nullopt;
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    int offset = 0;
    if (text.size() == 20) {
        if (!is(19, 'Z')) return std::nullopt;
    } else {
        if (!is(19, '+') && !is(19, '-')) return std::nullopt;
        if (!is(22, ':')) return std::nullopt;
        const auto hours = digits(20, 2), minutes = digits(23, 2);
        if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
        offset = (*hours * 3600 + *minutes * 60) * (is(19, '-') ? -1 : 1);
    }
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

std::optional<QDateTime> createDate(std::string_view serverTimestamp) {
    // The pattern demands a zone in the text, so the fallback zone is never
    // consulted: skip looking up the system's on every call.
    static const QTimeZone unused = QTimeZone::utc();
    return datepattern::parse(serverTimestamp, "yyyy-MM-dd'T'HH:mm:ss.SSSZ", unused);
}

std::optional<std::string> timestampString(const QDateTime& date, const QDateTime& now, const QTimeZone& zone) {
    if (!date.isValid() || !now.isValid()) return std::nullopt;
    const Elapsed e = elapsedBetween(date, now, zone, true);
    struct Unit { std::int64_t value; const char* one; const char* many; };
    const Unit units[] = {
        {e.years, "year", "years"},   {e.months, "month", "months"},     {e.days, "day", "days"},
        {e.hours, "hour", "hours"},   {e.minutes, "minute", "minutes"}, {e.seconds, "second", "seconds"},
    };
    std::string amount = "0 seconds";
    for (const auto& unit : units) {
        if (unit.value != 0) {
            amount = fmt::format("{}{} {}", e.sign < 0 ? "-" : "", unit.value, unit.value == 1 ? unit.one : unit.many);
            break;
        }
    }
    const QString format = QCoreApplication::translate("Date", "%@ ago");
    return stringFormat(format.toStdString(), amount);
}

std::string formatToLocalTimeString(const QDateTime& date, const QLocale& locale, const QTimeZone& zone) {
    return locale.toString(date.toTimeZone(zone), QStringLiteral("MMM d, h:mm AP")).toStdString();
}

std::string elapsedTimeSinceCreated(const QDateTime& date, const QDateTime& now, const QTimeZone& zone) {
    const Elapsed e = elapsedBetween(date, now, zone, false);
    const std::int64_t day = e.sign * e.days;
    const std::int64_t hour = e.sign * e.hours;
    const std::int64_t minute = e.sign * e.minutes;
    if (day == 1) return "Yesterday";
    if (day >= 2) return fmt::format("{} days ago", day);
    if (hour >= 1) return fmt::format("{}h ago", hour);
    if (minute <= 0) return "Just now";
    return fmt::format("{}m ago", minute);
}

QDateTime convertToTimeZone(const QDateTime& date, const QTimeZone& initTimeZone, const QTimeZone& timeZone) {
    const int shift = timeZone.offsetFromUtc(date) - initTimeZone.offsetFromUtc(date);
    return date.addSecs(shift);
}

std::optional<QDateTime> removeTimeStamp(const QDateTime& date, const QTimeZone& zone) {
    if (!date.isValid()) return std::nullopt;
    const QDateTime start(date.toTimeZone(zone).date(), QTime(0, 0), zone);
    if (!start.isValid()) return std::nullopt;
    return start;
}

QDateTime yesterday(const QDateTime& now, const QTimeZone& zone) { return dayBefore(now, zone); }

QDateTime dayBefore(const QDateTime& date, const QTimeZone& zone) { return date.toTimeZone(zone).addDays(-1); }

bool isAllDayEvent(const QDateTime& start, const QDateTime& relatedTo) {
    auto atMidnight = [](const QDateTime& d) {
        const QTime t = d.toUTC().time();
        return t.hour() == 0 && t.minute() == 0 && t.second() == 0;
    };
    return atMidnight(start) || atMidnight(relatedTo);
}

} // namespace velmora
