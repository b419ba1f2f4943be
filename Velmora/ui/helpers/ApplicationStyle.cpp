#include "Velmora/ui/helpers/ApplicationStyle.h"

#include <algorithm>

#include <QApplication>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app::style {
namespace {

// Draws the scroll bars of the whole application and leaves focus marks to
// the controls themselves.
class ApplicationStyle final : public QProxyStyle {
public:
    explicit ApplicationStyle(QStyle* base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent: return scrollBarExtent;
        case PM_ScrollBarSliderMin: return scrollThumbMinLength;
        case PM_ScrollView_ScrollBarOverlap: return scrollBarExtent;
        case PM_ScrollView_ScrollBarSpacing: return 0;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        switch (hint) {
        // Laid over the viewport, so content keeps its width and no groove cuts it.
        case SH_ScrollBar_Transient: return 1;
        case SH_ScrollBar_ContextMenu: return 0;
        case SH_ScrollBar_LeftClickAbsolutePosition: return 1;
        case SH_LineEdit_PasswordCharacter: return u'\u2022';
        default: return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        if (control != CC_ScrollBar) return QProxyStyle::subControlRect(control, option, sub, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar) return {};
        const QRect r = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? r.width() : r.height();
        const int range = bar->maximum - bar->minimum;
        int thumb = length;
        if (range > 0) {
            thumb = int(qint64(bar->pageStep) * length / (qint64(range) + bar->pageStep));
            thumb = std::clamp(thumb, std::min(scrollThumbMinLength, length), length);
        }
        const int start =
            sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb, bar->upsideDown);
        auto along = [&](int from, int size) {
            return horizontal ? QRect(r.left() + from, r.top(), size, r.height())
                              : QRect(r.left(), r.top() + from, r.width(), size);
        };
        switch (sub) {
        case SC_ScrollBarSubLine:
        case SC_ScrollBarAddLine: return {};
        case SC_ScrollBarGroove: return r;
        case SC_ScrollBarSlider: return along(start, thumb);
        case SC_ScrollBarSubPage: return along(0, start);
        case SC_ScrollBarAddPage: return along(start + thumb, length - start - thumb);
        default: return {};
        }
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                     const QWidget* widget) const override {
        if (control != CC_ScrollBar) return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
            if (subControlRect(control, option, sub, widget).contains(point)) return sub;
        }
        return SC_None;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control != CC_ScrollBar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar || bar->maximum <= bar->minimum) return;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const bool active = (bar->state & (State_MouseOver | State_Sunken)) ||
                            (bar->activeSubControls & SC_ScrollBarSlider);
        const double width = active ? scrollThumbWideWidth : scrollThumbWidth;
        const QRectF slot = subControlRect(control, option, SC_ScrollBarSlider, widget);
        // Centred across the bar, inset along it so the ends stay round.
        const double inset = (scrollBarExtent - width) / 2;
        QRectF thumb = horizontal ? QRectF(slot.left() + inset, slot.bottom() + 1 - inset - width,
                                           slot.width() - 2 * inset, width)
                                  : QRectF(slot.right() + 1 - inset - width, slot.top() + inset, width,
                                           slot.height() - 2 * inset);
        if (thumb.isEmpty()) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(scrollThumbColor(active));
        painter->drawRoundedRect(thumb, width / 2, width / 2);
        painter->restore();
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (qobject_cast<QLineEdit*>(widget)) widget->setAttribute(Qt::WA_MacShowFocusRect, false);
        // Every control the Tab key reaches shows it; text fields show their caret instead.
        const bool typesText = qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
                               qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget);
        // A scrolling area is no control: what it holds takes the keyboard, and
        // a list that keeps a Tab stop marks its own current row.
        if (qobject_cast<QScrollArea*>(widget) && widget->focusPolicy() == Qt::StrongFocus) widget->setFocusPolicy(Qt::NoFocus);
        const bool scrolls = qobject_cast<QAbstractScrollArea*>(widget) && !typesText;
        const bool marked = widget->findChild<QWidget*>(QStringLiteral("focusMark"), Qt::FindDirectChildrenOnly);
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->isWindow() && !widget->focusProxy() && !typesText && !scrolls && !marked) {
            // Its corners unknown, the ring is nearly square: it then clears square corners too.
            ViewHelpers::focusMark(*widget, findColor("links").value_or(QColor(107, 63, 160)), 2);
        }
    }
    using QProxyStyle::polish;
};

} // namespace

QColor scrollThumbColor(bool active) {
    // Dark and half see-through: it reads on white, grey and plum grounds alike.
    QColor thumb = findColor("neutral-100").value_or(QColor(28, 28, 33));
    thumb.setAlphaF(active ? 0.55F : 0.35F);
    return thumb;
}

void installApplicationStyle(QApplication& app) {
    if (dynamic_cast<ApplicationStyle*>(app.style())) return;
    QStyle* base = QStyleFactory::create(QStringLiteral("Fusion"));
    app.setStyle(new ApplicationStyle(base));
}

} // namespace velmora::app::style
