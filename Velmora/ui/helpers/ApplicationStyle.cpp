#include "Velmora/ui/helpers/ApplicationStyle.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QStyleOptionSlider>

#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app::style {
namespace {

// Menus: the application's card (white, a hairline outline, rounded where
// windows blend), its face, rows highlighted in plum.
constexpr int kMenuMargin = 6;      // round the rows, inside the outline
constexpr int kMenuRowHeight = 28;
constexpr int kMenuSeparatorHeight = 9;
constexpr int kMenuRowPadding = 12;  // before the text and after the shortcut or arrow
constexpr int kMenuCheckWidth = 22;  // the column of check marks, when the menu has one
constexpr int kMenuArrowWidth = 16;
constexpr int kMenuShortcutGap = 24;
constexpr double kMenuRadius = 8;
constexpr double kMenuRowRadius = 6;
constexpr double kMenuFontSize = 14;
constexpr double kMenuIconSide = 12;

constexpr const char* kMenuStyled = "velmoraMenuStyled";

QFont menuFont() { return font("MatterSQTrial-Regular", kMenuFontSize); }

// Draws the scroll bars and menus of the whole application and leaves focus
// marks to the controls themselves.
class ApplicationStyle final : public QProxyStyle {
public:
    explicit ApplicationStyle(QStyle* base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent: return scrollBarExtent;
        case PM_ScrollBarSliderMin: return scrollThumbMinLength;
        case PM_ScrollView_ScrollBarOverlap: return scrollBarExtent;
        case PM_ScrollView_ScrollBarSpacing: return 0;
        // The panel draws its own outline, inside the margins.
        case PM_MenuPanelWidth: return 0;
        case PM_MenuHMargin:
        case PM_MenuVMargin: return kMenuMargin;
        case PM_SubMenuOverlap: return 0;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
        if (item->menuItemType == QStyleOptionMenuItem::Separator) return {size.width(), kMenuSeparatorHeight};
        const QFontMetricsF metrics(menuFont());
        const QString text = item->text;
        const qsizetype tab = text.indexOf(u'\t');
        // Rounded up, with a point to spare: a title measured a hair short would end in "…".
        const auto advance = [&](const QString& part) { return int(std::ceil(metrics.horizontalAdvance(part))) + 1; };
        int width = kMenuRowPadding + advance(text.left(tab)) + kMenuRowPadding;
        if (tab >= 0) width += kMenuShortcutGap + advance(text.mid(tab + 1));
        if (item->menuHasCheckableItems) width += kMenuCheckWidth;
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) width += kMenuArrowWidth;
        return {width, std::max(kMenuRowHeight, int(std::ceil(metrics.height())) + 8)};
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
        if (element == PE_FrameMenu) return;
        if (element == PE_PanelMenu) {
            // Where windows do not blend, the whole rectangle is painted: no corner is left black.
            const double radius = surfaceRadius(kMenuRadius);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const QRectF card = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
            painter->setPen(QPen(color("neutral-85"), 1));
            painter->setBrush(color("neutral-00"));
            painter->drawRoundedRect(card, radius, radius);
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override {
        if (element == CE_MenuEmptyArea) return;  // the panel is already painted
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item) return QProxyStyle::drawControl(element, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = item->rect;
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            painter->setPen(QPen(color("neutral-75"), 1));
            const double y = r.center().y() + 0.5;
            painter->drawLine(QPointF(r.left() + kMenuRowPadding, y), QPointF(r.right() + 1 - kMenuRowPadding, y));
            painter->restore();
            return;
        }
        const bool enabled = item->state & State_Enabled;
        const bool selected = enabled && (item->state & State_Selected);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(color("plum-25"));
            painter->drawRoundedRect(QRectF(r), kMenuRowRadius, kMenuRowRadius);
        }
        const QColor ink = enabled ? color("dark-headings") : color("placeholder");
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        int left = r.left() + kMenuRowPadding;
        if (item->menuHasCheckableItems) {
            if (item->checked) {
                const QRectF mark(left, r.center().y() + 1 - kMenuIconSide / 2, kMenuIconSide, kMenuIconSide);
                painter->drawPixmap(mark, icon("checkmark", {kMenuIconSide, kMenuIconSide}, enabled ? color("links") : ink, ratio), QRectF());
            }
            left += kMenuCheckWidth;
        }
        int right = r.right() + 1 - kMenuRowPadding;
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            const QRectF arrow(right - kMenuIconSide, r.center().y() + 1 - kMenuIconSide / 2, kMenuIconSide, kMenuIconSide);
            painter->drawPixmap(arrow, icon("chevron-right", {kMenuIconSide, kMenuIconSide}, ink, ratio), QRectF());
            right -= kMenuArrowWidth;
        }
        painter->setFont(menuFont());
        const QString text = item->text;
        const qsizetype tab = text.indexOf(u'\t');
        const QRect textRect(left, r.top(), std::max(0, right - left), r.height());
        if (tab >= 0) {
            painter->setPen(enabled ? color("placeholder") : ink);
            painter->drawText(textRect, int(Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine), text.mid(tab + 1));
        }
        painter->setPen(ink);
        const QString label = painter->fontMetrics().elidedText(text.left(tab), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextHideMnemonic), label);
        painter->restore();
    }

    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && !menu->property(kMenuStyled).toBool()) {
            // Before its window is made: see-through, so the corners can be round, where windows blend.
            menu->setProperty(kMenuStyled, true);
            if (!menu->testAttribute(Qt::WA_WState_Created)) seeThroughWhereBlending(*menu);
            menu->setFont(menuFont());
        }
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

