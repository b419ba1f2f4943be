#include "VelmoraKit/accounts/UserSessionPropertyListCoder.h"

namespace velmora {

QByteArray UserSessionPropertyListCoder::encode(const UserSession& session) const {
    return encodeBinaryPropertyList(session.toRecord());
}

std::expected<UserSession, DecodingError> UserSessionPropertyListCoder::decode(const QByteArray& bytes) const {
    auto record = decodeBinaryPropertyList(bytes);
    if (!record) return std::unexpected(DecodingError::dataCorrupted());
    return UserSession::fromRecord(*record);
}

} // namespace velmora
