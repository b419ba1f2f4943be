#include "VelmoraKit/core/CollectionHelpers.h"

namespace velmora {

std::string toJSONString(const QVariantMap& map) {
    const std::optional<JSON> json = JSON::fromRawValue(QVariant(map));
    if (!json) return {};
    return json->rawString(WritingOptions{.prettyPrinted = true}).value_or(std::string());
}

QVariantMap fromJSONString(std::string_view text) {
    const JSON json = JSON::parse(text);
    return json.dictionaryObject().value_or(QVariantMap());
}

JSON toJSON(std::string_view text) { return JSON::parse(text); }

std::string fromJSON(const JSON& json) {
    return json.rawString(WritingOptions{.prettyPrinted = true}).value_or(std::string());
}

} // namespace velmora
