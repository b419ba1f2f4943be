#pragma once
// Pieces shared by the recording and speaker views: a plain-text label in one
// face, size, colour and line spacing; the lookup of a localisable key whose
// text is the key itself; tinted icons, see-through scroll areas, and views
// removed from inside their own clicks.
#include <string_view>

#include <QString>

#include "Velmora/ui/helpers/Modifiers.h"

class QLayout;
class QScrollArea;

namespace velmora::app {
class ImageView;
}

namespace velmora::app::widgettext {

// One line of text ending in, or cut in the middle by, "…" when too narrow.
class ElidingText : public ElidedText {
public:
    ElidingText(const QString& text, Qt::TextElideMode mode) : ElidedText(text), mode_(mode) {}
    Qt::TextElideMode elideMode() const { return mode_; }
    // What is drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
};

// The default table's text for `key`, else the key.
QString localized(const char* key);

// Plain text (never read as markup), named for tests.
Text* text(const QString& content, std::string_view face, double size, std::string_view color, double lineSpacing = 0,
           const char* objectName = nullptr);
// One line ending in "…" when narrower than the text.
ElidingText* line(const QString& content, std::string_view face, double size, std::string_view color,
                 Qt::TextElideMode mode = Qt::ElideRight, const char* objectName = nullptr);
// Recolours a label made by the above.
void recolor(QLabel& label, std::string_view color);

// An image asset drawn as a template in one colour, `side` square.
ImageView* tintedImage(const char* name, double side, const char* color);
// A vertical scroll area that shows its parent's background.
QScrollArea* transparentScroll(QWidget* content);
// Takes the widget out of its parent now and deletes it later: it may be
// the one whose click is running.
void dropLater(QWidget* widget);
// The same for every widget of the layout; the layout is left empty.
void clearLayoutLater(QLayout* layout);

} // namespace velmora::app::widgettext
