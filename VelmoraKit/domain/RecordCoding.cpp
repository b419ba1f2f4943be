#include "VelmoraKit/domain/RecordCoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/random.h>

#include <QRandomGenerator>

#include "VelmoraKit/core/DatePattern.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::records {

namespace {

constexpr std::string_view kServerTimestampPattern = "yyyy-MM-dd'T'HH:mm:ss.SSSZ";

// The value of the decimal digits text[from, from + count); -1 unless all are digits.
int digitsAt(std::string_view text, std::size_t from, std::size_t count) noexcept {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const unsigned d = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (d > 9) return -1;
        value = value * 10 + static_cast<int>(d);
    }
    return value;
}

// The backend's own form, "2024-03-01T10:00:00.000+0000", read directly: a
// page of meetings holds hundreds. Gives what the pattern reader gives for
// it, or none when the text has another form (the pattern reader then decides).
std::optional<std::optional<QDateTime>> plainServerTimestamp(std::string_view t) noexcept {
    if (t.size() != 28 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.' ||
        (t[23] != '+' && t[23] != '-')) {
        return std::nullopt;
    }
    const int year = digitsAt(t, 0, 4), month = digitsAt(t, 5, 2), day = digitsAt(t, 8, 2);
    const int hour = digitsAt(t, 11, 2), minute = digitsAt(t, 14, 2), second = digitsAt(t, 17, 2);
    const int msec = digitsAt(t, 20, 3), offsetHours = digitsAt(t, 24, 2), offsetMinutes = digitsAt(t, 26, 2);
    if (std::min({year, month, day, hour, minute, second, msec, offsetHours, offsetMinutes}) < 0) return std::nullopt;
    // Ranges as the pattern reader checks them, then the calendar's own.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 || offsetHours > 23 ||
        offsetMinutes > 59) {
        return std::optional<QDateTime>();
    }
    const QDate date(year, month, day);
    if (!date.isValid()) return std::optional<QDateTime>();
    const int offset = (t[23] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    // Offsets beyond what a zone may have take the pattern reader's other road.
    if (offset < -14 * 3600 || offset > 14 * 3600) return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second, msec), Qt::UTC).addSecs(-offset);
}

} // namespace

std::optional<QDateTime> serverTimestamp(std::string_view text) {
    if (auto plain = plainServerTimestamp(text)) return *plain;
    static const QTimeZone utc = QTimeZone::utc();
    return datepattern::parse(text, kServerTimestampPattern, utc);
}

namespace {

std::optional<QUrl> parseUrlUncached(std::string_view text) {
    QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// Internationalised host names may read differently once the process changes
// QUrl's IDN settings; every other text always gives the same outcome.
bool outcomeIsFixed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) return false;
        if ((c == 'x' || c == 'X') && i + 3 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'N') &&
            text[i + 2] == '-' && text[i + 3] == '-') {
            return false;
        }
    }
    return true;
}

// The same people's picture and profile addresses recur across a page of
// meetings, and the strict parse is by far the dearest step of reading one.
// A QUrl copy only shares its data, so each thread remembers outcomes of texts
// it has met twice, refusals included: an open-addressed table, emptied when
// half full. Texts seen once only cost a mark in a small table of hashes, so a
// page of all different addresses pays next to nothing for the memo.
class UrlMemo {
public:
    std::optional<QUrl> parse(std::string_view text) {
        if (text.size() > kLongest) return parseUrlUncached(text);
        const std::size_t hash = std::hash<std::string_view>{}(text);
        std::size_t at = hash & (kSlots - 1);
        for (; slots_[at].filled; at = (at + 1) & (kSlots - 1)) {
            if (slots_[at].hash == hash && slots_[at].text == text) return slots_[at].url;
        }
        auto url = parseUrlUncached(text);
        // Two marks per text, so that two texts sharing one place do not keep
        // wiping each other's.
        std::size_t& first = seen_[hash & (kSeen - 1)];
        std::size_t& second = seen_[(hash >> 32) & (kSeen - 1)];
        if (first != hash && second != hash) {
            first = hash;
            second = hash;
            return url;
        }
        if (!outcomeIsFixed(text)) return url; // only such texts are ever kept
        if (count_ >= kSlots / 2) {
            for (Slot& slot : slots_) slot = Slot();
            count_ = 0;
            at = hash & (kSlots - 1);
        }
        slots_[at] = Slot{hash, std::string(text), url, true};
        ++count_;
        return url;
    }

private:
    static constexpr std::size_t kSlots = 2048;
    static constexpr std::size_t kSeen = 4096;
    static constexpr std::size_t kLongest = 512;
    struct Slot {
        std::size_t hash = 0;
        std::string text;
        std::optional<QUrl> url;
        bool filled = false;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
    std::vector<std::size_t> seen_ = std::vector<std::size_t>(kSeen, 0);
    std::size_t count_ = 0;
};

} // namespace

std::optional<QUrl> parseUrl(std::string_view text) {
    if (text.empty()) return std::nullopt;
    thread_local UrlMemo memo;
    return memo.parse(text);
}

QUrl urlField(JSONReader& reader, std::string_view key) {
    const std::string text = reader.field<std::string>(key);
    if (!reader.ok()) return {};
    if (auto url = parseUrl(text)) return *url;
    reader.fail(JSONError::wrongType);
    return {};
}

std::optional<QUrl> optionalUrlField(JSONReader& reader, std::string_view key) {
    const auto text = reader.optionalField<std::string>(key);
    if (!text || !reader.ok()) return std::nullopt;
    if (auto url = parseUrl(*text)) return url;
    reader.fail(JSONError::wrongType);
    return std::nullopt;
}

