#include "VelmoraKit/core/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QString>
#include <QTextBoundaryFinder>

#include <fmt/format.h>

#include "VelmoraKit/core/DatePattern.h"

namespace velmora {
namespace {

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string toStd(const QString& text) { return text.toStdString(); }

// Positions (UTF-16) of every grapheme boundary, from 0 to the length.
std::vector<qsizetype> graphemeBoundaries(const QString& s) {
    std::vector<qsizetype> bounds{0};
    if (s.isEmpty()) return bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    while (finder.toNextBoundary() != -1) bounds.push_back(finder.position());
    if (bounds.back() != s.size()) bounds.push_back(s.size());
    return bounds;
}

bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
bool isLocalChar(char c) { return isAsciiAlnum(c) || c == '_' || c == '%' || c == '+' || c == '-'; }

template <class Pred> bool labelOf(std::string_view label, std::size_t minLen, std::size_t maxLen, Pred ok) {
    if (label.size() < minLen || label.size() > maxLen) return false;
    for (char c : label) {
        if (!ok(c)) return false;
    }
    return true;
}


// Literal, non-overlapping matches (UTF-16 positions).
std::vector<qsizetype> literalMatches(const QString& text, const QString& needle) {
    std::vector<qsizetype> found;
    if (needle.isEmpty()) return found;
    for (qsizetype from = 0;;) {
        auto at = text.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0) break;
        found.push_back(at);
        from = at + needle.size();
    }
    return found;
}

// --- link detection ---------------------------------------------------------

bool isHostChar(QChar c) { return c.isLetterOrNumber() || c == u'-'; }

bool isKnownTopLevelDomain(const QString& tld) {
    static const QStringList generic = {
        "com",  "org",    "net",    "edu",    "gov",   "mil",   "int",  "info",  "biz",    "name",
        "pro",  "aero",   "coop",   "museum", "mobi",  "asia",  "tel",  "travel", "jobs",  "cat",
        "app",  "dev",    "page",   "xyz",    "online", "site", "tech", "store", "blog",   "cloud",
        "shop", "design", "email",  "live",   "news",  "today", "world", "agency", "studio", "media",
        "zone", "space",  "website", "digital", "network", "systems", "software", "google", "apple"};
    if (tld.size() == 2) return tld[0].isLetter() && tld[1].isLetter();
    return generic.contains(tld, Qt::CaseInsensitive);
}

// host(.host)+ with a known top-level domain; IPv4 addresses too.
bool isHostName(const QString& host) {
    const auto labels = host.split(u'.');
    if (labels.size() < 2) return false;
    for (const auto& label : labels) {
        if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-')) return false;
        for (QChar c : label) {
            if (!isHostChar(c)) return false;
        }
    }
    bool allNumeric = std::all_of(labels.begin(), labels.end(), [](const QString& l) {
        bool ok = false;
        int v = l.toInt(&ok);
        return ok && v >= 0 && v <= 255 && l.size() <= 3;
    });
    if (allNumeric) return labels.size() == 4;
    const QString& tld = labels.back();
    return std::all_of(tld.begin(), tld.end(), [](QChar c) { return c.isLetter(); }) && isKnownTopLevelDomain(tld);
}

// host[:port][/path|?query|#fragment]
bool isHostAndRest(const QString& text) {
    qsizetype end = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'/' || text[i] == u'?' || text[i] == u'#') {
            end = i;
            break;
        }
    }
    QString authority = text.left(end);
    auto colon = authority.lastIndexOf(u':');
    if (colon >= 0) {
        QString port = authority.mid(colon + 1);
        if (port.isEmpty() || port.size() > 5) return false;
        for (QChar c : port) {
            if (!c.isDigit()) return false;
        }
        authority.truncate(colon);
    }
    return isHostName(authority);
}

bool isMailAddress(const QString& text) {
    auto at = text.indexOf(u'@');
    if (at <= 0 || text.indexOf(u'@', at + 1) >= 0) return false;
    for (qsizetype i = 0; i < at; ++i) {
        QChar c = text[i];
        if (!(c.isLetterOrNumber() || QStringLiteral("._%+-'").contains(c))) return false;
    }
    return isHostName(text.mid(at + 1));
}

