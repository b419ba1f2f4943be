#include "Velmora/ui/helpers/Modifiers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QEvent>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>

#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr double strokeWidth = 1;
constexpr double borderInset = 0.5;
constexpr double bubbleShadowOpacity = 0.15;
constexpr double bubbleShadowRadius = 1.75;
constexpr double bubbleShadowOffset = 1.75;

QPen outlinePen(const QColor& color) {
    QPen pen(color, strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Keeps a child laid over its view at the view's size.
class OverlayFollower : public QObject {
public:
    OverlayFollower(QWidget& view, QWidget* overlay) : QObject(overlay), overlay_(overlay) {
        view.installEventFilter(this);
        overlay_->setGeometry(view.rect());
        overlay_->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) overlay_->setGeometry(static_cast<QWidget*>(watched)->rect());
        if (event->type() == QEvent::ChildAdded) QTimer::singleShot(0, overlay_, [o = overlay_] { o->raise(); });
        return false;
    }

private:
    QWidget* overlay_;
};

class AutomaticFocusGuard : public FocusGuard {
public:
    explicit AutomaticFocusGuard(QWidget& field) : FocusGuard(field) { field.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            hadFocus_ = isWindowFocusMove(*event);
        } else if (event->type() == QEvent::FocusIn) {
            if (isWindowFocusMove(*event) && !hadFocus_) {
                pendingClear_ = true;
                QPointer<QWidget> field(static_cast<QWidget*>(watched));
                QMetaObject::invokeMethod(
                    this,
                    [this, field] {
                        // Unless the user or the code focused the field meanwhile.
                        if (pendingClear_ && field && field->hasFocus()) field->clearFocus();
                        pendingClear_ = false;
                    },
                    Qt::QueuedConnection);
            } else if (!isWindowFocusMove(*event)) {
                pendingClear_ = false;
            }
            hadFocus_ = false;
        } else if (event->type() == QEvent::MouseButtonPress && pendingClear_) {
            // Clicked while holding only the window's automatic focus: the
            // focus becomes the user's, with its own focus-in.
            pendingClear_ = false;
            auto* field = static_cast<QWidget*>(watched);
            field->clearFocus();
            field->setFocus(Qt::MouseFocusReason);
        }
        return false;
    }
};

} // namespace

void FocusGuard::expectFocus() { hadFocus_ = true; }

FocusGuard* keepFromAutomaticFocus(QWidget& field) { return new AutomaticFocusGuard(field); }

bool isWindowFocusMove(const QEvent& event) {
    return (event.type() == QEvent::FocusIn || event.type() == QEvent::FocusOut) &&
           static_cast<const QFocusEvent&>(event).reason() == Qt::ActiveWindowFocusReason;
}

// ---- Backdrop ----

Backdrop::Backdrop(QWidget& view, double outset, Painter painter)
    : QWidget(view.parentWidget() ? view.parentWidget() : &view), view_(&view), outset_(outset),
      painter_(std::move(painter)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    view.installEventFilter(this);
    follow();
}

void Backdrop::follow() {
    if (!view_) return;
    const int out = static_cast<int>(std::ceil(outset_));
    // A top-level view has no sibling space: the backdrop then lies inside it,
    // under its children.
    QRect frame = parentWidget() == view_.data() ? view_->rect() : view_->geometry();
    setGeometry(frame.adjusted(-out, -out, out, out));
    setVisible(parentWidget() == view_.data() || !view_->isHidden());
    if (parentWidget() == view_.data()) lower();
    else stackUnder(view_);
    update();
}

bool Backdrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return false;
}

