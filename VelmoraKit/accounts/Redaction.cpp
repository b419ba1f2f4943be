#include "VelmoraKit/accounts/Redaction.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace velmora {

std::string redacted(std::string_view personal) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(personal.data(), static_cast<qsizetype>(personal.size())), QCryptographicHash::Sha256);
    return "<redacted:" + digest.toHex().left(8).toStdString() + ">";
}

} // namespace velmora
