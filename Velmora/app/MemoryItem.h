#pragma once
// One result of a memory search: an item the capture engine stored on the
// backend (a meeting transcription, an abstract, a file, a browser-history
// entry or a web page), as the backend returns it. Shared between the lists
// that hold it and the views that show it; set by decoding and not changed.
//
//   auto item = MemoryItem::decode(hit["item"]["data"]);   // skip hits of no known kind first
//   if (item) title->setText(QString::fromStdString((*item)->title));
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QDateTime>
#include <QUrl>

#include "Velmora/app/AskDecoding.h"
#include "VelmoraKit/core/JSON.h"

namespace velmora {
class NSImage;
}

namespace velmora::app {

class MemoryItem {
public:
    enum class Kind { transcription, abstract, file, web_history, web };
    static std::string_view rawValue(Kind kind);
    // Exact raw values only.
    static std::optional<Kind> kindFromRaw(std::string_view text);
    // The colour asset of a kind: "frost", "peach", "woodsmoke", "arctic", "arctic".
    static std::string_view colorName(Kind kind);

    const std::string id;
    const std::string title; // may hold "<b>" and "<u>" runs
    const std::string bundleIdentifier;
    const Kind kind;
    const QUrl deepLink;
    const QDateTime createdAt;
    const std::string content;
    const std::optional<std::string> screenshotBlobId;
    const std::optional<std::string> thumbnailBlobId;
    const std::optional<std::string> iconBlobId;
    const std::optional<QUrl> favicon;

    struct Fields {
        std::string id, title, bundleIdentifier;
        Kind kind = Kind::file;
        QUrl deepLink;
        QDateTime createdAt;
        std::string content;
        std::optional<std::string> screenshotBlobId, thumbnailBlobId, iconBlobId;
        std::optional<QUrl> favicon;
    };
    explicit MemoryItem(Fields fields);
    virtual ~MemoryItem() = default;

    // Reads the item's object: "id", "title", "bundle_identifier", "type",
    // "deep_link", "c_at" (RFC 3339 with whole seconds), "content" required in
    // that order; the blob ids and "favicon" optional and never failing.
    static std::expected<std::shared_ptr<MemoryItem>, DecodingError> decode(const JSON& object);
    static std::expected<Fields, DecodingError> decodeFields(const JSON& object);
    // The same object back, the optional members written as null when absent.
    JSON toJSON() const;

    // The icon of the item's application, or the generic application icon.
    virtual NSImage appIcon() const;
    virtual NSImage icon() const;
    QColor color() const;

    MemoryItem(const MemoryItem&) = delete;
    MemoryItem& operator=(const MemoryItem&) = delete;
};

} // namespace velmora::app