// Whether a detector of links in free text would find one link spanning all
// of `text`: "scheme://...", "mailto:address", a bare mail address, or a
// host name with a known top-level domain and an optional port and path.
bool coversOneLink(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    }
    // Closing punctuation is never part of a detected link.
    static const QString trailing = QStringLiteral(".,;:!?'\"");
    if (trailing.contains(text.back())) return false;

    auto colon = text.indexOf(u':');
    if (colon > 0) {
        QString scheme = text.left(colon);
        bool schemeOk = scheme[0].isLetter() && scheme[0].unicode() < 128;
        for (QChar c : scheme) {
            schemeOk = schemeOk && c.unicode() < 128 && (c.isLetterOrNumber() || c == u'+' || c == u'.' || c == u'-');
        }
        if (schemeOk) {
            QString rest = text.mid(colon + 1);
            if (scheme.compare(u"mailto", Qt::CaseInsensitive) == 0) return isMailAddress(rest);
            if (rest.startsWith(u"//")) {
                QString afterSlashes = rest.mid(2);
                return !afterSlashes.isEmpty() && afterSlashes[0] != u'/';
            }
            // "host:port/path" without a scheme falls through.
        }
    }
    if (text.contains(u'@')) {
        auto cut = text.indexOf(u'/');
        return cut < 0 && isMailAddress(text);
    }
    return isHostAndRest(text);
}

} // namespace

// An optional sign, then ASCII digits only, within 64 bits.
std::optional<std::int64_t> readInt64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (magnitude > maxPositive + (negative ? 1 : 0)) return std::nullopt;
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

bool isValidEmail(std::string_view text) {
    auto at = text.find('@');
    if (at == std::string_view::npos) return false;
    auto local = text.substr(0, at);
    auto domain = text.substr(at + 1);

    // Letters, digits and "_%+-", with single dots only between them.
    if (local.empty() || local.front() == '.' || local.back() == '.') return false;
    for (std::size_t i = 0; i < local.size(); ++i) {
        char c = local[i];
        if (c == '.') {
            if (local[i - 1] == '.') return false;
        } else if (!isLocalChar(c)) {
            return false;
        }
    }

    // first(.middle){0,10}.last
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        auto dot = domain.find('.', start);
        labels.push_back(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        if (labels.size() > 12) return false;
        start = dot + 1;
    }
    if (labels.size() < 2 || labels.size() > 12) return false;
    if (!labelOf(labels.front(), 1, 20, [](char c) { return isAsciiAlnum(c) || c == '-'; })) return false;
    for (std::size_t i = 1; i + 1 < labels.size(); ++i) {
        if (!labelOf(labels[i], 1, 15, isAsciiAlnum)) return false;
    }
    return labelOf(labels.back(), 2, 20, isAsciiAlpha);
}

std::optional<bool> boolValue(std::string_view text) {
    const QString lower = toQString(text).toLower();
    for (auto word : {u"true", u"t", u"yes", u"y"}) {
        if (lower == word) return true;
    }
    for (auto word : {u"false", u"f", u"no", u"n"}) {
        if (lower == word) return false;
    }
    if (text.empty()) return std::nullopt;
    auto number = readInt64(text);
    if (!number) return std::nullopt;
    return *number != 0;
}

bool isValidURL(std::string_view text) { return coversOneLink(toQString(text)); }

std::size_t characterCount(std::string_view text) {
    // ASCII needs no boundary search: every byte is a character.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; })) {
        return text.size();
    }
    return graphemeBoundaries(toQString(text)).size() - 1;
}

std::string capitalizedWords(std::string_view text) {
    QString s = toQString(text);
    bool wordStart = true;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isSpace()) {
            wordStart = true;
            continue;
        }
        s[i] = wordStart ? s[i].toUpper() : s[i].toLower();
        wordStart = false;
    }
    return toStd(s);
}

std::string truncate(std::string_view text, std::size_t count) {
    const QString s = toQString(text);
    auto bounds = graphemeBoundaries(s);
    if (bounds.size() - 1 < count) return std::string(text);
    return toStd(s.left(bounds[count])) + "...";
}

std::vector<std::string> split(std::string_view text, std::size_t length) {
    std::vector<std::string> pieces;
    for (const QString& piece : split(toQString(text), length)) pieces.push_back(toStd(piece));
    return pieces;
}

