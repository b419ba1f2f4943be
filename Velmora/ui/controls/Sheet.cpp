#include "Velmora/ui/controls/Sheet.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "Velmora/ui/helpers/Popover.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

namespace sheet_look {
namespace {

constexpr int kShadowSteps = 8;
constexpr double kShadowAlpha = 0.22;
constexpr double kShadowDrop = 6;
// Where the sheet is opaque, its outline sits in this band round the content.
constexpr int kOpaqueOutline = 1;

QColor outline() { return style::findColor("neutral-85").value_or(QColor(201, 201, 206)); }

} // namespace
} // namespace sheet_look

SheetWindow::SheetWindow(QWidget* window)
    : QDialog(window ? window->window() : nullptr,
              window ? (Qt::Sheet | Qt::FramelessWindowHint) : (Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)),
      window_(window ? window->window() : nullptr), ground_(style::findColor("neutral-00").value_or(Qt::white)) {
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    style::seeThroughWhereBlending(*this);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    applyBlending();
    style::whenBlendingChanges(*this, [this] { applyBlending(); });
}

SheetWindow::~SheetWindow() { delete backdrop_.data(); }

void SheetWindow::setContent(QWidget* content) {
    if (content_ == content) return;
    if (QWidget* old = content_) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    content_ = content;
    if (content) layout()->addWidget(content);
    fitToContent();
}

void SheetWindow::setGround(const QColor& ground) {
    ground_ = ground;
    update();
}

QRect SheetWindow::cardRect() const {
    const QMargins m = layout()->contentsMargins();
    return rect().marginsRemoved(m);
}

void SheetWindow::applyBlending() {
    const int margin = style::windowsBlend() ? shadowMargin : sheet_look::kOpaqueOutline;
    layout()->setContentsMargins(margin, margin, margin, margin);
    fitToContent();
    update();
}

void SheetWindow::fitToContent() {
    // Its whole content, wrapped texts at their full height: adjustSize()
    // would cut a window to two thirds of a small screen.
    if (QLayout* column = layout()) {
        column->activate();
        QSize size = column->totalSizeHint().expandedTo(column->totalMinimumSize());
        if (column->hasHeightForWidth()) size.setHeight(column->totalHeightForWidth(size.width()));
        resize(size);
        // Held narrower than its hint (a small screen), it grows to show its wrapped lines whole.
        if (column->hasHeightForWidth()) {
            const int needed = column->totalHeightForWidth(width());
            if (needed > height()) resize(width(), needed);
        }
    }
    // Centred over its window, or on the screen when it has none.
    QRect over;
    if (window_) over = window_->geometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen()) over = screen->availableGeometry();
    if (over.isValid()) move(over.center() - QPoint(width() / 2, height() / 2));
}

void SheetWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!style::windowsBlend()) {
        // Opaque and square: nothing here may be left transparent.
        painter.fillRect(rect(), ground_);
        painter.setPen(QPen(sheet_look::outline(), sheet_look::kOpaqueOutline));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    const QRectF card = QRectF(cardRect());
    if (card.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.save();
    painter.translate(0, sheet_look::kShadowDrop);
    for (int i = sheet_look::kShadowSteps; i >= 1; --i) {
        QColor c(0, 0, 0);
        c.setAlphaF(float(sheet_look::kShadowAlpha / sheet_look::kShadowSteps));
        painter.setPen(QPen(c, 2.0 * i * shadowMargin / sheet_look::kShadowSteps / 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(shape);
    }
    painter.restore();
    painter.setPen(QPen(sheet_look::outline(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(-0.5, -0.5, 0.5, 0.5), cornerRadius + 0.5, cornerRadius + 0.5);
}

void SheetWindow::showEvent(QShowEvent* event) {
    if (window_ && !backdrop_) backdrop_ = dimWindow(*window_);
    fitToContent();
    QDialog::showEvent(event);
}

void SheetWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    delete backdrop_.data();
}

bool SheetWindow::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // The content grew or shrank: the sheet follows it, centred again.
    if (event->type() == QEvent::LayoutRequest && isVisible()) fitToContent();
    return handled;
}

SheetPresenter::SheetPresenter(QWidget& host, std::function<QWidget*()> makeContent, std::function<void()> onDismiss)
    : QObject(&host), host_(host), makeContent_(std::move(makeContent)), onDismiss_(std::move(onDismiss)) {}

SheetPresenter::~SheetPresenter() {
    if (dialog_) {
        closing_ = true;
        dialog_->hide();
        dialog_->deleteLater();
    }
}

void SheetPresenter::setPresented(bool presented) {
    if (presented == isPresented()) return;
    if (!presented) {
        closing_ = true;
        SheetWindow* dialog = dialog_;
        dialog_ = nullptr;
        content_ = nullptr;
        dialog->close();
        dialog->deleteLater();
        closing_ = false;
        return;
    }
    auto* dialog = new SheetWindow(&host_);
    dialog->setObjectName(QString::fromLatin1(objectName));
    QWidget* content = makeContent_ ? makeContent_() : nullptr;
    if (content) dialog->setContent(content);
    // Escape and closing the window end here; a close the host asked for does not report back.
    QObject::connect(dialog, &QDialog::finished, this, [this](int) {
        if (!closing_) dismissed();
    });
    dialog_ = dialog;
    content_ = content;
    dialog->open();
}

void SheetPresenter::dismissed() {
    if (!dialog_) return;
    SheetWindow* dialog = dialog_;
    dialog_ = nullptr;
    content_ = nullptr;
    dialog->hide();
    dialog->deleteLater();
    if (onDismiss_) onDismiss_();
}

} // namespace velmora::app
