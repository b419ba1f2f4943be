#include "Velmora/ui/helpers/WidgetText.h"

#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>

#include "Velmora/ui/controls/ImageView.h"

#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app::widgettext {

QString localized(const char* key) { return LocalizedStrings::lookup("Localizable", key, {}, key); }

Text* text(const QString& content, std::string_view face, double size, std::string_view color, double lineSpacing,
           const char* objectName) {
    auto* label = new Text(content);
    label->setFont(style::font(face, size));
    label->setLineSpacing(lineSpacing);
    style::setTextColor(*label, color);
    if (objectName) label->setObjectName(objectName);
    return label;
}

QString ElidingText::shownText() const { return fontMetrics().elidedText(text(), mode_, contentsRect().width()); }

void ElidingText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

ElidingText* line(const QString& content, std::string_view face, double size, std::string_view color, Qt::TextElideMode mode,
                  const char* objectName) {
    auto* label = new ElidingText(content, mode);
    label->setFont(style::font(face, size));
    style::setTextColor(*label, color);
    if (objectName) label->setObjectName(objectName);
    return label;
}

void recolor(QLabel& label, std::string_view color) { style::setTextColor(label, color); }

ImageView* tintedImage(const char* name, double side, const char* color) {
    auto* view = new ImageView(style::image(name, {side, side}, 2));
    view->setTemplateTint(style::color(color));
    view->setFixedSize(int(side), int(side));
    return view;
}

QScrollArea* transparentScroll(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransparentWidget(*scroll, content);
    return scroll;
}

void dropLater(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clearLayoutLater(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        dropLater(item->widget());
        delete item;
    }
}

} // namespace velmora::app::widgettext
