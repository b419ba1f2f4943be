#pragma once
// Reading dates by ICU-style patterns ("yyyy-MM-dd'T'HH:mm:ss.SSSZ") with the
// POSIX locale and the Gregorian calendar, so that machine-written dates read
// the same whatever the user's locale or calendar.
#include <optional>
#include <string_view>

#include <QDateTime>
#include <QTimeZone>

namespace velmora::datepattern {

// The instant `text` names under `pattern`, or absent when the text does not
// fit the whole pattern or the pattern has a field this reader does not know.
// Fractions (S) take exactly their width; other numbers take their width
// when they abut another number field, else one or more digits.
// Supported letters: y M L d H k h K m s S a E c Z X x z, quoted literals.
// A zone in the text decides the instant; without one the fields are read in
// `zone`. Zones read as "Z", "GMT"/"UTC" with an optional offset, or an
// offset +HH, +HHMM or +HH:MM.
std::optional<QDateTime> parse(std::string_view text, std::string_view pattern, const QTimeZone& zone);

} // namespace velmora::datepattern
