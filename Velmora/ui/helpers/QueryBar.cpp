#include "Velmora/ui/helpers/QueryBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/ui/ImageHelpers.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace {

constexpr int activeHeight = 56;
constexpr int restingHeight = 40;
constexpr int iconSide = 24;
constexpr int cornerRadius = 12;
constexpr int clearMs = 250;
constexpr QMargins rowPadding(16, 8, 24, 8);  // leading, top, trailing, bottom
constexpr int placeholderLeading = 4;

} // namespace

QueryBar::QueryBar(Binding<QString> query, Binding<bool> isQueryActive, QString placeholder,
                   std::optional<double> barWidth, bool isMemoryTopSearchBar, std::function<void()> onSubmit,
                   QWidget* parent)
    : QWidget(parent), query_(std::move(query)), isQueryActive_(std::move(isQueryActive)), barWidth_(barWidth),
      isMemoryTopSearchBar_(isMemoryTopSearchBar), onSubmit_(std::move(onSubmit)) {
    setObjectName("queryBar");
    startWithFocus_ = active();
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(rowPadding);
    row_->setSpacing(style::defaultSpacing);

    searchIcon_ = new QLabel(this);
    searchIcon_->setFixedSize(iconSide, iconSide);
    searchIcon_->setPixmap(style::icon("search", {iconSide, iconSide}, std::nullopt, devicePixelRatioF()));
    row_->addWidget(searchIcon_);

    field_ = new QLineEdit(this);
    field_->setObjectName("query");
    field_->setFrame(false);
    field_->setFont(NSFont::h5());
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, Qt::black);
    fieldPalette.setColor(QPalette::Highlight, style::color("plum-50"));
    fieldPalette.setColor(QPalette::HighlightedText, Qt::black);
    field_->setPalette(fieldPalette);
    field_->setText(this->query());
    field_->installEventFilter(this);
    focusGuard_ = keepFromAutomaticFocus(*field_);
    QObject::connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (query_.set) query_.set(text);
        render();
    });
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (onSubmit_) onSubmit_();
    });

    // A placeholder longer than the bar ends in "…".
    placeholderLabel_ = new ElidedText(placeholder);
    placeholderLabel_->setObjectName("placeholder");
    placeholderLabel_->setFont(Font::smallBody());
    placeholderLabel_->setContentsMargins(placeholderLeading, 0, 0, 0);
    placeholderLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    style::setTextColor(*placeholderLabel_, "cloud-burst");
    fieldStack_ = ViewHelpers::placeholder(field_, this->query().isEmpty(), Qt::AlignLeft | Qt::AlignVCenter,
                                           placeholderLabel_);
    row_->addWidget(fieldStack_, 1);

    auto* clear = new VelmoraButton(this);
    clear->setObjectName("clearButton");
    clear->contentLayout()->setSpacing(style::defaultSpacing);
    clearText_ = new Text(LocalizedStrings::lookup("Localizable", "Clear", {}, "Clear"));
    smallBodyText(*clearText_);
    clearIcon_ = new QLabel;
    clearIcon_->setFixedSize(iconSide, iconSide);
    clear->contentLayout()->addWidget(clearText_);
    clear->contentLayout()->addWidget(clearIcon_);
    clear->setAccessibleName(clearText_->text());
    QObject::connect(clear, &QAbstractButton::clicked, this, [this] { this->clear(); });
    ViewHelpers::whenHovered(*clear, [this](bool inside) {
        isClearButtonHovered_ = inside;
        render();
    });
    ViewHelpers::setCursorPointingHandOnHover(*clear);
    clearButton_ = clear;
    row_->addWidget(clearButton_);

    ViewHelpers::whenHovered(*this, [this](bool inside) {
        isBarHovered_ = inside;
        update();
    });

    shownHeight_ = targetHeight();
    heightAnimation_ = new QVariantAnimation(this);
    heightAnimation_->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(heightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownHeight_ = v.toInt();
        setFixedHeight(shownHeight_);
    });
    setFixedHeight(shownHeight_);
    render();
}

