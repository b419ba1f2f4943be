#include "VelmoraKit/core/ColorHelpers.h"

#include <cctype>
#include <cstdint>

#include <QString>
#include <QTextBoundaryFinder>

namespace velmora {
namespace color_helpers {
namespace {

// Reads hex digits like a text scanner: leading white space skipped, an
// optional "0x", then digits up to the first other character; 0 when none.
std::uint64_t scanHex(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    auto isHexDigit = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        isHexDigit(text[i + 2])) {
        i += 2;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        else break;
        if (value > (UINT64_MAX >> 4)) return UINT64_MAX;  // saturates like the scanner
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

qsizetype characterCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

bool isLetterOrDigit(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

Color fromBytes(std::uint64_t a, std::uint64_t r, std::uint64_t g, std::uint64_t b) {
    return {static_cast<double>(r) / 255.0, static_cast<double>(g) / 255.0, static_cast<double>(b) / 255.0,
            static_cast<double>(a) / 255.0};
}

} // namespace
} // namespace color_helpers

// The light-appearance system red (255, 59, 48).
const Color Color::standardRed{1.0, 59.0 / 255.0, 48.0 / 255.0, 1.0};

Color Color::fromHex(std::string_view hex) {
    QString text = QString::fromUtf8(hex.data(), static_cast<qsizetype>(hex.size()));
    qsizetype begin = 0, end = text.size();
    while (begin < end && !color_helpers::isLetterOrDigit(text[begin])) ++begin;
    while (end > begin && !color_helpers::isLetterOrDigit(text[end - 1])) --end;
    text = text.mid(begin, end - begin);

    const std::uint64_t n = color_helpers::scanHex(text);
    switch (color_helpers::characterCount(text)) {
    case 3:
        return color_helpers::fromBytes(255, (n >> 8) * 17, (n >> 4 & 0xF) * 17, (n & 0xF) * 17);
    case 6:
        return color_helpers::fromBytes(255, n >> 16, n >> 8 & 0xFF, n & 0xFF);
    case 8:
        return color_helpers::fromBytes(n >> 24, n >> 16 & 0xFF, n >> 8 & 0xFF, n & 0xFF);
    default:
        return color_helpers::fromBytes(1, 1, 1, 0);
    }
}

Color Color::fromAppKitHex(std::string_view hex) {
    QString text = QString::fromUtf8(hex.data(), static_cast<qsizetype>(hex.size())).trimmed().toUpper();
    if (text.startsWith(u'#')) text.remove(0, 1);
    if (color_helpers::characterCount(text) != 6) return standardRed;
    const std::uint64_t n = color_helpers::scanHex(text);
    return color_helpers::fromBytes(255, n >> 16 & 0xFF, n >> 8 & 0xFF, n & 0xFF);
}

} // namespace velmora