namespace {

// xoshiro256**: a fast generator of the calling thread's own, seeded from the
// kernel's random source.
class IdentifierSource {
public:
    IdentifierSource() {
        auto* bytes = reinterpret_cast<unsigned char*>(state_);
        std::size_t filled = 0;
        while (filled < sizeof state_) {
            const ssize_t got = ::getrandom(bytes + filled, sizeof state_ - filled, 0);
            if (got > 0) {
                filled += static_cast<std::size_t>(got);
            } else if (errno != EINTR) {
                break;
            }
        }
        if (filled < sizeof state_) {
            for (std::uint64_t& word : state_) word ^= QRandomGenerator::system()->generate64();
        }
        if ((state_[0] | state_[1] | state_[2] | state_[3]) == 0) state_[0] = 1; // the one state it never leaves
    }

    std::uint64_t next() noexcept {
        const std::uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = std::rotl(state_[3], 45);
        return result;
    }

private:
    std::uint64_t state_[4] = {};
};

// "00" to "zz": the two base-62 digits of every number below 62^2.
struct DigitPairs {
    std::array<std::array<char, 2>, 62 * 62> pairs{};
    constexpr DigitPairs() {
        for (std::size_t n = 0; n < pairs.size(); ++n) {
            pairs[n] = {VelmoraKit::Util::alphabet[n / 62], VelmoraKit::Util::alphabet[n % 62]};
        }
    }
};
constexpr DigitPairs digitPairs;

} // namespace

RecordId newIdentifier() {
    constexpr std::string_view alphabet = VelmoraKit::Util::alphabet;
    thread_local IdentifierSource source;
    IdentifierSource& random = source;
    // Twelve characters, six from each 64-bit draw: multiplying by 62 moves
    // the next character's place in the alphabet into the high word, with no
    // branch. Every character is equally likely to within 2^-28, plenty for
    // identifiers that only need to differ.
    unsigned char chars[12];
    for (std::size_t half = 0; half < 2; ++half) {
        std::uint64_t bits = random.next();
        for (std::size_t i = 0; i < 6; ++i) {
            const unsigned __int128 product = static_cast<unsigned __int128>(bits) * 62;
            chars[6 * half + i] = static_cast<unsigned char>(alphabet[static_cast<std::size_t>(product >> 64)]);
            bits = static_cast<std::uint64_t>(product);
        }
    }
    // Their bytes as one big-endian number of 96 bits: alphabet bytes make it
    // at least 62^15 and below 62^16, so it has exactly sixteen digits. A long
    // division by 62^8 (below 2^48) splits it into two halves of eight digits:
    // the top 48 bits, then 16 bits at a time, so every step fits 64 bits and
    // divides by a constant (a multiplication). The rest is a table of digit
    // pairs.
    std::uint64_t top = 0;
    std::uint64_t rest = 0;
    for (std::size_t i = 0; i < 6; ++i) top = top << 8 | chars[i];
    for (std::size_t i = 6; i < 12; ++i) rest = rest << 8 | chars[i];
    constexpr std::uint64_t kEightDigits = 218340105584896ull; // 62^8
    constexpr std::uint64_t kFourDigits = 14776336ull;         // 62^4
    std::uint64_t high = top / kEightDigits;
    std::uint64_t low = top % kEightDigits;
    for (int shift = 32; shift >= 0; shift -= 16) {
        const std::uint64_t step = low << 16 | (rest >> shift & 0xFFFF);
        high = high << 16 | step / kEightDigits;
        low = step % kEightDigits;
    }
    char digits[16];
    auto eightDigits = [](std::uint64_t half, char* out) {
        const auto upper = static_cast<std::uint32_t>(half / kFourDigits);
        const auto lower = static_cast<std::uint32_t>(half % kFourDigits);
        std::memcpy(out, digitPairs.pairs[upper / 3844].data(), 2);
        std::memcpy(out + 2, digitPairs.pairs[upper % 3844].data(), 2);
        std::memcpy(out + 4, digitPairs.pairs[lower / 3844].data(), 2);
        std::memcpy(out + 6, digitPairs.pairs[lower % 3844].data(), 2);
    };
    eightDigits(high, digits);
    eightDigits(low, digits + 8);
    return RecordId(std::string_view(digits, sizeof digits));
}

JSON urlJSON(const QUrl& url) { return JSON(url.toString(QUrl::FullyEncoded)); }

bool sameUrl(const std::optional<QUrl>& a, const std::optional<QUrl>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a->toString(QUrl::FullyEncoded) == b->toString(QUrl::FullyEncoded);
}

std::string camelCaseKey(std::string_view key) {
    if (key.find('_') == std::string_view::npos) return std::string(key);
    const std::size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos) return std::string(key);
    const std::size_t last = key.find_last_not_of('_');
    std::string out(key.substr(0, first));
    bool upper = false;
    for (std::size_t i = first; i <= last; ++i) {
        const char c = key[i];
        if (c == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    out.append(key.substr(last + 1));
    return out;
}

JSON convertFromSnakeCase(const JSON& value) {
    switch (value.type()) {
    case JSON::Type::array: {
        JSON::Array out;
        out.reserve(value.elementCount());
        const JSON* items = value.elementsData();
        for (std::size_t i = 0; i < value.elementCount(); ++i) out.push_back(convertFromSnakeCase(items[i]));
        return JSON(std::move(out));
    }
    case JSON::Type::dictionary: {
        JSON out = JSON::makeDictionary({});
        value.forEachMember(
            [&](std::string_view key, const JSON& member) { out.set({camelCaseKey(key)}, convertFromSnakeCase(member)); });
        return out;
    }
    default: return value;
    }
}

} // namespace velmora::records