void Backdrop::paintEvent(QPaintEvent*) {
    if (!view_ || !painter_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int out = static_cast<int>(std::ceil(outset_));
    painter_(painter, QRectF(out, out, width() - 2 * out, height() - 2 * out));
}

// ---- Rounded outlines ----

RoundedBackground::RoundedBackground(QWidget& view, QColor fill, QColor stroke, double cornerRadius)
    : Backdrop(view, strokeWidth / 2,
               [this](QPainter& p, const QRectF& r) {
                   const auto shape = painting::roundedRect(r, radius_);
                   p.strokePath(shape, outlinePen(stroke_));  // behind the fill
                   p.fillPath(shape, fill_);
               }),
      fill_(fill), stroke_(stroke), radius_(cornerRadius) {}

void RoundedBackground::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void RoundedBackground::setStroke(const QColor& stroke) {
    stroke_ = stroke;
    update();
}

RoundedBackground* roundedBackground(QWidget& view, const QColor& fill, const QColor& stroke, double cornerRadius) {
    return new RoundedBackground(view, fill, stroke, cornerRadius);
}

RoundedBorder::RoundedBorder(QColor color, double cornerRadius, QWidget* parent)
    : QWidget(parent), color_(color), radius_(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RoundedBorder::setColor(const QColor& color) {
    color_ = color;
    update();
}

QPainterPath RoundedBorder::outline(QSizeF size, double cornerRadius) {
    return painting::roundedRect(QRectF(QPointF(), size).adjusted(borderInset, borderInset, -borderInset, -borderInset),
                                 cornerRadius);
}

void RoundedBorder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(outline(size(), radius_), outlinePen(color_));
}

RoundedBorder* roundedBorder(const QColor& color, double cornerRadius, QWidget* parent) {
    return new RoundedBorder(color, cornerRadius, parent);
}

void overlay(QWidget& view, QWidget* overlayWidget) {
    overlayWidget->setParent(&view);
    new OverlayFollower(view, overlayWidget);
    overlayWidget->show();
}

RoundedBorderBackground::RoundedBorderBackground(QWidget& view, QColor background, QColor color, double cornerRadius)
    : Backdrop(view, 0,
               [this](QPainter& p, const QRectF& r) {
                   p.fillPath(painting::roundedRect(r, radius_), background_);
                   p.translate(r.topLeft());
                   p.strokePath(RoundedBorder::outline(r.size(), radius_), outlinePen(color_));
               }),
      background_(background), color_(color), radius_(cornerRadius) {}

void RoundedBorderBackground::setColors(const QColor& background, const QColor& color) {
    background_ = background;
    color_ = color;
    update();
}

RoundedBorderBackground* roundedBorder(QWidget& view, const QColor& background, const QColor& color,
                                       double cornerRadius) {
    return new RoundedBorderBackground(view, background, color, cornerRadius);
}

// ---- ElidedText ----

ElidedText::ElidedText(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidedText::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedText::minimumSizeHint() const {
    // As narrow as "…" alone; the height of one line.
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(),
                 QLabel::minimumSizeHint().height());
}

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

// ---- Text ----

Text::Text(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
}

void Text::setLineSpacing(double spacing) {
    lineSpacing_ = std::max(0.0, spacing);
    updateGeometry();
    update();
}

bool Text::spaced() const { return lineSpacing_ > 0 && textFormat() == Qt::PlainText; }

struct Text::Shaped {
    QString text;
    QFont font;
    QTextOption option;
    double lineSpacing = 0;
    double lineWidth = 0;
    // One layout a paragraph, its lines placed one under the other.
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    QSizeF size;

    bool fits(const QString& t, const QFont& f, const QTextOption& o, double spacing, double width) const {
        return lineWidth == width && lineSpacing == spacing && option.wrapMode() == o.wrapMode() &&
               option.alignment() == o.alignment() && text == t && font == f;
    }
};

const Text::Shaped& Text::shaped(double lineWidth) const {
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    const QString text = this->text();
    const QFont font = this->font();
    for (const auto& kept : shaped_) {
        if (kept && kept->fits(text, font, option, lineSpacing_, lineWidth)) return *kept;
    }
    auto made = std::make_shared<Shaped>();
    made->text = text;
    made->font = font;
    made->option = option;
    made->lineSpacing = lineSpacing_;
    made->lineWidth = lineWidth;
    double y = 0;
    double widest = 0;
    bool first = true;
    for (const QString& paragraph : text.split(u'\n')) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(lineWidth);
            if (!first) y += lineSpacing_;
            first = false;
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout->endLayout();
        made->paragraphs.push_back(std::move(layout));
    }
    made->size = QSizeF(std::ceil(widest), std::ceil(y));
    shaped_[1] = std::move(shaped_[0]);
    shaped_[0] = std::move(made);
    return *shaped_[0];
}

