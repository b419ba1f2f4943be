#include "Velmora/dot/transcription/TranscriptionWidgetConfirmationView.h"

#include <charconv>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>

#include "Velmora/meetings/RecordingSession.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/WidgetText.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace transcription_widget_confirmation_view {
namespace {

using namespace widgettext;

constexpr double kRadius = 16;
constexpr double kFillOpacity = 0.1;
constexpr int kSidePadding = 16;
constexpr int kContentSpacing = 8;
constexpr double kLineSpacing = 12;

} // namespace
} // namespace transcription_widget_confirmation_view

const char* TranscriptionWidgetConfirmationView::iconName(SaveOrDelete type) {
    return type == SaveOrDelete::saved ? "checkmark" : "trash";
}

const char* TranscriptionWidgetConfirmationView::colorName(SaveOrDelete type) {
    return type == SaveOrDelete::saved ? "success" : "error";
}

QString TranscriptionWidgetConfirmationView::decimalText(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return QString::fromStdString(text);
}

QString TranscriptionWidgetConfirmationView::title(SaveOrDelete type) {
    switch (type) {
    case SaveOrDelete::saved: return QStringLiteral("Recording saved");
    case SaveOrDelete::deleted: return QStringLiteral("Recording deleted");
    case SaveOrDelete::discarded:
        return QStringLiteral("Recording discarded <") + decimalText(RecordingSession::minimumRecordingDuration) + "s";
    }
    return {};
}

TranscriptionWidgetConfirmationView::TranscriptionWidgetConfirmationView(SaveOrDelete type,
                                                                         Binding<std::optional<SaveOrDelete>> saveOrDeletePressed,
                                                                         std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), type_(type), saveOrDeletePressed_(std::move(saveOrDeletePressed)), onDismiss_(std::move(onDismiss)) {
    setObjectName("confirmation");
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QColor fill = style::color(colorName(type));
    fill.setAlphaF(transcription_widget_confirmation_view::kFillOpacity);
    roundedBackground(*this, fill, Qt::transparent, transcription_widget_confirmation_view::kRadius);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(transcription_widget_confirmation_view::kSidePadding, 0, transcription_widget_confirmation_view::kSidePadding, 0);
    row->setSpacing(transcription_widget_confirmation_view::kContentSpacing);
    const QColor tint = style::color(colorName(type));
    auto* icon = new QLabel;
    icon->setObjectName("icon");
    const QImage image = style::image(iconName(type), {}, 2);
    icon->setPixmap(style::icon(iconName(type), image.deviceIndependentSize(), tint, 2));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    title_ = widgettext::text(title(type), "MatterSQTrial-Regular", 15, colorName(type), transcription_widget_confirmation_view::kLineSpacing, "title");
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* label = widgettext::text(widgettext::localized("Dismiss"), "MatterSQTrial-Medium", 15, "dark-headings", transcription_widget_confirmation_view::kLineSpacing);
    dismiss_ = new VmButton(label, nullptr, [this] { dismiss(); });
    dismiss_->setObjectName("dismiss");
    dismiss_->setAccessibleName(label->text());
    row->addWidget(dismiss_, 0, Qt::AlignVCenter);
}

void TranscriptionWidgetConfirmationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_ || event->spontaneous()) return;
    appeared_ = true;
    QPointer<TranscriptionWidgetConfirmationView> self(this);
    timer_ = ClockTimer::scheduled(dismissAfterSeconds, false, DispatchQueue::main(), [self] {
        if (!self) return;
        self->clearOutcome();
        self->timer_.invalidate();
    });
}

void TranscriptionWidgetConfirmationView::clearOutcome() {
    // The binding's owner may be gone by the animation's turn; it guards itself.
    Activity::animateOnMain([set = saveOrDeletePressed_.set] {
        if (set) set(std::nullopt);
    });
}

void TranscriptionWidgetConfirmationView::dismiss() {
    clearOutcome();
    timer_.invalidate();
    if (onDismiss_) onDismiss_();
}

} // namespace velmora::app
