#include "Velmora/ui/helpers/Fonts.h"

#include <cmath>
#include <limits>
#include <vector>

#include <QFontMetricsF>
#include <QGuiApplication>

#include "Platform/Workspace.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr std::string_view familyRaw = "MatterSQTrial";
constexpr std::pair<FontWeight, std::string_view> weights[] = {
    {FontWeight::bold, "-Bold"},         {FontWeight::heavy, "-Heavy"},   {FontWeight::light, "-Light"},
    {FontWeight::medium, "-Medium"},     {FontWeight::regular, "-Regular"}, {FontWeight::semibold, "-SemiBold"},
};
constexpr std::pair<FontSize, double> sizes[] = {
    {FontSize::h1, 40}, {FontSize::h2, 32},         {FontSize::h3, 24},            {FontSize::h4, 18},
    {FontSize::h5, 15}, {FontSize::small_body, 13}, {FontSize::subtitle_body, 12}, {FontSize::extra_large, 64},
};

QFont face(FontWeight weight, double size) {
    return style::font(std::string(familyRaw) + std::string(rawValue(weight)), size);
}

// The family asked by its spaced name at the regular weight.
QFont appKitFont(double size) {
    QFont font = style::font("MatterSQTrial-Regular", size);
    font.setFamily(QStringLiteral("Matter SQ Trial"));
    font.setPixelSize(static_cast<int>(size));
    return font;
}

QRectF measure(const QString& text, const QFont& font) {
    const double unlimited = std::numeric_limits<int>::max() / 4.0;
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, unlimited, unlimited), Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace

std::string_view rawValue(FontFamily) { return familyRaw; }

std::optional<FontFamily> fontFamilyFromRaw(std::string_view raw) {
    if (raw == familyRaw) return FontFamily::matterSQ;
    return std::nullopt;
}

std::string_view rawValue(FontWeight weight) {
    for (const auto& [w, raw] : weights) {
        if (w == weight) return raw;
    }
    return {};
}

std::optional<FontWeight> fontWeightFromRaw(std::string_view raw) {
    for (const auto& [w, r] : weights) {
        if (r == raw) return w;
    }
    return std::nullopt;
}

double rawValue(FontSize size) {
    for (const auto& [s, raw] : sizes) {
        if (s == size) return raw;
    }
    return 0;
}

std::optional<FontSize> fontSizeFromRaw(double raw) {
    for (const auto& [s, r] : sizes) {
        if (r == raw) return s;
    }
    return std::nullopt;
}

QFont Font::custom(FontWeight weight, FontSize size) { return face(weight, rawValue(size)); }

#define VELMORA_SHARED_FONT(member, weight, size)                                                                      \
    const QFont& Font::member() {                                                                                      \
        static const QFont font = face(FontWeight::weight, size);                                                      \
        return font;                                                                                                   \
    }
VELMORA_SHARED_FONT(h1, regular, 40)
VELMORA_SHARED_FONT(h2, regular, 32)
VELMORA_SHARED_FONT(h3, regular, 24)
VELMORA_SHARED_FONT(h4, regular, 18)
VELMORA_SHARED_FONT(h5, medium, 15)
VELMORA_SHARED_FONT(bodyRegular, regular, 15)
VELMORA_SHARED_FONT(bodyMedium, medium, 15)
VELMORA_SHARED_FONT(bodyBold, bold, 15)
VELMORA_SHARED_FONT(smallBody, regular, 13)
VELMORA_SHARED_FONT(smallBodyBold, bold, 13)
VELMORA_SHARED_FONT(subtitleBody, regular, 12)
#undef VELMORA_SHARED_FONT

#define VELMORA_SHARED_APPKIT_FONT(member, size)                                                                       \
    const QFont& NSFont::member() {                                                                                    \
        static const QFont font = appKitFont(size);                                                                    \
        return font;                                                                                                   \
    }
VELMORA_SHARED_APPKIT_FONT(h1, 40)
VELMORA_SHARED_APPKIT_FONT(h4, 18)
VELMORA_SHARED_APPKIT_FONT(h5, 15)
VELMORA_SHARED_APPKIT_FONT(subtitleBody, 12)
VELMORA_SHARED_APPKIT_FONT(body, 15)
VELMORA_SHARED_APPKIT_FONT(smallBody, 13)
#undef VELMORA_SHARED_APPKIT_FONT

void prepareCommonFaces() {
    const QString sample = QStringLiteral("Velmora");
    for (const QFont* font : {&Font::h1(), &Font::h4(), &Font::h5(), &Font::bodyRegular(), &Font::smallBody(), &Font::subtitleBody()}) {
        (void)QFontMetricsF(*font).horizontalAdvance(sample);
    }
    (void)QFontMetricsF(QGuiApplication::font()).horizontalAdvance(sample);
}

double stringWidth(const QString& text, const QFont& font) {
    // One line measures as its advance; the layout is needed only for several.
    if (!text.contains(u'\n')) return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
    return std::ceil(measure(text, font).width());
}
double stringHeight(const QString& text, const QFont& font) { return std::ceil(measure(text, font).height()); }

double secondsFromTimestamp(std::string_view text) {
    std::vector<double> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        double sign = 1;
        if (piece.front() == '+' || piece.front() == '-') {
            sign = piece.front() == '-' ? -1 : 1;
            piece.remove_prefix(1);
        }
        if (piece.empty()) continue;
        double value = 0;
        bool digits = true;
        for (char c : piece) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (digits) numbers.push_back(sign * value);
    }
    if (numbers.size() == 2) return numbers[0] * 60 + numbers[1];
    if (numbers.size() == 3) return numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
    return 0;
}

void openSecurityPreferences() {
    platform::Workspace::shared()->openURLWithDefaultApplication("x-apple.systempreferences:com.apple.preference.security");
}

} // namespace velmora::app
