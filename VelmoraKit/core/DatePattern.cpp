#include "VelmoraKit/core/DatePattern.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::datepattern {
namespace {

struct Token {
    char letter = 0;  // 0 for a literal
    int count = 0;
    std::string literal;
};

std::optional<std::vector<Token>> tokenize(std::string_view pattern) {
    std::vector<Token> tokens;
    auto addLiteral = [&](char c) {
        if (tokens.empty() || tokens.back().letter != 0) tokens.push_back({});
        tokens.back().literal.push_back(c);
    };
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                addLiteral('\'');
                i += 2;
                continue;
            }
            auto j = i + 1;
            for (;; ++j) {
                if (j >= pattern.size()) return std::nullopt;  // unterminated quote
                if (pattern[j] == '\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                        addLiteral('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                addLiteral(pattern[j]);
            }
            i = j + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            auto j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            tokens.push_back({c, static_cast<int>(j - i), {}});
            i = j;
        } else {
            addLiteral(c);
            ++i;
        }
    }
    return tokens;
}

bool isNumericField(const Token& t) {
    switch (t.letter) {
    case 'y': case 'd': case 'H': case 'k': case 'h': case 'K': case 'm': case 's': case 'S':
        return true;
    case 'M': case 'L':
        return t.count <= 2;
    default:
        return false;
    }
}

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",
                                                      "May",     "June",     "July",      "August",
                                                      "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    std::string_view rest() const { return text_.substr(pos_); }

    // Between `minDigits` and `maxDigits` ASCII digits.
    std::optional<std::int64_t> digits(int minDigits, int maxDigits, int* read = nullptr) {
        std::int64_t value = 0;
        int n = 0;
        while (n < maxDigits && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++n;
        }
        if (n < minDigits) return std::nullopt;
        if (read) *read = n;
        return value;
    }

    bool literal(std::string_view lit) {
        if (rest().substr(0, lit.size()) != lit) return false;
        pos_ += lit.size();
        return true;
    }

    // One of `names`, full or by its first three letters; index or absent.
    template <std::size_t N> std::optional<int> name(const std::array<std::string_view, N>& names, bool full) {
        for (std::size_t i = 0; i < N; ++i) {
            auto candidate = full ? names[i] : names[i].substr(0, 3);
            if (startsWithNoCase(rest(), candidate)) {
                pos_ += candidate.size();
                return static_cast<int>(i);
            }
        }
        return std::nullopt;
    }

    std::optional<int> zoneOffset() {
        if (literal("Z")) return 0;
        int offset = 0;
        bool named = literal("GMT") || literal("UTC");
        if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) {
            return named ? std::optional<int>(0) : std::nullopt;
        }
        int sign = text_[pos_] == '-' ? -1 : 1;
        ++pos_;
        int n = 0;
        auto hours = digits(1, 2, &n);
        if (!hours || (!named && n != 2)) return std::nullopt;
        std::int64_t minutes = 0;
        auto save = pos_;
        if (literal(":")) {
            auto m = digits(2, 2);
            if (!m) return std::nullopt;
            minutes = *m;
        } else if (auto m = digits(2, 2)) {
            minutes = *m;
        } else {
            pos_ = save;
        }
        if (*hours > 23 || minutes > 59) return std::nullopt;
        offset = sign * static_cast<int>(*hours * 3600 + minutes * 60);
        return offset;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A two-digit year within 80 years before and 20 after today.
int widenTwoDigitYear(int yy) {
    int start = QDate::currentDate().year() - 80;
    int year = start - start % 100 + yy;
    if (year < start) year += 100;
    return year;
}

// Callers read long runs of dates with one pattern: keep the last pattern's tokens.
const std::vector<Token>* tokensOf(std::string_view pattern) {
    struct Last {
        std::string pattern;
        std::optional<std::vector<Token>> tokens;
        bool filled = false;
    };
    thread_local Last last;
    if (!last.filled || last.pattern != pattern) {
        last.tokens = tokenize(pattern);
        last.pattern.assign(pattern);
        last.filled = true;
    }
    return last.tokens ? &*last.tokens : nullptr;
}

// The span QTimeZone accepts for a fixed offset.
constexpr int kMaxOffset = 14 * 3600;

} // namespace

