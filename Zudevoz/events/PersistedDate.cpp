#include "Zudevoz/events/PersistedDate.h"

#include <QLocale>
#include <QTimeZone>

namespace zudevoz {

namespace {
const QString kFormat = QStringLiteral("MMMM d, yyyy 'at' h:mm:ss AP 'Coordinated Universal Time'");
}

std::string persistedDateText(const QDateTime& date) {
    return QLocale::c().toString(date.toUTC(), kFormat).toStdString();
}

std::optional<QDateTime> persistedDate(std::string_view text) {
    QDateTime d = QLocale::c().toDateTime(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), kFormat);
    if (!d.isValid()) return std::nullopt;
    d.setTimeZone(QTimeZone::utc());
    return d;
}

} // namespace zudevoz
