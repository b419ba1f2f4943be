#include "Velmora/app/AskVelmoraThreadReference.h"

namespace velmora::app {

std::expected<AskVelmoraThreadReference, DecodingError> AskVelmoraThreadReference::decode(const JSON& object) {
    using namespace decoding;
    AskVelmoraThreadReference r;
    auto id = string(object, "id");
    if (!id) return std::unexpected(id.error());
    auto name = string(object, "name");
    if (!name) return std::unexpected(name.error());
    auto application = string(object, "application");
    if (!application) return std::unexpected(application.error());
    auto type = string(object, "type");
    if (!type) return std::unexpected(type.error());
    auto kind = MemoryItem::kindFromRaw(*type);
    if (!kind) return std::unexpected(DecodingError::dataCorrupted("type", "Cannot initialize Kind from invalid String value " + *type));
    r.id = std::move(*id);
    r.name = std::move(*name);
    r.application = std::move(*application);
    r.type = *kind;
    // A reference never fails for its link: a file URL of an empty path opens nothing.
    auto link = optionalString(object, "deepLink");
    auto parsed = link ? urlFromText(*link) : std::nullopt;
    r.deepLink = parsed ? *parsed : QUrl(QStringLiteral("file:"));
    return r;
}

} // namespace velmora::app
