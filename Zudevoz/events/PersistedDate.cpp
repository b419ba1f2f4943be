#include "Zudevoz/events/PersistedDate.h"

#include "VelmoraKit/system/Persister.h"

namespace zudevoz {

std::string persistedDateText(const QDateTime& date) { return velmora::Persister::dateFormatter().string(date); }

std::optional<QDateTime> persistedDate(std::string_view text) { return velmora::Persister::dateFormatter().date(text); }

} // namespace zudevoz
