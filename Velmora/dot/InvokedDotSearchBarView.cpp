#include "Velmora/dot/InvokedDotSearchBarView.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include "Velmora/dot/DotPanelContent.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace invoked_dot_search_bar_view {
namespace {

constexpr double kCornerRadius = 16;
constexpr int kSpacing = 12;
constexpr int kHorizontalPadding = 12;
constexpr int kLeadingIconBox = 24;
constexpr int kLeadingIconPadding = 8;
constexpr int kSendIconSide = 16;
constexpr int kSendTrailingPadding = 8;
constexpr double kShadowOpacity = 0.07;
constexpr double kShadowRadius = 7;
constexpr double kBackdropOutset = 12;

// White rounded ground with its border and a faint shadow, behind the bar.
class SearchBarBackdrop : public Backdrop {
public:
    explicit SearchBarBackdrop(QWidget& bar)
        : Backdrop(bar, kBackdropOutset, [this](QPainter& p, const QRectF& r) { paintBar(p, r); }) {}

private:
    void paintBar(QPainter& painter, const QRectF& bar) {
        const qreal ratio = devicePixelRatioF();
        if (shadow_.isNull() || shadowSize_ != size() || shadowRatio_ != ratio) {
            shadow_ = painting::shadow(painting::roundedRect(bar, kCornerRadius), size(), kShadowRadius,
                                       QColor::fromRgbF(0, 0, 0, kShadowOpacity), ratio);
            shadowSize_ = size();
            shadowRatio_ = ratio;
        }
        painter.drawImage(QPointF(0, 0), shadow_);
        painter.fillPath(painting::roundedRect(bar, kCornerRadius), Qt::white);
        QPen pen(style::color("neutral-75"), 1);
        pen.setMiterLimit(10);
        painter.strokePath(painting::roundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius), pen);
    }

    QImage shadow_;
    QSize shadowSize_;
    qreal shadowRatio_ = 0;
};

} // namespace
} // namespace invoked_dot_search_bar_view

InvokedDotSearchBarView::InvokedDotSearchBarView(QString placeholder, Binding<QString> query, bool showSendArrow,
                                                 std::function<void()> onSend, QWidget* parent)
    : QWidget(parent), placeholder_(std::move(placeholder)), query_(std::move(query)), onSend_(std::move(onSend)) {
    setObjectName("queryBar");
    setAttribute(Qt::WA_Hover);
    setFixedHeight(queryBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(invoked_dot_search_bar_view::kHorizontalPadding, 0, invoked_dot_search_bar_view::kHorizontalPadding, 0);
    row->setSpacing(invoked_dot_search_bar_view::kSpacing);

    auto* iconBox = new QWidget;
    iconBox->setFixedSize(invoked_dot_search_bar_view::kLeadingIconBox, invoked_dot_search_bar_view::kLeadingIconBox);
    auto* icon = new ImageView(style::image("velmora", {}, 2), ImageView::ContentMode::fit, iconBox);
    icon->setObjectName("velmora");
    icon->setGeometry(invoked_dot_search_bar_view::kLeadingIconPadding, 0, invoked_dot_search_bar_view::kLeadingIconBox - invoked_dot_search_bar_view::kLeadingIconPadding, invoked_dot_search_bar_view::kLeadingIconBox);
    row->addWidget(iconBox, 0, Qt::AlignVCenter);

    field_ = new VmTextField(fieldOptions());
    field_->setObjectName("query");
    field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field_->field()->installEventFilter(this);
    row->addWidget(field_, 1, Qt::AlignVCenter);

    if (showSendArrow) {
        auto* content = new QWidget;
        content->setFixedSize(invoked_dot_search_bar_view::kSendIconSide + invoked_dot_search_bar_view::kSendTrailingPadding, invoked_dot_search_bar_view::kSendIconSide);
        sendIcon_ = new ImageView(style::image("send", {}, 2), ImageView::ContentMode::fit, content);
        sendIcon_->setGeometry(0, 0, invoked_dot_search_bar_view::kSendIconSide, invoked_dot_search_bar_view::kSendIconSide);
        sendButton_ = new VmButton(content, nullptr, [this] { send(); });
        sendButton_->setObjectName("send");
        sendButton_->setAccessibleName("Send");
        sendButton_->onHoverChanged = [this](bool hovered) {
            isButtonHovered_ = hovered;
            restyle();
        };
        row->addWidget(sendButton_, 0, Qt::AlignVCenter);
    }

    // Escape clears the text, only while there is text to clear.
    escape_ = new HandleKeyPress(Qt::Key_Escape, Qt::NoModifier, [this] {
        if (query_.set) query_.set(QString());
        refresh();
    }, this);
    escape_->setObjectName("clearOnEscape");
    escape_->setGeometry(0, 0, 0, 0);

    new invoked_dot_search_bar_view::SearchBarBackdrop(*this);
    restyle();
}

QColor InvokedDotSearchBarView::foregroundColor() const {
    return style::color(isBarHovered_ && !isTextFocused_ ? "links" : "dark-headings");
}

VmTextFieldOptions InvokedDotSearchBarView::fieldOptions() {
    VmTextFieldOptions o;
    o.text = {[this] { return query_.get ? query_.get() : QString(); },
              [this](QString text) {
                  if (query_.set) query_.set(std::move(text));
                  escape_->setEnabled(query_.get && !query_.get().isEmpty());
              }};
    o.foregroundColor = foregroundColor();
    o.font = NSFont::body();
    o.textSelectionColor = style::color("plum-50");
    o.caretColor = style::color("dark-headings");
    o.placeholder = placeholder_;
    o.placeholderColor = o.foregroundColor;
    o.isFocused = {[] { return false; }, nullptr};
    o.startWithFocus = true;
    o.onSubmit = [this] { send(); };
    return o;
}

void InvokedDotSearchBarView::restyle() {
    if (field_) {
        auto options = fieldOptions();
        // Focus is asked for once, at the first showing.
        options.startWithFocus = field_->options().startWithFocus;
        field_->setOptions(std::move(options));
    }
    if (sendIcon_) sendIcon_->setTemplateTint(style::color(isButtonHovered_ ? "crimson" : "dark-headings"));
    if (escape_) escape_->setEnabled(query_.get && !query_.get().isEmpty());
}

void InvokedDotSearchBarView::refresh() { restyle(); }

void InvokedDotSearchBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (askedForKeyboard_) return;
    askedForKeyboard_ = true;
    // The field starts with the focus: a dot panel must take the keyboard for it.
    if (auto* host = dynamic_cast<DotPanelHost*>(window())) host->setContentWantsKeyboard(true);
}

void InvokedDotSearchBarView::send() {
    const QString query = query_.get ? query_.get() : QString();
    if (query.trimmed().isEmpty()) return;
    if (onSend_) onSend_();
}

void InvokedDotSearchBarView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    isBarHovered_ = true;
    restyle();
}

void InvokedDotSearchBarView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isBarHovered_ = false;
    restyle();
}

bool InvokedDotSearchBarView::eventFilter(QObject* watched, QEvent* event) {
    if (field_ && watched == field_->field()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const bool focused = event->type() == QEvent::FocusIn;
            if (focused != isTextFocused_) {
                isTextFocused_ = focused;
                // After the field has handled the event.
                QMetaObject::invokeMethod(this, [this] { restyle(); }, Qt::QueuedConnection);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::app
