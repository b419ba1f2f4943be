#pragma once
// The one style module of the views: named colours and images, fonts, the
// shared button styles and card, metrics shared across views, and the switch
// that turns animations into jumps.
//
//   title->setFont(style::font("MatterSQTrial-Medium", 15));
//   style::setTextColor(*title, "dark-headings");
//   icon->setPixmap(style::icon("close", {24, 24}, style::color("dark-headings"), devicePixelRatioF()));
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QSizeF>

#include "Velmora/ui/helpers/Assets.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Styles.h"

class QObject;
class QPainterPath;
class QRegion;
class QWidget;

namespace velmora::app::style {

// ---- Metrics shared by several views (points = logical pixels) ----
inline constexpr int defaultSpacing = 8;   // a stack's spacing when none is given
inline constexpr int defaultPadding = 16;  // padding when no length is given
inline constexpr int invokedCardWidth = 340;
inline constexpr int invokedCardExpandedWidth = 680;
inline constexpr int dotsWindowWidth = invokedCardExpandedWidth + 148;
inline constexpr int dotsWindowHeight = 656;
inline constexpr int dotSize = 44;
inline constexpr int cardHeaderHeight = 50;

// ---- Colours ----
// The catalogue's colour. A missing name is reported and gives missingColor.
QColor color(std::string_view name);
std::optional<QColor> findColor(std::string_view name);
// Drawn where a named colour is missing, so the fault shows.
inline const QColor missingColor{255, 0, 255};
// A fixed colour from a hex text: 3, 6 or 8 (AARRGGBB) digits.
QColor hex(std::string_view text);
// `color` mixed toward `other` by `t`, clamped to 0...1 (springs overshoot).
QColor mix(const QColor& color, const QColor& other, double t);

// Text colour and background of a stock widget through its palette.
void setTextColor(QWidget& widget, const QColor& color);
void setTextColor(QWidget& widget, std::string_view colorName);
inline void setTextColor(QWidget& widget, const char* colorName) { setTextColor(widget, std::string_view(colorName)); }
void setBackgroundColor(QWidget& widget, const QColor& color);
// Rings a focusable control while the keyboard brought the focus to it.
inline constexpr double focusMarkRadius = 6;
void markKeyboardFocus(QWidget& control, double cornerRadius = focusMarkRadius);

// ---- Images ----
// The file of a named image (SVG first, then PNG); absent when missing.
std::optional<std::string> imageFile(std::string_view name);
// The image at its own size, or drawn to fit `size` points (aspect kept,
// centred) at the device pixel ratio. Missing: reported, null image.
QImage image(std::string_view name, QSizeF size = {}, qreal devicePixelRatio = 1);
// As image(), as a pixmap for labels and buttons; with a tint the image is
// a template: every drawn pixel takes the tint, keeping its coverage.
QPixmap icon(std::string_view name, QSizeF size, std::optional<QColor> tint = std::nullopt,
             qreal devicePixelRatio = 1);

// ---- Fonts ----
// A face of the family ("MatterSQTrial-Medium") at a size in pixels. An
// unknown weight suffix gives the regular weight; with the bundled faces
// missing the default family is used (logged once).
QFont font(std::string_view face, double pixelSize);
// Registers the bundled faces once; false (logged) when none could be loaded.
bool registerFonts();
// Hands the bundled faces' folder to the font configuration without Qt; any
// thread, before Qt's font database is first read (registerFonts() then only
// checks that Qt lists them). Once.
void addBundledFacesAhead();
// Until registerFonts() is called, font() names the family without
// registering the faces: registering starts Qt's whole font database, which a
// first window without text does not need before it is painted.
void deferFontRegistration();

// ---- Missing assets ----
// Receives "Unable to load color asset named <n>." and "Unable to load image
// asset named <n>."; the default logs an error. Tests install one that fails.
using MissingAssetHandler = std::function<void(const std::string& message)>;
void setMissingAssetHandler(MissingAssetHandler handler);

// ---- Windows over the desktop ----
// Whether the screen blends see-through windows with what lies behind them
// (a compositing manager runs). Where it does not, whatever a window leaves
// transparent shows black: the floating surfaces (the dot, pills, cards,
// popovers, tooltips, sheets, alerts, notices, menus) are then drawn opaque,
// with square corners, no shadow and no see-through backdrop.
bool windowsBlend();
// `radius` where windows blend; 0 where surfaces are drawn opaque.
double surfaceRadius(double radius);
// Calls `changed` on the main thread, while `context` lives, each time
// windows start or stop blending.
void whenBlendingChanges(QObject& context, std::function<void()> changed);
// Makes the top-level `window` see-through (an alpha channel of its own)
// where the screen blends windows and opaque where it does not: a screen
// without a compositing manager shows a see-through window's whole rectangle
// black, its cut (mask) or not. Its native window is made again on a change,
// a shown window shown again (a popup stays closed). Call before it is shown,
// instead of setting Qt::WA_TranslucentBackground.
void seeThroughWhereBlending(QWidget& window);
// Where windows do not blend, cuts the top-level `window` down to `surface`
// (in its own coordinates) so nothing it leaves transparent is shown, and
// only the surface takes clicks; where they blend, takes the cut away.
void fitWindowToSurface(QWidget& window, const QRegion& surface);
void fitWindowToSurface(QWidget& window, const QPainterPath& surface);

// ---- Animations ----
// The process's one switch (the same as Activity's): when off every
// animation jumps to its end.
void setAnimationsEnabled(bool enabled);
bool animationsEnabled();
// `milliseconds` while animations run, else 0.
int duration(int milliseconds);

} // namespace velmora::app::style
