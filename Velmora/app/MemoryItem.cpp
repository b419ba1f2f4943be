#include "Velmora/app/MemoryItem.h"

#include <array>

#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/ui/ImageHelpers.h"
#include "Zudevoz/capture/LinkText.h"

namespace velmora::app {
namespace {

constexpr std::array<std::string_view, 5> kKindNames{"transcription", "abstract", "file", "web_history", "web"};

} // namespace

std::string_view MemoryItem::rawValue(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<MemoryItem::Kind> MemoryItem::kindFromRaw(std::string_view text) {
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (kKindNames[i] == text) return static_cast<Kind>(i);
    }
    return std::nullopt;
}

std::string_view MemoryItem::colorName(Kind kind) {
    switch (kind) {
    case Kind::transcription: return "frost";
    case Kind::abstract: return "peach";
    case Kind::file: return "woodsmoke";
    case Kind::web_history:
    case Kind::web: return "arctic";
    }
    return "arctic";
}

MemoryItem::MemoryItem(Fields f)
    : id(std::move(f.id)), title(std::move(f.title)), bundleIdentifier(std::move(f.bundleIdentifier)), kind(f.kind),
      deepLink(std::move(f.deepLink)), createdAt(std::move(f.createdAt)), content(std::move(f.content)),
      screenshotBlobId(std::move(f.screenshotBlobId)), thumbnailBlobId(std::move(f.thumbnailBlobId)),
      iconBlobId(std::move(f.iconBlobId)), favicon(std::move(f.favicon)) {}

std::expected<std::shared_ptr<MemoryItem>, DecodingError> MemoryItem::decode(const JSON& object) {
    auto fields = decodeFields(object);
    if (!fields) return std::unexpected(fields.error());
    return std::make_shared<MemoryItem>(std::move(*fields));
}

std::expected<MemoryItem::Fields, DecodingError> MemoryItem::decodeFields(const JSON& object) {
    using namespace decoding;
    Fields f;
    auto id = string(object, "id");
    if (!id) return std::unexpected(id.error());
    auto title = string(object, "title");
    if (!title) return std::unexpected(title.error());
    auto bundle = string(object, "bundle_identifier");
    if (!bundle) return std::unexpected(bundle.error());
    auto type = string(object, "type");
    if (!type) return std::unexpected(type.error());
    auto kind = kindFromRaw(*type);
    if (!kind) return std::unexpected(DecodingError::dataCorrupted("type", "Cannot initialize Kind from invalid String value " + *type));
    auto link = url(object, "deep_link");
    if (!link) return std::unexpected(link.error());
    auto created = string(object, "c_at");
    if (!created) return std::unexpected(created.error());
    auto date = readISO8601(*created);
    if (!date) return std::unexpected(DecodingError::typeMismatch("c_at", "createdAt timestamp is not in expected format"));
    auto content = string(object, "content");
    if (!content) return std::unexpected(content.error());

    f.id = std::move(*id);
    f.title = std::move(*title);
    f.bundleIdentifier = std::move(*bundle);
    f.kind = *kind;
    f.deepLink = std::move(*link);
    f.createdAt = *date;
    f.content = std::move(*content);
    f.screenshotBlobId = optionalString(object, "screenshot_blob_id");
    f.thumbnailBlobId = optionalString(object, "thumbnail_blob_id");
    f.iconBlobId = optionalString(object, "icon_blob_id");
    if (auto text = optionalString(object, "favicon")) f.favicon = urlFromText(*text);
    return f;
}

JSON MemoryItem::toJSON() const {
    auto optional = [](const std::optional<std::string>& value) { return value ? JSON(*value) : JSON(); };
    return JSON::makeDictionary({
        {"id", JSON(id)},
        {"title", JSON(title)},
        {"bundle_identifier", JSON(bundleIdentifier)},
        {"type", JSON(rawValue(kind))},
        {"deep_link", JSON(zudevoz::linkText(deepLink))},
        {"c_at", JSON(iso8601(createdAt))},
        {"content", JSON(content)},
        {"screenshot_blob_id", optional(screenshotBlobId)},
        {"thumbnail_blob_id", optional(thumbnailBlobId)},
        {"icon_blob_id", optional(iconBlobId)},
        {"favicon", favicon ? JSON(zudevoz::linkText(*favicon)) : JSON()},
    });
}

NSImage MemoryItem::icon() const { return appIcon(); }

NSImage MemoryItem::appIcon() const { return NSImage::getIconFor(bundleIdentifier).value_or(NSImage::defaultAppIcon()); }

QColor MemoryItem::color() const { return style::color(colorName(kind)); }

} // namespace velmora::app
