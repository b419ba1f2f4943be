#pragma once
// The backend's record of one item of the user's memory. Decodes completely
// or not at all; identity by `id`, equality over every field.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <QUrl>

#include "VelmoraKit/core/JSONCoding.h"

namespace velmora {

struct VelmoraItem {
    enum class Type { file, web, abstract, web_history, transcription };

    VelmoraItem(std::string id, Type type, std::string title, QUrl deepLink, std::optional<QUrl> favicon,
                std::string bundleIdentifier, std::optional<QUrl> screenshot, std::optional<std::string> screenshotBlobId,
                std::optional<std::string> thumbBlobId, std::optional<std::string> iconBlobId,
                std::optional<std::string> content);

    std::string id;
    Type type;
    std::string title;
    QUrl deepLink;
    std::optional<QUrl> favicon;
    std::string bundleIdentifier;
    std::optional<QUrl> screenshot;
    std::optional<std::string> screenshotBlobId;
    std::optional<std::string> thumbBlobId;
    std::optional<std::string> iconBlobId;
    std::optional<std::string> content;

    static std::expected<VelmoraItem, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
    friend bool operator==(const VelmoraItem& a, const VelmoraItem& b);
};

std::string_view rawValue(VelmoraItem::Type type);
template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<VelmoraItem::Type> fromRaw<VelmoraItem::Type>(std::string_view raw);

} // namespace velmora
