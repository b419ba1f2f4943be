#include "Velmora/dot/widgets/TurnOffInvokedWidget.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QVariantAnimation>

#include "Velmora/app/PillNotification.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/widgets/HighlighterViews.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {
namespace turn_off_invoked_widget {
namespace {

using telemetry::Command;
using telemetry::MDKeys;

constexpr double kRadius = 16;
constexpr int kButtonHeight = 48;
constexpr int kBadgeFrame = 57;
constexpr double kBadgeCircle = 56;

// The "duration" of the usage events.
const char* durationValue(VETurnOff option) {
    switch (option) {
    case VETurnOff::for_1_hour: return "1hr";
    case VETurnOff::until_tomorrow: return "1day";
    case VETurnOff::turn_off_permanently: return "permanently";
    }
    return "";
}

QString titleOf(VETurnOff option) {
    const auto raw = rawValue(option);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QImage pauseImage(const QColor& tint) { return style::icon("audio-pause", QSizeF(24, 24), tint, 2).toImage(); }

// A white rounded button with a "neutral-100" line and its title.
VmButton* whiteButton(const QString& title, std::function<void()> action, QWidget* parent) {
    auto* label = new QWidget;
    // The whole button is the rounded white shape, not only its title.
    label->setFixedHeight(kButtonHeight);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(title, label);
    text->setTextFormat(Qt::PlainText);
    text->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*text, "dark-headings");
    row->addWidget(text, 0, Qt::AlignCenter);
    roundedBorder(*label, QColor(Qt::white), style::color("neutral-100"), kRadius);
    auto* button = new VmButton(label, nullptr, std::move(action), std::nullopt, std::nullopt, parent);
    button->setObjectName(title);
    button->setAccessibleName(title);
    button->setFixedHeight(kButtonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace
} // namespace turn_off_invoked_widget

// ---- TurnOffCountdownBadge

TurnOffCountdownBadge::TurnOffCountdownBadge(QWidget* parent) : QWidget(parent), pause_(turn_off_invoked_widget::pauseImage(Qt::white)) {
    setObjectName("countdown");
    setFixedSize(turn_off_invoked_widget::kBadgeFrame, turn_off_invoked_widget::kBadgeFrame);
}

void TurnOffCountdownBadge::setProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    update();
}

void TurnOffCountdownBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle((width() - turn_off_invoked_widget::kBadgeCircle) / 2, (height() - turn_off_invoked_widget::kBadgeCircle) / 2, turn_off_invoked_widget::kBadgeCircle, turn_off_invoked_widget::kBadgeCircle);
    QPainterPath path;
    path.addEllipse(circle);
    painter.fillPath(path, style::color("plum-75"));
    painter.drawImage(QRectF(circle.center() - QPointF(12, 12), QSizeF(24, 24)), pause_);
    if (progress_ <= 0) return;
    // The arc starts at the top and runs clockwise.
    QPen pen(Qt::black, 1.5);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawArc(circle.adjusted(0.75, 0.75, -0.75, -0.75), 90 * 16, -int(std::lround(progress_ * 360 * 16)));
}

// ---- TurnOffOptionRow

TurnOffOptionRow::TurnOffOptionRow(VETurnOff option, std::function<void()> onTap, std::function<void()> onEnter, QWidget* parent)
    : QWidget(parent), option_(option), onTap_(std::move(onTap)), onEnter_(std::move(onEnter)) {
    setObjectName(turn_off_invoked_widget::titleOf(option));
    setAccessibleName(turn_off_invoked_widget::titleOf(option));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    row->addWidget(new WhiteBubbleImage(turn_off_invoked_widget::pauseImage(style::color("woodsmoke")), 32, 16, this), 0, Qt::AlignVCenter);
    auto* title = new Text(turn_off_invoked_widget::titleOf(option), this);
    title->setObjectName("title");
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*title, "dark-headings");
    title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2);
    row->addWidget(title, 1, Qt::AlignVCenter);
    background_ = roundedBorder(*this, style::color("neutral-25"), style::color("neutral-75"), turn_off_invoked_widget::kRadius);
    style::markKeyboardFocus(*this, turn_off_invoked_widget::kRadius);
}

void TurnOffOptionRow::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    static_cast<RoundedBorderBackground*>(background_)
        ->setColors(style::color(highlighted ? "neutral-50" : "neutral-25"), style::color("neutral-75"));
}

void TurnOffOptionRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void TurnOffOptionRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onEnter_) onEnter_();
}

void TurnOffOptionRow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onTap_) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- TurnOffInvokedWidget

