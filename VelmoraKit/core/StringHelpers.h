#pragma once
// Small operations on texts (UTF-8), shared by every deliverable. Counts,
// offsets and lengths are in user-perceived characters (grapheme clusters)
// unless stated otherwise. All are stateless and thread-safe.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QDateTime>
#include <QStringConverter>
#include <QTimeZone>

namespace velmora {

// An optional sign, then ASCII digits only, within 64 bits; absent otherwise.
std::optional<std::int64_t> readInt64(std::string_view text);

// True when the whole text is an address of the form
// local@label(.label){0,10}.tld: the local part is letters, digits and
// "_%+-" with single inner dots; the first domain label has 1-20 letters,
// digits or "-"; middle labels 1-15 letters or digits; the last 2-20 letters.
// Runs in linear time whatever the input.
bool isValidEmail(std::string_view text);

// Loose yes/no reading: "true"/"t"/"yes"/"y" and "false"/"f"/"no"/"n" in any
// letter case, else a signed 64-bit decimal integer (non-zero is true).
// Absent for anything else, including surrounding spaces.
std::optional<bool> boolValue(std::string_view text);

// True when a link detector finds one link (web address, mail address or
// scheme://...) that covers the whole text.
bool isValidURL(std::string_view text);

// The text when it has fewer than `count` characters, else its first `count`
// characters followed by "...".
std::string truncate(std::string_view text, std::size_t count);

// Consecutive pieces of `length` characters (the last may be shorter); an
// empty text gives no pieces. `length` must be 1 or more.
std::vector<std::string> split(std::string_view text, std::size_t length);
inline std::vector<std::string> split(const char* text, std::size_t length) { return split(std::string_view(text), length); }
std::vector<QString> split(const QString& text, std::size_t length);

// Non-overlapping literal occurrences of `needle`; 0 for an empty needle.
std::int64_t countInstances(std::string_view text, std::string_view needle);

// The number of characters.
std::size_t characterCount(std::string_view text);
// Each word's first letter in upper case, the rest in lower case ("ai summarize" gives "Ai Summarize").
std::string capitalizedWords(std::string_view text);

// The number of non-empty pieces between whitespace and line breaks.
std::int64_t wordCount(std::string_view text);

// The text without U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR.
std::string removeInvisibleCharacters(std::string_view text);

// A uniformly drawn integer of [from, to) from the system's secure random
// source, as decimal text. Needs from < to (otherwise gives `from`).
std::string randomNumber(std::int64_t from, std::int64_t to);

// "key<field>value" lines, each line and part trimmed of whitespace; lines
// that do not split into exactly two parts are skipped, later keys win.
std::map<std::string, std::string> toDictionary(std::string_view text, std::string_view lineSeparator,
                                                std::string_view fieldSeparator);

// Reads `text` with a date pattern (ICU pattern letters) in the POSIX locale
// and Gregorian calendar; fields that carry no zone are read in `zone`.
// Absent when the text does not fit the pattern exactly.
std::optional<QDateTime> toDate(std::string_view text, std::string_view withFormat,
                                const QTimeZone& zone = QTimeZone::systemTimeZone());

// The decoded bytes of an image given as base64 text or as a data URL.
struct ImageData {
    QByteArray bytes;
    std::string mimeType; // "image/png", ...
};

// Decodes base64 (after a ";base64," marker lying within the first 25
// characters, else the whole text), skipping characters outside the base64
// alphabet. Absent when it does not decode or the bytes are not an image.
std::optional<ImageData> base64ToImage(std::string_view text);

// Appends the text, converted to `encoding`, to the end of an existing file.
// A missing or unwritable file gives its error; text that the encoding
// cannot represent gives illegal_byte_sequence. Nothing is written on error.
std::expected<void, std::error_code> append(std::string_view text, const std::filesystem::path& to,
                                            QStringConverter::Encoding encoding = QStringConverter::Utf8);

// Character offsets of the non-overlapping literal occurrences of `needle`,
// left to right; empty for an empty text or needle.
std::vector<std::int64_t> indicesOf(std::string_view text, std::string_view needle);

// Whole numbers without decimals ("3"), others in shortest form ("2.5").
std::string clean(float value);

} // namespace velmora