const QString& stockDialogStyleSheet() {
    static const QString sheet = [] {
        const auto c = [](const char* name) { return color(name).name(QColor::HexRgb); };
        const QString chevron = QString::fromStdString(imageFile("chevron-down").value_or(std::string()));
        QString text = QStringLiteral(R"(
* { font-family: "%1"; font-size: 14px; color: %2; }
QDialog { background: %3; }
QPushButton { background: %4; border: 1px solid %5; border-radius: 15px; padding: 5px 18px; min-height: 18px; min-width: 64px; }
QPushButton:hover { background: %6; }
QPushButton:default { background: %7; border-color: %7; color: %8; }
QPushButton:default:hover { background: %9; border-color: %9; }
QPushButton:disabled { background: %10; border-color: %11; color: %12; }
QLineEdit, QComboBox { background: %4; border: 1px solid %11; border-radius: 6px; padding: 4px 8px; selection-background-color: %13; selection-color: %2; }
QLineEdit:focus, QComboBox:focus { border-color: %7; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url("%14"); width: 10px; height: 10px; }
QComboBox QAbstractItemView { background: %4; border: 1px solid %11; selection-background-color: %13; selection-color: %2; }
QTreeView, QListView { background: %4; border: 1px solid %11; border-radius: 6px; selection-background-color: %13; selection-color: %2; }
QHeaderView::section { background: %3; border: none; border-bottom: 1px solid %6; padding: 4px 8px; color: %15; }
QToolButton { background: transparent; border: none; border-radius: 4px; padding: 3px; }
QToolButton:hover { background: %6; }
QLabel { background: transparent; }
)");
        return text.arg(QString::fromUtf8(rawValue(FontFamily::matterSQ)), c("dark-headings"), c("neutral-25"), c("neutral-00"), c("neutral-100"),
                        c("neutral-75"), c("links"), c("light-headings"), c("dark-plum-100"))
            .arg(c("neutral-50"), c("neutral-85"), c("placeholder"), c("plum-25"), chevron, c("dark-body"));
    }();
    return sheet;
}

void installApplicationStyle(QApplication& app) {
    if (dynamic_cast<ApplicationStyle*>(app.style())) return;
    QStyle* base = QStyleFactory::create(QStringLiteral("Fusion"));
    app.setStyle(new ApplicationStyle(base));
}

} // namespace velmora::app::style