std::vector<QString> split(const QString& s, std::size_t length) {
    std::vector<QString> pieces;
    if (length == 0 || s.isEmpty()) return pieces;
    const auto step = static_cast<qsizetype>(length);
    // Below U+0300 nothing joins the character before it, and only CR LF is
    // one character of two units: such text is cut by position.
    const bool plain = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
    if (plain) {
        pieces.reserve(std::size_t(s.size() / step + 1));
        for (qsizetype i = 0; i < s.size(); i += step) pieces.push_back(s.mid(i, step));
        return pieces;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    std::size_t characters = 0;
    while (finder.toNextBoundary() != -1) {
        if (++characters < length) continue;
        pieces.push_back(s.mid(start, finder.position() - start));
        start = finder.position();
        characters = 0;
    }
    if (start < s.size()) pieces.push_back(s.mid(start));
    return pieces;
}

std::int64_t countInstances(std::string_view text, std::string_view needle) {
    return static_cast<std::int64_t>(literalMatches(toQString(text), toQString(needle)).size());
}

std::int64_t wordCount(std::string_view text) {
    const QString s = toQString(text);
    std::int64_t words = 0;
    bool inWord = false;
    for (QChar c : s) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

std::string removeInvisibleCharacters(std::string_view text) {
    // U+2028 and U+2029 in UTF-8.
    static constexpr std::string_view invisible[] = {"\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto rest = text.substr(i);
        if (rest.starts_with(invisible[0]) || rest.starts_with(invisible[1])) {
            i += 3;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

std::string randomNumber(std::int64_t from, std::int64_t to) {
    if (from >= to) return std::to_string(from);
    const std::uint64_t range = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
    // Reject the short top slice so that every value is equally likely.
    const std::uint64_t threshold = (0 - range) % range;
    std::uint64_t draw = 0;
    do {
        draw = QRandomGenerator::system()->generate64();
    } while (draw < threshold);
    return std::to_string(static_cast<std::int64_t>(static_cast<std::uint64_t>(from) + draw % range));
}

std::map<std::string, std::string> toDictionary(std::string_view text, std::string_view lineSeparator,
                                                std::string_view fieldSeparator) {
    auto splitAt = [](const QString& s, const QString& sep) {
        return sep.isEmpty() ? QStringList{s} : s.split(sep, Qt::KeepEmptyParts, Qt::CaseSensitive);
    };
    const QString lineSep = toQString(lineSeparator);
    const QString fieldSep = toQString(fieldSeparator);
    std::map<std::string, std::string> result;
    for (const auto& rawLine : splitAt(toQString(text), lineSep)) {
        auto parts = splitAt(rawLine.trimmed(), fieldSep);
        if (parts.size() != 2) continue;
        result[toStd(parts[0].trimmed())] = toStd(parts[1].trimmed());
    }
    return result;
}

std::optional<QDateTime> toDate(std::string_view text, std::string_view withFormat, const QTimeZone& zone) {
    return datepattern::parse(text, withFormat, zone);
}

std::optional<ImageData> base64ToImage(std::string_view text) {
    static constexpr std::string_view marker = ";base64,";
    const QString s = toQString(text);
    const auto head = s.left(25).toUtf8();
    auto at = std::string_view(head.constData(), static_cast<std::size_t>(head.size())).find(marker);
    std::string_view payload = text;
    if (at != std::string_view::npos) payload = text.substr(at + marker.size());

    QByteArray filtered;
    filtered.reserve(static_cast<qsizetype>(payload.size()));
    for (char c : payload) {
        if (isAsciiAlnum(c) || c == '+' || c == '/' || c == '=') filtered.push_back(c);
    }
    if (filtered.size() % 4 != 0) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(filtered, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;

    const auto type = QMimeDatabase().mimeTypeForData(decoded.decoded);
    if (!type.name().startsWith(u"image/")) return std::nullopt;
    return ImageData{std::move(decoded.decoded), type.name().toStdString()};
}

std::expected<void, std::error_code> append(std::string_view text, const std::filesystem::path& to,
                                            QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding);
    QByteArray data = encoder.encode(toQString(text));
    if (encoder.hasError()) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));

    // Never creates the file: appending is only for files that exist.
    int fd = ::open(to.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        auto n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            std::error_code ec(errno, std::generic_category());
            ::close(fd);
            return std::unexpected(ec);
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    return {};
}

std::vector<std::int64_t> indicesOf(std::string_view text, std::string_view needle) {
    std::vector<std::int64_t> offsets;
    const QString s = toQString(text);
    if (s.isEmpty()) return offsets;
    auto bounds = graphemeBoundaries(s);
    for (auto at : literalMatches(s, toQString(needle))) {
        auto it = std::upper_bound(bounds.begin(), bounds.end(), at);
        offsets.push_back(static_cast<std::int64_t>(std::distance(bounds.begin(), it) - 1));
    }
    return offsets;
}

std::string clean(float value) {
    if (std::fmod(value, 1.0f) != 0.0f) return fmt::format("{}", value);
    return fmt::format("{:.0f}", value);
}

} // namespace velmora