std::optional<QDateTime> parse(std::string_view text, std::string_view pattern, const QTimeZone& zone) {
    const std::vector<Token>* tokens = tokensOf(pattern);
    if (!tokens) return std::nullopt;

    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    std::optional<int> hour12;  // 1-12 from 'h' or 'K'
    std::optional<bool> pm;
    std::optional<int> offset;

    Reader in(text);
    for (std::size_t i = 0; i < tokens->size(); ++i) {
        const Token& t = (*tokens)[i];
        if (t.letter == 0) {
            if (!in.literal(t.literal)) return std::nullopt;
            continue;
        }
        // Numeric fields that abut another numeric field take exactly their width.
        bool abutting = isNumericField(t) && i + 1 < tokens->size() && isNumericField((*tokens)[i + 1]);
        int minDigits = abutting ? t.count : 1;
        int maxDigits = abutting ? t.count : 9;
        switch (t.letter) {
        case 'y': {
            int n = 0;
            auto v = in.digits(minDigits, maxDigits, &n);
            if (!v) return std::nullopt;
            year = (t.count == 2 && n == 2) ? widenTwoDigitYear(static_cast<int>(*v)) : static_cast<int>(*v);
            break;
        }
        case 'M':
        case 'L': {
            if (t.count <= 2) {
                auto v = in.digits(minDigits, std::min(maxDigits, 2));
                if (!v || *v < 1 || *v > 12) return std::nullopt;
                month = static_cast<int>(*v);
            } else {
                auto v = in.name(kMonths, t.count == 4);
                if (!v) return std::nullopt;
                month = *v + 1;
            }
            break;
        }
        case 'E':
        case 'c': {
            if (!in.name(kWeekdays, t.count == 4)) return std::nullopt;
            break;
        }
        case 'd':
        case 'H':
        case 'k':
        case 'h':
        case 'K':
        case 'm':
        case 's': {
            auto v = in.digits(minDigits, std::min(maxDigits, 2));
            if (!v) return std::nullopt;
            int n = static_cast<int>(*v);
            switch (t.letter) {
            case 'd': if (n < 1 || n > 31) return std::nullopt; day = n; break;
            case 'H': if (n > 23) return std::nullopt; hour = n; break;
            case 'k': if (n < 1 || n > 24) return std::nullopt; hour = n % 24; break;
            case 'h': if (n < 1 || n > 12) return std::nullopt; hour12 = n % 12; break;
            case 'K': if (n > 11) return std::nullopt; hour12 = n; break;
            case 'm': if (n > 59) return std::nullopt; minute = n; break;
            case 's': if (n > 59) return std::nullopt; second = n; break;
            }
            break;
        }
        case 'S': {
            // Fractions take exactly their width: "SSS" needs three digits.
            int n = t.count;
            auto v = in.digits(t.count, t.count);
            if (!v) return std::nullopt;
            std::int64_t value = *v;
            for (; n > 3; --n) value /= 10;
            for (; n < 3; ++n) value *= 10;
            msec = static_cast<int>(value);
            break;
        }
        case 'a': {
            if (in.literal("AM") || in.literal("am")) pm = false;
            else if (in.literal("PM") || in.literal("pm")) pm = true;
            else return std::nullopt;
            break;
        }
        case 'Z':
        case 'X':
        case 'x':
        case 'z': {
            offset = in.zoneOffset();
            if (!offset) return std::nullopt;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    if (!in.atEnd()) return std::nullopt;

    if (hour12) hour = *hour12 + (pm.value_or(false) ? 12 : 0);
    else if (pm && *pm && hour < 12) hour += 12;

    QDate date(year, month, day);
    QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    if (offset && *offset >= -kMaxOffset && *offset <= kMaxOffset && year >= 1 && year <= 9999) {
        // The instant of a fixed offset, without building a zone for it.
        return QDateTime(date, time, Qt::UTC).addSecs(-*offset);
    }
    QDateTime result = offset ? QDateTime(date, time, QTimeZone(*offset))
                              : QDateTime(date, time, zone);
    if (!result.isValid()) return std::nullopt;
    return result.toUTC();
}

} // namespace velmora::datepattern
