#pragma once
// The application's font family, its weights and type scale, the ready-made
// fonts, and text measurement.
//
// The family is named "MatterSQTrial" (faces "MatterSQTrial-<Weight>") and
// "Matter SQ Trial"; the faces bundled under resources/fonts stand in for it.
// Sizes are logical pixels.
#include <optional>
#include <string_view>

#include <QFont>
#include <QString>

namespace velmora::app {

enum class FontFamily { matterSQ };
std::string_view rawValue(FontFamily family);
std::optional<FontFamily> fontFamilyFromRaw(std::string_view raw);

enum class FontWeight { bold, heavy, light, medium, regular, semibold };
std::string_view rawValue(FontWeight weight);
// Exact, case-sensitive: "-SemiBold" is a weight, "-semibold" is none.
std::optional<FontWeight> fontWeightFromRaw(std::string_view raw);

enum class FontSize { h1, h2, h3, h4, h5, small_body, subtitle_body, extra_large };
double rawValue(FontSize size);
// Exact equality with one of the sizes; 14 or 15.5 is none.
std::optional<FontSize> fontSizeFromRaw(double raw);

// The toolkit fonts, made once each and shared.
struct Font {
    // Face "MatterSQTrial" + the weight's suffix at the size's points.
    static QFont custom(FontWeight weight, FontSize size);
    static const QFont& h1();          // Regular 40
    static const QFont& h2();          // Regular 32
    static const QFont& h3();          // Regular 24
    static const QFont& h4();          // Regular 18
    static const QFont& h5();          // Medium 15
    static const QFont& bodyRegular(); // Regular 15
    static const QFont& bodyMedium();  // Medium 15
    static const QFont& bodyBold();    // Bold 15
    static const QFont& smallBody();   // Regular 13
    static const QFont& smallBodyBold(); // Bold 13
    static const QFont& subtitleBody(); // Regular 12
};

// The fonts of text fields, text views and measurement: family "Matter SQ
// Trial" at the regular weight.
struct NSFont {
    static const QFont& h1();           // 40
    static const QFont& h4();           // 18
    static const QFont& h5();           // 15
    static const QFont& subtitleBody(); // 12
    static const QFont& body();         // 15
    static const QFont& smallBody();    // 13
};

// Loads the type scale's faces most pages open with, and the toolkit's own
// font (scroll areas measure their size hints with it): the first measure in
// a face matches it against the system's fonts and reads its tables, which
// the first page would otherwise do on its way to the screen. Main thread.
void prepareCommonFaces();

// Width and height of the text drawn in the font on an unlimited area (only
// its own line breaks start lines), each rounded up to a whole pixel.
double stringWidth(const QString& text, const QFont& font);
double stringHeight(const QString& text, const QFont& font);

// "m:s" or "h:m:s" as seconds; empty pieces and pieces that are not whole
// numbers are dropped first; any other count of numbers gives 0.
double secondsFromTimestamp(std::string_view text);

// Opens the security pane of the system settings.
void openSecurityPreferences();

} // namespace velmora::app
