#include "Velmora/ui/controls/VmErrorView.h"

#include <cmath>

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace vm_error_view {
namespace {

constexpr int kTileSize = 48;
constexpr int kTileIconSize = 24;
constexpr double kTileRadius = 8;
constexpr double kTileOpacity = 0.1;
constexpr int kBelowTile = 24;
constexpr int kBelowTitle = 8;
constexpr int kSubtitleMargin = 32;
constexpr int kButtonHeight = 48;
constexpr double kButtonRadius = 16;
constexpr int kButtonMargin = 16;
constexpr int kAboveButton = 32;
// Past this a long explanation wraps rather than widening its sheet.
constexpr int kWidestPreferred = 420;

class Tile : public QWidget {
public:
    explicit Tile(const QImage& image) {
        setFixedSize(kTileSize, kTileSize);
        auto* icon = new ImageView(image, ImageView::ContentMode::fit, this);
        icon->setTemplateTint(style::color("error"));
        icon->setGeometry((kTileSize - kTileIconSize) / 2, (kTileSize - kTileIconSize) / 2, kTileIconSize, kTileIconSize);
        icon->setObjectName("icon");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = style::color("error");
        fill.setAlphaF(fill.alphaF() * kTileOpacity);
        p.fillPath(painting::roundedRect(QRectF(rect()), kTileRadius), fill);
    }
};

class WideButtonShape : public QWidget {
public:
    explicit WideButtonShape(const QString& label) {
        setFixedHeight(kButtonHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* text = new Text(label, this);
        bodyRegularText(*text);
        style::setTextColor(*text, "light-headings");
        text->setAlignment(Qt::AlignCenter);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(painting::roundedRect(QRectF(rect()), kButtonRadius), style::color("woodsmoke"));
    }
};

Text* styledText(const QString& text, void (*preset)(QLabel&), const char* color) {
    auto* label = new Text(text);
    preset(*label);
    style::setTextColor(*label, color);
    return label;
}

} // namespace
} // namespace vm_error_view

const std::vector<VmErrorView::Shadow>& VmErrorView::shadows() {
    static const std::vector<Shadow> list{{0.1, 0, 0}, {0.1, 7, 6}, {0.09, 12.5, 25}, {0.05, 17, 56}, {0.01, 20, 99}, {0, 22, 155}};
    return list;
}

VmErrorView::VmErrorView(std::optional<QImage> image, const QString& title, const QString& subtitle,
                         std::optional<QString> buttonLabel, std::function<void()> buttonAction, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    column->addStretch();
    if (image) {
        tile_ = new vm_error_view::Tile(*image);
        tile_->setObjectName("tile");
        column->addWidget(tile_, 0, Qt::AlignHCenter);
        column->addSpacing(vm_error_view::kBelowTile);
    }
    title_ = vm_error_view::styledText(title, h5Text, "dark-headings");
    title_->setObjectName("title");
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addSpacing(vm_error_view::kBelowTitle);
    subtitle_ = vm_error_view::styledText(subtitle, bodyRegularText, "dark-body");
    subtitle_->setObjectName("subtitle");
    subtitle_->setWordWrap(true);
    subtitle_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* subtitleRow = new QHBoxLayout;
    subtitleRow->setContentsMargins(vm_error_view::kSubtitleMargin, 0, vm_error_view::kSubtitleMargin, 0);
    subtitleRow->addWidget(subtitle_);
    column->addLayout(subtitleRow);
    if (buttonLabel && buttonAction) {
        button_ = new VmButton(new vm_error_view::WideButtonShape(*buttonLabel), nullptr, std::move(buttonAction));
        button_->setObjectName("button");
        button_->setAccessibleName(*buttonLabel);
        button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addSpacing(vm_error_view::kAboveButton);
        auto* buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(vm_error_view::kButtonMargin, 0, vm_error_view::kButtonMargin, 0);
        buttonRow->addWidget(button_);
        column->addLayout(buttonRow);
    }
    column->addStretch();
}

QSize VmErrorView::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    const QMargins m = contentsMargins();
    const int line = int(std::ceil(QFontMetricsF(subtitle_->font()).horizontalAdvance(subtitle_->text()))) + 1;
    const int natural = line + 2 * vm_error_view::kSubtitleMargin + m.left() + m.right();
    const int width = std::max(hint.width(), std::min(natural, vm_error_view::kWidestPreferred));
    const int height = heightForWidth(width);
    return {width, height > 0 ? height : hint.height()};
}

void VmErrorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shadowCache_ = {};
}

void VmErrorView::paintEvent(QPaintEvent*) {
    // The filled shapes cast the stacked shadows; they are drawn once per size.
    const qreal ratio = devicePixelRatioF();
    if (shadowCache_.isNull() || shadowCache_.devicePixelRatio() != ratio) {
        // A shape casts as much shadow as it covers: the faint tile barely any, the solid button all of it.
        std::vector<std::pair<QPainterPath, double>> shapes;
        if (tile_) shapes.emplace_back(painting::roundedRect(QRectF(tile_->geometry()), vm_error_view::kTileRadius), vm_error_view::kTileOpacity);
        if (button_) shapes.emplace_back(painting::roundedRect(QRectF(button_->geometry()), vm_error_view::kButtonRadius), 1.0);
        QImage cache(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        cache.setDevicePixelRatio(ratio);
        cache.fill(Qt::transparent);
        if (!shapes.empty()) {
            QPainter p(&cache);
            for (const Shadow& s : shadows()) {
                if (s.opacity <= 0) continue;
                for (const auto& [shape, coverage] : shapes) {
                    const QImage one = painting::shadow(shape, size(), s.radius, QColor::fromRgbF(0, 0, 0, s.opacity * coverage), ratio);
                    p.drawImage(QPointF(0, s.offset), one);
                }
            }
        }
        shadowCache_ = cache;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), shadowCache_);
}

VmGenericErrorMessageView::Texts VmGenericErrorMessageView::textsFor(const std::optional<cloud::CloudError>& error) {
    if (error && error->isServerConnectionGone()) {
        return {QStringLiteral("No Internet Connection"), QStringLiteral("Velmora can't connect to the Internet. Please try again.")};
    }
    return {QStringLiteral("Something Went Wrong"), QStringLiteral("Please Try Again")};
}

VmGenericErrorMessageView::VmGenericErrorMessageView(const std::optional<cloud::CloudError>& error, QWidget* parent)
    : VmErrorView(style::image("warning-triangle", QSizeF(vm_error_view::kTileIconSize, vm_error_view::kTileIconSize), 2), textsFor(error).title,
                  textsFor(error).subtitle, std::nullopt, {}, parent) {}

} // namespace velmora::app
