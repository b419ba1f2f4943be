#include "Velmora/ui/controls/CenteredContent.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace {

constexpr double kCrossSize = 10;

std::function<QWidget*()>& mainWindowFinder() {
    static std::function<QWidget*()> finder;
    return finder;
}

} // namespace

CenteredContentView::CenteredContentView(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    column->addStretch();
    column->addWidget(content_, 0, Qt::AlignHCenter);
    column->addStretch();
    row->addStretch();
    row->addLayout(column);
    row->addStretch();
}

CloseBarButton::CloseBarButton(bool isOnboarding, QWidget* parent) : QAbstractButton(parent), isOnboarding_(isOnboarding) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    style::markKeyboardFocus(*this);
    setAccessibleName(QStringLiteral("Close"));
    connect(this, &QAbstractButton::clicked, this, [this] { tapped(); });
}

void CloseBarButton::setMainWindowFinder(std::function<QWidget*()> finder) { mainWindowFinder() = std::move(finder); }

void CloseBarButton::tapped() {
    isHovered_ = false;
    update();
    // The application's main window; without a running application delegate
    // (a view shown on its own), the window the button sits in.
    QWidget* mainWindow = mainWindowFinder() ? mainWindowFinder()() : nullptr;
    if (!mainWindow) mainWindow = window();
    if (mainWindow && mainWindow != this) mainWindow->close();
    if (isOnboarding_) {
        Telemetry::recordV2(Telemetry::Command::velmora_closed, {{Telemetry::MDKeys::source, Telemetry::MDValues::client}});
    }
}

void CloseBarButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    isHovered_ = true;
    update();
}

void CloseBarButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    isHovered_ = false;
    update();
}

void CloseBarButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    isHovered_ = false;
}

void CloseBarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const double side = std::min(r.width(), r.height());
    const QRectF circle(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QColor fill = style::color("close");
    fill.setAlphaF(fill.alphaF() * circleOpacity());
    QPainterPath path;
    path.addEllipse(circle);
    p.fillPath(path, fill);
    if (!isHovered_) return;
    const QSizeF cross(kCrossSize, kCrossSize);
    const QPixmap icon = style::icon("close", cross, style::color("closeButton"), devicePixelRatioF());
    p.drawPixmap(QRectF(r.center() - QPointF(cross.width() / 2, cross.height() / 2), cross), icon, QRectF(icon.rect()));
}

} // namespace velmora::app
