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
#include "VelmoraKit/domain/SharedText.h"

namespace velmora::records {

// A backend timestamp "yyyy-MM-dd'T'HH:mm:ss.SSSZ", read with the POSIX locale
// and the Gregorian calendar. The zone is part of the pattern, so no local
// zone is consulted (and no zone database read per call).
std::optional<QDateTime> serverTimestamp(std::string_view text);
// A URL the strict parser accepts; the empty text is none.
std::optional<QUrl> parseUrl(std::string_view text);

// A web address kept as the text it came as and parsed when read: a page of
// meetings carries thousands of addresses that nobody looks at. The texts of
// one answer share one block (SharedTextBlock), so that reading them costs
// one allocation. Values are equal when they give the same address, or both
// none.
class URLText {
public:
    URLText() = default;
    explicit URLText(std::string_view text) : text_(text) {}
    explicit URLText(SharedText text) noexcept : text_(std::move(text)) {}

    std::string_view text() const noexcept { return text_.view(); }
    // The address when the strict parser accepts the text; none otherwise
    // (the empty text included).
    std::optional<QUrl> url() const { return parseUrl(text()); }

    friend bool operator==(const URLText& a, const URLText& b) { return a.text() == b.text() || a.url() == b.url(); }
    static void releaseTogether(URLText& a, URLText& b) noexcept { SharedText::releaseTogether(a.text_, b.text_); }

private:
    SharedText text_;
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
