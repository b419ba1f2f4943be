#pragma once
// The look of what Qt draws itself, for the whole application: thin scroll
// bars laid over their content (no arrows, a thumb that reads against any
// ground, wider under the pointer), no stock focus rectangles (controls ring
// themselves, see style::markKeyboardFocus), bullets in password fields.
#include <QColor>
#include <QString>

class QApplication;

namespace velmora::app::style {

inline constexpr int scrollBarExtent = 10;      // the bar's reach over the content
inline constexpr int scrollThumbWidth = 6;      // the thumb at rest
inline constexpr int scrollThumbWideWidth = 8;  // under the pointer or dragged
inline constexpr int scrollThumbMinLength = 24;

// Installed once on the application; again changes nothing.
void installApplicationStyle(QApplication& app);
// The look of a stock dialog the toolkit builds itself (the file dialog where
// the desktop offers none of its own): the application's faces, pills for its
// push buttons, its fields and lists. A style sheet for that dialog alone.
const QString& stockDialogStyleSheet();
// The thumb's colour at rest and under the pointer.
QColor scrollThumbColor(bool active);

} // namespace velmora::app::style