int QueryBar::targetHeight() const { return active() && !isMemoryTopSearchBar_ ? activeHeight : restingHeight; }

QColor QueryBar::backgroundColor() const {
    return style::color(isBarHovered_ && !isFocused_ ? "neutral-75" : "neutral-25");
}

QColor QueryBar::borderColor() const { return style::color(isFocused_ ? "plum-25" : "neutral-75"); }

void QueryBar::setBarWidth(std::optional<double> width) {
    if (width == barWidth_) return;
    barWidth_ = width;
    render();
}

void QueryBar::render() {
    const bool isActive = active();
    // Escape ends the search only while one is active.
    if (isActive && !escape_) {
        escape_ = new HandleKeyPress(Qt::Key_Escape, {}, [this] { clear(); }, this);
        row_->insertWidget(0, escape_);
    } else if (!isActive && escape_) {
        delete escape_;
        escape_ = nullptr;
    }
    clearButton_->setVisible(isActive);
    const QColor clearColor = style::color(isClearButtonHovered_ ? "links" : "dark-headings");
    style::setTextColor(*clearText_, clearColor);
    clearIcon_->setPixmap(style::icon("close", {iconSide, iconSide}, clearColor, devicePixelRatioF()));
    if (field_->text() != query()) field_->setText(query());
    fieldStack_->setShown(query().isEmpty());
    if (isActive || !barWidth_) {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setFixedWidth(static_cast<int>(*barWidth_));
    }
    const int target = targetHeight();
    if (target != shownHeight_ && heightAnimation_->endValue() != target) {
        heightAnimation_->stop();
        heightAnimation_->setDuration(style::duration(isActive || isMemoryTopSearchBar_ ? 0 : clearMs));
        if (heightAnimation_->duration() == 0) {
            shownHeight_ = target;
            setFixedHeight(target);
        } else {
            heightAnimation_->setStartValue(shownHeight_);
            heightAnimation_->setEndValue(target);
            heightAnimation_->start();
        }
    }
    update();
}

void QueryBar::refresh() { render(); }

void QueryBar::setActive(bool isActive) {
    if (isQueryActive_.set) isQueryActive_.set(isActive);
    render();
}

void QueryBar::activate() {
    field_->setFocus(Qt::OtherFocusReason);
    isFocused_ = true;
    setActive(true);
}

void QueryBar::activateIfFilled() {
    if (!query().isEmpty()) activate();
}

void QueryBar::setActiveIfEmpty(bool isActive) {
    if (query().isEmpty()) setActive(isActive);
}

void QueryBar::focusChanged(bool focused) { setActiveIfEmpty(focused); }

void QueryBar::clear() {
    QPointer<QueryBar> self(this);
    DispatchQueue::main().async([self] {
        if (!self) return;
        if (self->isQueryActive_.set) self->isQueryActive_.set(false);
        self->isFocused_ = false;
        self->field_->clearFocus();
        if (self->query_.set) self->query_.set(QString());
        self->field_->clear();
        self->render();
    });
}

bool QueryBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            const bool focused = event->type() == QEvent::FocusIn;
            // The window's own focus moves are not the user's (see keepFromAutomaticFocus).
            if (isWindowFocusMove(*event)) break;
            if (focused != isFocused_) {
                isFocused_ = focused;
                focusChanged(focused);
                update();
            }
            break;
        }
        case QEvent::Show:
            QMetaObject::invokeMethod(this, [this] { activateIfFilled(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return false;
}

void QueryBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (startWithFocus_) {
        startWithFocus_ = false;
        focusGuard_->expectFocus();
        window()->activateWindow();
        field_->setFocus(Qt::OtherFocusReason);
    }
    NSTextField::customizeCaretColor(*field_, style::color("dark-headings"));
}

void QueryBar::mousePressEvent(QMouseEvent* event) {
    field_->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void QueryBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(painting::roundedRect(bounds, cornerRadius), backgroundColor());
    QPen pen(borderColor(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(painting::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius), pen);
}

} // namespace velmora::app
