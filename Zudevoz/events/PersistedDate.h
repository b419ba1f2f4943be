#pragma once
// Dates inside records written to queue files and uploads: the persistence
// coder's text form (long date, full time, UTC, fixed POSIX locale, whole
// seconds), so a record read back keeps whole seconds only.
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

#include "VelmoraKit/core/JSON.h"

namespace zudevoz {

std::string persistedDateText(const QDateTime& date);
std::optional<QDateTime> persistedDate(std::string_view text);

inline velmora::JSON encodeDate(const QDateTime& date) { return velmora::JSON(persistedDateText(date)); }
inline std::optional<QDateTime> decodeDate(const velmora::JSON& json) {
    auto s = json.string();
    return s ? persistedDate(*s) : std::nullopt;
}

} // namespace zudevoz
