#pragma once
// Shared pieces of the backend records' JSON coding: URL members and the
// snake_case key conversion of the memory search's decoder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QUrl>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/InlineText.h"

namespace velmora::records {

// A backend timestamp "yyyy-MM-dd'T'HH:mm:ss.SSSZ", read with the POSIX locale
// and the Gregorian calendar. The zone is part of the pattern, so no local
// zone is consulted (and no zone database read per call).
std::optional<QDateTime> serverTimestamp(std::string_view text);
// A URL the strict parser accepts; the empty text is none.
std::optional<QUrl> parseUrl(std::string_view text);

// A web address kept as the text it came as and parsed when read: a page of
// meetings carries thousands of addresses that nobody looks at. The texts of
// one record may share one block, so that reading them costs one allocation.
// Values are equal when they give the same address, or both none.
class URLText {
public:
    URLText() = default;
    explicit URLText(std::string text)
        : block_(std::make_shared<const std::string>(std::move(text))), size_(static_cast<std::uint32_t>(block_->size())) {}
    // `size` bytes at `offset` of `block`.
    URLText(std::shared_ptr<const std::string> block, std::uint32_t offset, std::uint32_t size)
        : block_(std::move(block)), offset_(offset), size_(size) {}

    std::string_view text() const noexcept {
        return block_ ? std::string_view(*block_).substr(offset_, size_) : std::string_view();
    }
    // The address when the strict parser accepts the text; none otherwise
    // (the empty text included).
    std::optional<QUrl> url() const { return parseUrl(text()); }

    friend bool operator==(const URLText& a, const URLText& b) { return a.text() == b.text() || a.url() == b.url(); }

private:
    std::shared_ptr<const std::string> block_;
    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
};

// Texts that become URLTexts sharing one block: add() the views while their
// bytes live, then make() gives each its URLText, in the order added.
class URLTextBlock {
public:
    void reserve(std::size_t count) { texts_.reserve(count); }
    void add(std::string_view text) { texts_.push_back(text); }
    std::vector<URLText> make() const;

private:
    std::vector<std::string_view> texts_;
};

// A fresh identifier for a record of a list: 12 random base-62 characters
// encoded as VelmoraKit::Util::generateBase62(12) encodes them (16
// characters). Drawn from a generator of the calling thread, seeded from the
// kernel: identifiers must differ, not be secret, and lists need thousands.
RecordId newIdentifier();

// A URL member: a string the strict URL parser accepts (never the empty
// text). Failures are recorded in `reader`.
QUrl urlField(JSONReader& reader, std::string_view key);
// Missing or null gives none; anything but an acceptable URL string fails.
std::optional<QUrl> optionalUrlField(JSONReader& reader, std::string_view key);
JSON urlJSON(const QUrl& url);
// URLs compare by their text.
bool sameUrl(const std::optional<QUrl>& a, const std::optional<QUrl>& b);

// "deep_link" -> "deepLink": each underscore between words removed and the
// letter after it upper-cased; leading and trailing underscores stay.
std::string camelCaseKey(std::string_view key);
// The value with every dictionary key at every depth converted as above.
JSON convertFromSnakeCase(const JSON& value);

} // namespace velmora::records
