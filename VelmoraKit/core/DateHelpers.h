#pragma once
// Operations on points in time: the backend's timestamps, RFC 3339 texts,
// short human-readable ages and day arithmetic. Machine formats are read and
// written with the POSIX locale and the Gregorian calendar whatever the user's
// settings; only the labels meant for people follow the user's locale.
//
// "The current time zone" is a parameter defaulting to the system's, and
// "now" one defaulting to the clock, so that results can be pinned down.
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace velmora {

// RFC 3339 internet date-time in `zone`, without fractional seconds:
// 2024-03-01T14:05:09-08:00, or ...Z when the zone's offset is zero.
std::string iso8601(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());

// Reads an RFC 3339 internet date-time with whole seconds and a zone:
// 2024-05-01T10:00:00Z or 2024-05-01T12:00:00+02:00. Fractional seconds, a
// missing time or zone, or a space for the "T" do not read.
std::optional<QDateTime> readISO8601(std::string_view text);

// Reads a backend timestamp "yyyy-MM-dd'T'HH:mm:ss.SSSZ" (three digits of
// milliseconds and a zone such as +0000, +00:00 or Z). Absent when the text
// does not fit.
std::optional<QDateTime> createDate(std::string_view serverTimestamp);

// The age of `date` at `now` in its largest non-zero unit, spelled out:
// "3 hours ago", "1 day ago", "2 months ago" (years, months, days, hours,
// minutes, seconds; no weeks). The "%@ ago" format goes through the
// application's translations.
std::optional<std::string> timestampString(const QDateTime& date,
                                           const QDateTime& now = QDateTime::currentDateTimeUtc(),
                                           const QTimeZone& zone = QTimeZone::systemTimeZone());

// "MMM d, h:mm a" in `locale` and `zone`, e.g. "Mar 1, 2:05 PM".
std::string formatToLocalTimeString(const QDateTime& date, const QLocale& locale = QLocale(),
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());

// Short age: "Yesterday" (one whole day up to two), "3 days ago", "5h ago",
// "12m ago", or "Just now" (under a minute, or in the future).
std::string elapsedTimeSinceCreated(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());

// `date` moved by (offset of `timeZone` - offset of `initTimeZone`), both
// taken at `date`: read in initTimeZone, it shows timeZone's wall clock.
QDateTime convertToTimeZone(const QDateTime& date, const QTimeZone& initTimeZone, const QTimeZone& timeZone);

// 00:00:00 of the date's day in `zone`; absent when that day has no such time.
std::optional<QDateTime> removeTimeStamp(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());

// `now` minus one calendar day in `zone`.
QDateTime yesterday(const QDateTime& now = QDateTime::currentDateTimeUtc(),
                    const QTimeZone& zone = QTimeZone::systemTimeZone());

// `date` minus one calendar day in `zone`.
QDateTime dayBefore(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());

// True when the start, or else the related (end) date, lies exactly on a
// midnight in UTC (fractions of a second ignored).
bool isAllDayEvent(const QDateTime& start, const QDateTime& relatedTo);

} // namespace velmora
