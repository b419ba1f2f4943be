#include "VelmoraKit/domain/VelmoraItem.h"

#include <array>

#include "VelmoraKit/domain/RecordCoding.h"

namespace velmora {

using records::optionalUrlField;
using records::sameUrl;
using records::urlField;
using records::urlJSON;

namespace {
constexpr std::array<std::string_view, 5> typeNames{"file", "web", "abstract", "web_history", "transcription"};
}

std::string_view rawValue(VelmoraItem::Type type) { return typeNames[static_cast<std::size_t>(type)]; }

template <> std::optional<VelmoraItem::Type> fromRaw<VelmoraItem::Type>(std::string_view raw) {
    for (std::size_t i = 0; i < typeNames.size(); ++i) {
        if (typeNames[i] == raw) return static_cast<VelmoraItem::Type>(i);
    }
    return std::nullopt;
}

VelmoraItem::VelmoraItem(std::string id, Type type, std::string title, QUrl deepLink, std::optional<QUrl> favicon,
                         std::string bundleIdentifier, std::optional<QUrl> screenshot,
                         std::optional<std::string> screenshotBlobId, std::optional<std::string> thumbBlobId,
                         std::optional<std::string> iconBlobId, std::optional<std::string> content)
    : id(std::move(id)), type(type), title(std::move(title)), deepLink(std::move(deepLink)), favicon(std::move(favicon)),
      bundleIdentifier(std::move(bundleIdentifier)), screenshot(std::move(screenshot)),
      screenshotBlobId(std::move(screenshotBlobId)), thumbBlobId(std::move(thumbBlobId)),
      iconBlobId(std::move(iconBlobId)), content(std::move(content)) {}

std::expected<VelmoraItem, JSONError> VelmoraItem::fromJSON(const JSON& json) {
    JSONReader r(json);
    auto id = r.field<std::string>("id");
    const auto typeText = r.field<std::string>("type");
    const auto type = fromRaw<Type>(typeText);
    if (r.ok() && !type) r.fail(JSONError::wrongType);
    auto title = r.field<std::string>("title");
    auto deepLink = urlField(r, "deepLink");
    auto favicon = optionalUrlField(r, "favicon");
    auto bundleIdentifier = r.field<std::string>("bundleIdentifier");
    auto screenshot = optionalUrlField(r, "screenshot");
    auto screenshotBlobId = r.optionalField<std::string>("screenshotBlobId");
    auto thumbBlobId = r.optionalField<std::string>("thumbBlobId");
    auto iconBlobId = r.optionalField<std::string>("iconBlobId");
    auto content = r.optionalField<std::string>("content");
    if (!r.ok()) return std::unexpected(*r.error());
    return VelmoraItem(std::move(id), *type, std::move(title), std::move(deepLink), std::move(favicon),
                       std::move(bundleIdentifier), std::move(screenshot), std::move(screenshotBlobId),
                       std::move(thumbBlobId), std::move(iconBlobId), std::move(content));
}

JSON VelmoraItem::toJSON() const {
    JSON json = JSON::makeDictionary({{"id", id}, {"type", rawValue(type)}, {"title", title}, {"deepLink", urlJSON(deepLink)}});
    if (favicon) json.set({"favicon"}, urlJSON(*favicon));
    json.set({"bundleIdentifier"}, JSON(bundleIdentifier));
    if (screenshot) json.set({"screenshot"}, urlJSON(*screenshot));
    setIfPresent(json, "screenshotBlobId", screenshotBlobId);
    setIfPresent(json, "thumbBlobId", thumbBlobId);
    setIfPresent(json, "iconBlobId", iconBlobId);
    setIfPresent(json, "content", content);
    return json;
}

bool operator==(const VelmoraItem& a, const VelmoraItem& b) {
    return a.id == b.id && a.type == b.type && a.title == b.title && sameUrl(a.deepLink, b.deepLink) &&
           sameUrl(a.favicon, b.favicon) && a.bundleIdentifier == b.bundleIdentifier &&
           sameUrl(a.screenshot, b.screenshot) && a.screenshotBlobId == b.screenshotBlobId &&
           a.thumbBlobId == b.thumbBlobId && a.iconBlobId == b.iconBlobId && a.content == b.content;
}

} // namespace velmora