TurnOffInvokedWidget::TurnOffInvokedWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                                           QWidget* parent)
    : CardPage(QStringLiteral("Hide Velmora 'Dot'"),
               [&]() -> QWidget* {
                   const auto icon = NSImage::getIconFor(dotsViewModel->bundleIdentifier);
                   if (!icon || icon->isNull()) return nullptr;
                   return new WhiteBubbleImage(icon->bitmap(), 32, 16);
               }(),
               {actions.onBack, actions.onClose, nullptr, actions.size}, parent),
      dotsViewModel_(std::move(dotsViewModel)),
      applicationName_(QString::fromStdString(telemetryApplicationName(dotsViewModel_->bundleIdentifier))) {
    setObjectName("turnOff");
    auto* pages = new QWidget(this);
    pages_ = new QStackedLayout(pages);
    pages_->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(pages);

    list_ = new QWidget;
    list_->setObjectName("options");
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto options = allTurnOffOptions();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const VETurnOff option = options[i];
        auto* row = new TurnOffOptionRow(
            option, [this, option] { select(option); },
            [this, i] {
                // The last row entered stays highlighted after the pointer leaves.
                hovered_ = int(i);
                for (std::size_t r = 0; r < rows_.size(); ++r) rows_[r]->setHighlighted(int(r) == *hovered_);
            },
            list_);
        column->addWidget(row);
        rows_.push_back(row);
    }
    column->addStretch();
    pages_->addWidget(list_);

    confirmation_ = new QWidget;
    confirmation_->setObjectName("confirmation");
    auto* confirm = new QVBoxLayout(confirmation_);
    confirm->setContentsMargins(16, 0, 16, 0);
    confirm->setSpacing(0);
    confirm->addSpacing(24);
    badge_ = new TurnOffCountdownBadge(confirmation_);
    confirm->addWidget(badge_, 0, Qt::AlignHCenter);
    confirm->addSpacing(24);
    sentence_ = new Text(QString(), confirmation_);
    sentence_->setObjectName("sentence");
    sentence_->setTextFormat(Qt::PlainText);
    sentence_->setWordWrap(true);
    sentence_->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*sentence_, "dark-headings");
    confirm->addWidget(sentence_);
    confirm->addSpacing(8);
    resume_ = new Text(localized("To resume Velmora in ") + applicationName_ +
                           localized(" sooner, head over to Preferences in the main app settings."),
                       confirmation_);
    resume_->setObjectName("resume");
    resume_->setTextFormat(Qt::PlainText);
    resume_->setWordWrap(true);
    resume_->setFont(style::font("MatterSQTrial-Regular", 12));
    style::setTextColor(*resume_, "dark-body");
    confirm->addWidget(resume_);
    confirm->addSpacing(24);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(style::defaultSpacing);
    QPointer<TurnOffInvokedWidget> self(this);
    cancel_ = turn_off_invoked_widget::whiteButton(QStringLiteral("Cancel"), [self] { if (self) self->cancel(); }, confirmation_);
    ok_ = turn_off_invoked_widget::whiteButton(QStringLiteral("OK"), [self] { if (self) self->confirm(); }, confirmation_);
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(ok_, 1);
    confirm->addLayout(buttons);
    confirm->addStretch();
    pages_->addWidget(confirmation_);

    ring_ = new QVariantAnimation(this);
    ring_->setEasingCurve(QEasingCurve::Linear);
    connect(ring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { badge_->setProgress(v.toDouble()); });

    showConfirmation(false);
}

TurnOffInvokedWidget::~TurnOffInvokedWidget() { timer_.invalidate(); }

void TurnOffInvokedWidget::showConfirmation(bool shown) {
    // The page shown decides the height; the other takes no room.
    for (auto* page : {list_, confirmation_}) {
        const bool current = page == (shown ? confirmation_ : list_);
        page->setSizePolicy(current ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    pages_->setCurrentWidget(shown ? confirmation_ : list_);
    updateGeometry();
    if (!shown) {
        stopCountdown();
        return;
    }
    sentence_->setText(localized("Velmora 'dot' will stop appearing in ") + applicationName_ + " " +
                       turn_off_invoked_widget::titleOf(*selected_).toLower() + ".");
    // The countdown starts from an empty ring.
    ring_->stop();
    badge_->setProgress(0);
    ring_->setStartValue(0.0);
    ring_->setEndValue(1.0);
    ring_->setDuration(Activity::animationsEnabled() ? int(timeToCancelTurnOff * 1000) : 0);
    ring_->start();
    QPointer<TurnOffInvokedWidget> self(this);
    timer_ = ClockTimer::scheduled(timeToCancelTurnOff, false, DispatchQueue::main(), [self] {
        if (self && self->selected_) self->turnOff(*self->selected_);
    });
}

void TurnOffInvokedWidget::stopCountdown() {
    timer_.invalidate();
    ring_->stop();
    badge_->setProgress(0);
}

void TurnOffInvokedWidget::hideEvent(QHideEvent* event) {
    CardPage::hideEvent(event);
    // Closed or left during the countdown: nothing is stored.
    if (selected_) stopCountdown();
}

void TurnOffInvokedWidget::select(VETurnOff option) {
    Telemetry::record(telemetry::Command::velmora_dot_hide_duration_selected,
                      {{telemetry::MDKeys::app, JSON(applicationName_.toStdString())}, {telemetry::MDKeys::duration, JSON(turn_off_invoked_widget::durationValue(option))}});
    selected_ = option;
    showConfirmation(true);
}

void TurnOffInvokedWidget::cancel() {
    Telemetry::record(telemetry::Command::velmora_dot_hide_decision_cancelled, {{telemetry::MDKeys::app, JSON(applicationName_.toStdString())}});
    selected_.reset();
    showConfirmation(false);
}

void TurnOffInvokedWidget::confirm() {
    if (selected_) turnOff(*selected_);
}

void TurnOffInvokedWidget::turnOff(VETurnOff option) {
    selected_.reset();
    stopCountdown();
    auto& model = *dotsViewModel_;
    if (model.invokedCardWidgetType.value() != InvokedCardWidget(InvokedCardWidget::Kind::home)) {
        model.setInvokedCardWidget(InvokedCardWidget::Kind::home);
    }
    model.setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::na);
    app::turnOff::turnOff(model.bundleIdentifier, option);
    LearnVelmoraManager::shared().markTutorialCompleted(LearnVelmoraTutorial::Name::hide_dot);
    Telemetry::record(telemetry::Command::velmora_dot_hid,
                      {{telemetry::MDKeys::duration, JSON(turn_off_invoked_widget::durationValue(option))}, {telemetry::MDKeys::source, JSON(model.bundleIdentifier)}});
}

} // namespace velmora::app
