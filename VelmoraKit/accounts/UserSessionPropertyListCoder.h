#pragma once
// The stored form of the session: a `UserSession` as a binary property list.
#include <expected>

#include <QByteArray>

#include "VelmoraKit/accounts/Session.h"

namespace velmora {

class UserSessionPropertyListCoder {
public:
    QByteArray encode(const UserSession& session) const;
    // Fails for bytes that are no property list and for a list that is no UserSession.
    std::expected<UserSession, DecodingError> decode(const QByteArray& bytes) const;
};

} // namespace velmora