QSizeF Text::layOut(double width, QPainter* painter, const QRectF& area) const {
    const Shaped& laid = shaped(wordWrap() ? std::max(1.0, width) : 1e6);
    if (painter) {
        for (const auto& layout : laid.paragraphs) {
            double dx = 0;
            if (!wordWrap()) {
                // Unwrapped text is aligned as a block within the area.
                if (alignment() & Qt::AlignHCenter) dx = (area.width() - layout->boundingRect().width()) / 2;
                else if (alignment() & Qt::AlignRight) dx = area.width() - layout->boundingRect().width();
            }
            layout->draw(painter, area.topLeft() + QPointF(dx, 0));
        }
    }
    return laid.size;
}

QSize Text::sizeHint() const {
    if (!spaced()) return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    const double width = wordWrap() ? QLabel::sizeHint().width() - m.left() - m.right() : 0;
    const QSizeF laid = layOut(width);
    return QSize(static_cast<int>(wordWrap() ? width : laid.width()), static_cast<int>(laid.height())) +
           QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize Text::minimumSizeHint() const {
    if (!spaced()) return QLabel::minimumSizeHint();
    if (wordWrap()) return QLabel::minimumSizeHint();
    return sizeHint();
}

int Text::heightForWidth(int width) const {
    if (!spaced() || !wordWrap()) return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    return static_cast<int>(layOut(width - m.left() - m.right()).height()) + m.top() + m.bottom();
}

void Text::paintEvent(QPaintEvent* event) {
    if (!spaced()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    QRectF area = contentsRect();
    const QSizeF laid = layOut(area.width());
    if (alignment() & Qt::AlignVCenter) area.translate(0, (area.height() - laid.height()) / 2);
    else if (alignment() & Qt::AlignBottom) area.translate(0, area.height() - laid.height());
    layOut(area.width(), &painter, area);
}

namespace {
void preset(QLabel& label, const QFont& font) {
    label.setFont(font);
    if (auto* text = dynamic_cast<Text*>(&label)) text->setLineSpacing(presetLineSpacing);
}
} // namespace

void h1Text(QLabel& label) { preset(label, Font::h1()); }
void h2Text(QLabel& label) { preset(label, Font::h2()); }
void h3Text(QLabel& label) { preset(label, Font::h3()); }
void h4Text(QLabel& label) { preset(label, Font::h4()); }
void h5Text(QLabel& label) { preset(label, Font::h5()); }
void bodyRegularText(QLabel& label) { preset(label, Font::bodyRegular()); }
void bodyMediumText(QLabel& label) { preset(label, Font::bodyMedium()); }
void smallBodyText(QLabel& label) { preset(label, Font::smallBody()); }
void smallBodyBoldText(QLabel& label) { preset(label, Font::smallBodyBold()); }
void subtitleBodyText(QLabel& label) { preset(label, Font::subtitleBody()); }

void setFont(QWidget& view, const QFont& font, const QColor& color) {
    view.setFont(font);
    style::setTextColor(view, color);
}

void setFont(QWidget& view, FontWeight weight, FontSize size) { view.setFont(Font::custom(weight, size)); }

void setFont(QWidget& view, FontWeight weight, FontSize size, const QColor& color) {
    setFont(view, Font::custom(weight, size), color);
}

void setFont(QWidget& view, FontWeight weight, double pointSize, const QColor& color) {
    setFont(view, style::font(std::string(rawValue(FontFamily::matterSQ)) + std::string(rawValue(weight)), pointSize),
            color);
}

// ---- Overflow ----

void setTransparentWidget(QScrollArea& scroll, QWidget* content) {
    scroll.viewport()->setAutoFillBackground(false);
    scroll.setWidget(content);
    content->setAutoFillBackground(false);
}

OverflowContent::OverflowContent(QWidget* content, bool flashScrollers, QWidget* parent)
    : QWidget(parent), content_(content), scroll_(new QScrollArea(this)), flashScrollers_(flashScrollers) {
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->hide();
    content_->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
}

void OverflowContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place(contentOverflow_);
}

void OverflowContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The content (or its scroll view) fills the space given.
    if (contentOverflow_) scroll_->setGeometry(rect());
    else content_->setGeometry(rect());
    if (!isVisible() || event->oldSize().width() == width()) return;
    const bool overflow = neededHeight() > height();
    if (overflow == contentOverflow_) return;
    contentOverflow_ = overflow;
    place(overflow);
}

