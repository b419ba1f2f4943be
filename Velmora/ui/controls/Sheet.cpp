#include "Velmora/ui/controls/Sheet.h"

#include <QDialog>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Velmora/ui/helpers/Popover.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

namespace sheet_look {
namespace {

constexpr int kShadowMargin = 24;
constexpr double kRadius = 16;
constexpr int kShadowSteps = 8;
constexpr double kShadowAlpha = 0.22;
constexpr double kShadowDrop = 6;

// The sheet's window: its content lifted off the dimmed window by a soft
// shadow and a hairline outline round its card.
class SheetDialog final : public QDialog {
public:
    explicit SheetDialog(QWidget* window) : QDialog(window, Qt::Sheet | Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const QRectF card = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
        if (card.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(card, kRadius, kRadius);
        painter.save();
        painter.translate(0, kShadowDrop);
        for (int i = kShadowSteps; i >= 1; --i) {
            QColor c(0, 0, 0);
            c.setAlphaF(float(kShadowAlpha / kShadowSteps));
            painter.setPen(QPen(c, 2.0 * i * kShadowMargin / kShadowSteps / 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(shape);
        }
        painter.restore();
        painter.setPen(QPen(style::findColor("neutral-85").value_or(QColor(201, 201, 206)), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(-0.5, -0.5, 0.5, 0.5), kRadius + 0.5, kRadius + 0.5);
    }
};

} // namespace
} // namespace sheet_look

SheetPresenter::SheetPresenter(QWidget& host, std::function<QWidget*()> makeContent, std::function<void()> onDismiss)
    : QObject(&host), host_(host), makeContent_(std::move(makeContent)), onDismiss_(std::move(onDismiss)) {}

SheetPresenter::~SheetPresenter() {
    delete backdrop_.data();
    if (dialog_) {
        closing_ = true;
        dialog_->deleteLater();
    }
}

void SheetPresenter::setPresented(bool presented) {
    if (presented == isPresented()) return;
    if (!presented) {
        closing_ = true;
        QDialog* dialog = dialog_;
        dialog_ = nullptr;
        content_ = nullptr;
        delete backdrop_.data();
        dialog->close();
        dialog->deleteLater();
        closing_ = false;
        return;
    }
    auto* dialog = new sheet_look::SheetDialog(host_.window());
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(sheet_look::kShadowMargin, sheet_look::kShadowMargin, sheet_look::kShadowMargin,
                               sheet_look::kShadowMargin);
    column->setSpacing(0);
    QWidget* content = makeContent_ ? makeContent_() : nullptr;
    if (content) column->addWidget(content);
    // Escape and closing the window end here; a close the host asked for does not report back.
    QObject::connect(dialog, &QDialog::finished, this, [this](int) {
        if (!closing_) dismissed();
    });
    dialog_ = dialog;
    content_ = content;
    if (QWidget* window = host_.window()) backdrop_ = dimWindow(*window);
    dialog->adjustSize();
    if (QWidget* window = host_.window()) {
        const QRect frame = window->geometry();
        dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    dialog->open();
}

void SheetPresenter::dismissed() {
    if (!dialog_) return;
    QDialog* dialog = dialog_;
    dialog_ = nullptr;
    content_ = nullptr;
    delete backdrop_.data();
    dialog->deleteLater();
    if (onDismiss_) onDismiss_();
}

} // namespace velmora::app
