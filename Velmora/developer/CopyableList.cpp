#include "Velmora/developer/CopyableList.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Styles.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app::developer {

namespace {

constexpr double badgeRadius = 4;
constexpr double badgeFontSize = 15;
constexpr double defaultFontSize = 13;

// The button's icon with the default padding on every side.
int buttonSide() { return CopyableList::iconSize + 2 * style::defaultPadding; }

class CopyableDelegate : public RowDelegate {
public:
    CopyableDelegate(CopyableList& list) : RowDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int row = index.row();
        const CopyableList::Row& shown = list_.shown(row);
        const QRect rect = option.rect;
        painter->save();
        painter->fillRect(rect, shown.background);
        const QRect button = list_.copyButtonRect(rect);
        const int left = rect.left() + CopyableList::horizontalPadding;
        QRect badge;
        if (list_.badgeShowing(row)) {
            badge = QRect(button.left() - CopyableList::badgeWidth - style::defaultSpacing,
                          button.center().y() - CopyableList::badgeHeight / 2, CopyableList::badgeWidth, CopyableList::badgeHeight);
            painter->setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(badge), badgeRadius, badgeRadius);
            painter->fillPath(path, style::hex("#3F3F3F"));
            paintText(*painter, badge, LocalizedStrings::copied(), style::font("MatterSQTrial-Light", badgeFontSize), Qt::white,
                      Qt::AlignCenter);
        }
        const int titleEnd = (badge.isNull() ? button.left() : badge.left()) - style::defaultSpacing;
        paintText(*painter, QRect(left, button.top(), std::max(0, titleEnd - left), button.height()), shown.title,
                  CopyableList::defaultFont(), Qt::black);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        const QPixmap icon = style::icon("copy", QSizeF(CopyableList::iconSize, CopyableList::iconSize), QColor(Qt::black), ratio);
        const QSizeF iconSize = icon.deviceIndependentSize();
        painter->drawPixmap(QPointF(button.center().x() + 1 - iconSize.width() / 2, button.center().y() + 1 - iconSize.height() / 2),
                            icon);
        if (shown.text) {
            double height = 0;
            const auto layout = layoutText(*shown.text, CopyableList::defaultFont(), rect.width() - CopyableList::horizontalPadding, height);
            painter->setPen(Qt::black);
            layout->draw(painter, QPointF(left, button.bottom() + 1), {}, rect);
        }
        paintFocus(*painter, option);
        painter->restore();
    }

protected:
    int measure(const QModelIndex& index, int width) const override {
        const CopyableList::Row& shown = list_.shown(index.row());
        double height = 0;
        if (shown.text) layoutText(*shown.text, CopyableList::defaultFont(), width - CopyableList::horizontalPadding, height);
        return buttonSide() + int(height);
    }
    std::optional<std::int64_t> key(const QModelIndex& index) const override {
        return std::int64_t(list_.generation() << 40) + index.row();
    }

private:
    CopyableList& list_;
};

} // namespace

CopyableList::CopyableList(QAbstractItemModel& model, RowOf rowOf, Copy copy, QWidget* parent)
    : RowList(parent), rowOf_(std::move(rowOf)), copy_(std::move(copy)) {
    setItemDelegate(new CopyableDelegate(*this));
    // What a row shows is worked out once, as it arrives.
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        rows_.resize(std::max<std::size_t>(rows_.size(), std::size_t(last) + 1));
        for (int row = first; row <= last; ++row) rows_[std::size_t(row)] = {rowOf_(row), false};
    });
    connect(&model, &QAbstractItemModel::modelReset, this, [this, &model] {
        ++generation_;
        rows_.clear();
        for (int row = 0; row < model.rowCount(); ++row) rows_.push_back({rowOf_(row), false});
    });
    for (int row = 0; row < model.rowCount(); ++row) rows_.push_back({rowOf_(row), false});
    setModel(&model);
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) { copyRow(index.row()); });
}

void CopyableList::setEmptyText(QString text) {
    emptyText_ = std::move(text);
    viewport()->update();
}

void CopyableList::paintEvent(QPaintEvent* event) {
    RowList::paintEvent(event);
    if (!rows_.empty() || emptyText_.isEmpty()) return;
    QPainter painter(viewport());
    painter.setFont(defaultFont());
    painter.setPen(style::color("dark-body"));
    const QRect area = viewport()->rect().adjusted(3 * horizontalPadding, 0, -3 * horizontalPadding, 0);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
}

bool CopyableList::badgeShowing(int row) const {
    return row >= 0 && std::size_t(row) < rows_.size() && rows_[std::size_t(row)].copiedOverlayShowing;
}

void CopyableList::copyRow(int row) {
    if (row < 0 || std::size_t(row) >= rows_.size()) return;
    rows_[std::size_t(row)].copiedOverlayShowing = true;
    viewport()->update();
    ClockTimer::after(badgeMilliseconds / 1000.0, DispatchQueue::main(), [self = QPointer(this), generation = generation_, row] {
        if (!self || self->generation_ != generation || std::size_t(row) >= self->rows_.size()) return;
        self->rows_[std::size_t(row)].copiedOverlayShowing = false;
        self->viewport()->update();
    });
    if (copy_) copy_(row);
}

QRect CopyableList::copyButtonRect(const QRect& rowRect) const {
    const int side = buttonSide();
    return {rowRect.right() + 1 - side, rowRect.top(), side, side};
}

QFont CopyableList::defaultFont() { return style::font("MatterSQTrial-Regular", defaultFontSize); }

QColor CopyableList::stripeColor() { return style::color("neutral-50"); }

void CopyableList::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool overButton = index.isValid() && copyButtonRect(visualRect(index)).contains(event->position().toPoint());
    viewport()->setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    RowList::mouseMoveEvent(event);
}

void CopyableList::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() &&
        copyButtonRect(visualRect(index)).contains(event->position().toPoint())) {
        copyRow(index.row());
        event->accept();
        return;
    }
    RowList::mouseReleaseEvent(event);
}

QWidget* clearButton(std::function<void()> action, QWidget* parent) {
    constexpr int side = 30;
    auto* circle = new QLabel;
    circle->setFixedSize(side, side);
    circle->setAlignment(Qt::AlignCenter);
    const qreal ratio = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    QPixmap face(QSize(side, side) * ratio);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(0, 0, side, side));
        const QPixmap can = style::icon("trash", QSizeF(side * 0.6, side * 0.6), Styles::red(), ratio);
        const QSizeF size = can.deviceIndependentSize();
        painter.drawPixmap(QPointF((side - size.width()) / 2, (side - size.height()) / 2), can);
    }
    circle->setPixmap(face);
    auto* content = new QWidget;
    auto* padded = new QVBoxLayout(content);
    padded->setContentsMargins(style::defaultPadding, style::defaultPadding, style::defaultPadding, style::defaultPadding);
    padded->setSpacing(0);
    padded->addWidget(circle);
    auto* button = new VmButton(content, nullptr, std::move(action), std::nullopt, std::nullopt, parent);
    button->setObjectName("clear");
    button->setAccessibleName(QStringLiteral("Clear"));
    return button;
}

} // namespace velmora::app::developer