void OverflowContent::place(bool overflow) {
    if (overflow) {
        if (scroll_->widget() != content_) {
            const bool filled = content_->autoFillBackground();
            scroll_->setWidget(content_);
            content_->setAutoFillBackground(filled);  // the scroll area turns it on
        }
        scroll_->setGeometry(rect());
        scroll_->show();
    } else {
        if (scroll_->widget() == content_) scroll_->takeWidget();
        content_->setParent(this);
        scroll_->hide();
        content_->setGeometry(rect());
        content_->show();
    }
    // Measured once the content is on screen in its new place.
    QTimer::singleShot(0, this, [this] { measure(); });
}

int OverflowContent::neededHeight() const {
    const int needed = content_->hasHeightForWidth() ? content_->heightForWidth(width()) : content_->sizeHint().height();
    return std::max({needed, content_->minimumHeight(), content_->minimumSizeHint().height()});
}

void OverflowContent::measure() {
    if (!isVisible()) return;
    const bool overflow = neededHeight() > height();
    if (overflow == contentOverflow_) {
        if (overflow && flashScrollers_) {
            // Scroll bars here do not hide by themselves; the flash is a
            // repaint of the bar and the hook.
            scroll_->verticalScrollBar()->update();
            if (onFlashScrollers) onFlashScrollers();
        }
        return;
    }
    contentOverflow_ = overflow;
    place(overflow);
}

OverflowContent* overflowContent(QWidget* content, bool flashScrollers, QWidget* parent) {
    return new OverflowContent(content, flashScrollers, parent);
}

// ---- White bubble ----

WhiteBubbleImage::WhiteBubbleImage(QImage image, double circleSize, double iconSize, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), circleSize_(circleSize), iconSize_(iconSize) {
    const int side = static_cast<int>(std::ceil(std::max(circleSize, iconSize)));
    setFixedSize(side, side);
}

namespace {
QRectF fittedIcon(const QRectF& box, const QImage& image, double iconSize) {
    const QSizeF square(iconSize, iconSize);
    const QSizeF natural = image.isNull() ? square : image.deviceIndependentSize();
    const QSizeF fitted = natural.scaled(square, Qt::KeepAspectRatio);
    return QRectF(QPointF(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2), fitted);
}
} // namespace

QRectF WhiteBubbleImage::iconRect() const { return fittedIcon(QRectF(rect()), image_, iconSize_); }

void WhiteBubbleImage::paint(QPainter& painter, const QRectF& box, const QImage& image, double circleSize, double iconSize) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF circle(box.x() + (box.width() - circleSize) / 2, box.y() + (box.height() - circleSize) / 2, circleSize, circleSize);
    QPainterPath disc;
    disc.addEllipse(circle.translated(-box.topLeft()));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    struct Key {
        QSizeF box;
        double circle;
        qreal dpr;
        bool operator==(const Key&) const = default;
    };
    static std::vector<std::pair<Key, QImage>> shadows;
    const Key key{box.size(), circleSize, dpr};
    auto it = std::find_if(shadows.begin(), shadows.end(), [&](const auto& s) { return s.first == key; });
    if (it == shadows.end()) {
        // A few sizes at most: let them all go rather than grow.
        if (shadows.size() > 16) shadows.clear();
        shadows.emplace_back(key, painting::shadow(disc, box.size(), bubbleShadowRadius, QColor::fromRgbF(0, 0, 0, bubbleShadowOpacity), dpr));
        it = std::prev(shadows.end());
    }
    painter.drawImage(box.topLeft() + QPointF(0, bubbleShadowOffset), it->second);
    painter.fillPath(disc.translated(box.topLeft()), Qt::white);
    if (!image.isNull()) painter.drawImage(fittedIcon(box, image, iconSize), image);
    painter.restore();
}

void WhiteBubbleImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), image_, circleSize_, iconSize_);
}

} // namespace velmora::app
