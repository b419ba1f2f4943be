#include "VelmoraKit/core/OutsideText.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

namespace velmora {
namespace {

// Length of the well-formed UTF-8 sequence starting at `i`, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return n;
}

// Appends the escaped form of the character at `i` to `out` and answers how
// many input bytes it took; stops (answering 0) when that would pass `max`.
std::size_t appendEscaped(std::string_view s, std::size_t i, std::string& out, std::size_t max) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::string_view piece;
    char escaped[5];
    std::size_t taken = 1;
    if (c >= 0x20 && c < 0x7F) {
        piece = s.substr(i, 1);
    } else if (c == '\n') {
        piece = "\\n";
    } else if (c == '\r') {
        piece = "\\r";
    } else if (c == '\t') {
        piece = "\\t";
    } else if (const std::size_t n = c >= 0x80 ? sequenceLength(s, i) : 0; n > 0) {
        piece = s.substr(i, n);
        taken = n;
    } else {
        static constexpr char hex[] = "0123456789abcdef";
        escaped[0] = '\\';
        escaped[1] = 'x';
        escaped[2] = hex[c >> 4];
        escaped[3] = hex[c & 15];
        piece = std::string_view(escaped, 4);
    }
    if (out.size() + piece.size() > max) return 0;
    out.append(piece);
    return taken;
}

bool needsEscape(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        if (c < 0x80) return true;
        const std::size_t n = sequenceLength(s, i);
        if (n == 0) return true;
        i += n;
    }
    return false;
}

} // namespace

bool escapeControlCharacters(std::string_view text, std::string& out) {
    if (!needsEscape(text)) return false;
    out.clear();
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) i += appendEscaped(text, i, out, SIZE_MAX);
    return true;
}

std::string outsideText(std::string_view text, std::size_t max) {
    std::string out;
    out.reserve(std::min(text.size(), max) + 24);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t taken = appendEscaped(text, i, out, max);
        if (taken == 0) break;
        i += taken;
    }
    if (i < text.size()) fmt::format_to(std::back_inserter(out), "... ({} bytes)", text.size());
    return out;
}

LogRateLimit::LogRateLimit(std::size_t lines, Clock::duration window, std::function<Clock::time_point()> now)
    : lines_(lines), window_(window), now_(std::move(now)) {}

bool LogRateLimit::admit(std::size_t* heldBack) {
    std::lock_guard guard(lock_);
    const auto now = now_();
    if (!started_ || now - windowStart_ >= window_) {
        started_ = true;
        windowStart_ = now;
        used_ = 0;
    }
    if (used_ >= lines_) {
        ++refused_;
        return false;
    }
    ++used_;
    if (heldBack) *heldBack = refused_;
    refused_ = 0;
    return true;
}

} // namespace velmora
