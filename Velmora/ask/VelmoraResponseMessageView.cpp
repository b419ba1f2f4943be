#include "Velmora/ask/VelmoraResponseMessageView.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "Velmora/ask/SourcePopoverImagePreview.h"
#include "Velmora/ask/VelmoraResponseTextView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {
namespace {

using RequestState = VelmoraResponseMessage::RequestState;

constexpr double kCornerRadius = 16;
constexpr int kLoadingSize = 120;
constexpr int kArrowHeight = 8;
constexpr int kArrowWidth = 16;

// The answer's rounded card.
class Bubble : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(style::color("neutral-75"), 1));
        painter.setBrush(style::color("neutral-25"));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    }
};

// The window a preview opens in, its arrow at the top pointing at the citation.
class Popover : public QWidget {
public:
    explicit Popover(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
        setObjectName(QStringLiteral("citationPopover"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        const double middle = width() / 2.0;
        QPainterPath arrow;
        arrow.moveTo(middle - kArrowWidth / 2.0, kArrowHeight);
        arrow.lineTo(middle, 0);
        arrow.lineTo(middle + kArrowWidth / 2.0, kArrowHeight);
        arrow.closeSubpath();
        painter.drawPath(arrow);
    }
};

const char* previewColor(const VelmoraResponseSource& source) {
    if (source.isTranscript()) return "frost";
    if (source.isCalendarEvent()) return "arctic";
    return "woodsmoke";
}

} // namespace

VelmoraResponseMessageView::VelmoraResponseMessageView(std::shared_ptr<VelmoraResponseMessage> message, AnswerListState list,
                                                       double width, std::function<void(VmTooltipOption)> selectAction, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), list_(std::move(list)), width_(width), selectAction_(std::move(selectAction)) {
    setObjectName(QStringLiteral("answer"));
    // As high as its content, whatever room the list offers.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    loading_ = new QWidget(this);
    loading_->setObjectName(QStringLiteral("answerLoading"));
    loading_->setFixedHeight(kLoadingSize);
    auto* loadingRow = new QHBoxLayout(loading_);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(0);
    loadingRow->addStretch();
    auto* indicator = new LoadingIndicator(QSizeF(kLoadingSize, kLoadingSize), loading_);
    indicator->setFixedSize(kLoadingSize, kLoadingSize);
    loadingRow->addWidget(indicator);
    loadingRow->addStretch();
    column->addWidget(loading_);

    bubble_ = new Bubble(this);
    bubble_->setObjectName(QStringLiteral("answerBubble"));
    bubble_->setFixedWidth(static_cast<int>(width_));
    auto* inside = new QVBoxLayout(bubble_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(0);
    auto* label = new QLabel(LocalizedStrings::answerPrefix(), bubble_);
    label->setObjectName(QStringLiteral("answerLabel"));
    label->setFont(style::font("MatterSQTrial-Medium", 15));
    style::setTextColor(*label, "dark-headings");
    label->setContentsMargins(24, 24, 0, 0);
    inside->addWidget(label);

    auto* textBox = new QWidget(bubble_);
    auto* textColumn = new QVBoxLayout(textBox);
    textColumn->setContentsMargins(static_cast<int>(horizontalPadding), 24, static_cast<int>(horizontalPadding), 40);
    textColumn->setSpacing(style::defaultSpacing);
    text_ = new VelmoraResponseTextView(QString::fromStdString(message_->text.value()), width_ - 2 * horizontalPadding, NSFont::body(),
                                        style::color("dark-body"), [this](const QString& id, QPointF point) { selectCitation(id, point); },
                                        textBox);
    textColumn->addWidget(text_);
    inside->addWidget(textBox);

    actions_ = new QWidget(bubble_);
    actions_->setObjectName(QStringLiteral("answerActions"));
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 0, 32, 32);
    row->setSpacing(8);
    age_ = new QLabel(actions_);
    age_->setObjectName(QStringLiteral("answerAge"));
    age_->setTextFormat(Qt::PlainText);
    age_->setFont(style::font("MatterSQTrial-Regular", 13));
    style::setTextColor(*age_, "dark-body");
    age_->setContentsMargins(24, 0, 24, 0);
    row->addWidget(age_);
    row->addStretch();
    auto* buttons = new VmTooltipButtonGroup(
        {{VmTooltipOption::regenerate,
          [this] {
              if (selectAction_) selectAction_(VmTooltipOption::regenerate);
              Telemetry::record(telemetry::Command::ask_velmora_answer_regenerated);
          }},
         {VmTooltipOption::copyToClipboard,
          [this] {
              if (selectAction_) selectAction_(VmTooltipOption::copyToClipboard);
              Telemetry::record(telemetry::Command::ask_velmora_answer_copied);
          }}},
        8, false, actions_);
    buttons->setObjectName(QStringLiteral("answerButtons"));
    row->addWidget(buttons);
    inside->addWidget(actions_);
    column->addWidget(bubble_);

    render();
    subs_.push_back(message_->requestState.sink(DispatchQueue::main(), [this](RequestState) { render(); }));
    subs_.push_back(message_->text.sink(DispatchQueue::main(), [this, first = true](const std::string& text) mutable {
        if (first) { // the value at the start is already shown
            first = false;
            return;
        }
        textChanged(text);
    }));
}

VelmoraResponseMessageView::~VelmoraResponseMessageView() {
    subs_.clear();
    if (citationObserver_) VelmoraNotifications::remove(citationObserver_);
    delete popover_.data();
}

bool VelmoraResponseMessageView::showsLoading() const { return !loading_->isHidden(); }
bool VelmoraResponseMessageView::showsActions() const { return !bubble_->isHidden() && !actions_->isHidden(); }

void VelmoraResponseMessageView::render() {
    const RequestState state = message_->requestState.value();
    loading_->setVisible(state == RequestState::started);
    bubble_->setVisible(state != RequestState::started);
    actions_->setVisible(state == RequestState::ended);
    if (state == RequestState::ended) age_->setText(QString::fromStdString(elapsedTimeSinceCreated(message_->date, clockNow())));
}

void VelmoraResponseMessageView::textChanged(const std::string& text) {
    text_->setText(QString::fromStdString(text));
    if (list_.userScrollingInProgress.get && list_.userScrollingInProgress.get()) return;
    if (!list_.scrolledAtBottom.get || !list_.scrolledAtBottom.get()) return;
    if (list_.scrollToBottom) list_.scrollToBottom();
}

void VelmoraResponseMessageView::selectCitation(const QString& id, QPointF unitPoint) {
    citationPoint_ = unitPoint;
    const auto sources = message_->sources.value();
    auto found = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return QString::fromStdString(s.referenceId) == id; });
    setSelectedSource(found == sources.end() ? std::nullopt : std::optional(*found));
}

void VelmoraResponseMessageView::setSelectedSource(std::optional<VelmoraResponseSource> source) {
    citationSelectedSource_ = std::move(source);
    if (popover_) {
        popover_->hide();
        popover_->deleteLater();
        popover_ = nullptr;
    }
    if (!citationSelectedSource_) return;
    const auto& s = *citationSelectedSource_;
    // A snapshot or calendar event without a screenshot has nothing to preview.
    if (!s.isTranscript() && !s.screenshotBlobId) return;
    SourcePopoverImagePreview::SourceType type = s.isTranscript() ? SourcePopoverImagePreview::SourceType(SourcePopoverImagePreview::Meeting{s.id})
                                                                  : SourcePopoverImagePreview::Memory{*s.screenshotBlobId};
    const NSImage icon = NSImage::getIconFor(s.application).value_or(NSImage::defaultAppIcon());
    auto* popover = new Popover(this);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, kArrowHeight, 0, 0);
    layout->setSpacing(0);
    QPointer<VelmoraResponseMessageView> self(this);
    QPointer<QWidget> mine(popover);
    auto dismiss = [self, mine] {
        // The preview may be inside its own handler: close it afterwards, and
        // only while it is still the one shown (a closed preview dismisses too).
        QMetaObject::invokeMethod(
            self, [self, mine] {
                if (self && mine && self->popover_ == mine) self->setSelectedSource(std::nullopt);
            },
            Qt::QueuedConnection);
    };
    auto* preview = new SourcePopoverImagePreview(std::move(type), QString::fromStdString(s.title), icon.bitmap(), style::color(previewColor(s)),
                                                  s.deepLink, dismiss, popover);
    layout->addWidget(preview);
    popover->setFixedSize(SourcePopoverImagePreview::cardWidth, SourcePopoverImagePreview::cardHeight + kArrowHeight);
    const QPoint anchor = text_->mapToGlobal(QPoint(static_cast<int>(citationPoint_.x() * text_->width()),
                                                    static_cast<int>(citationPoint_.y() * text_->height())));
    popover->move(anchor - QPoint(popover->width() / 2, 0));
    popover_ = popover;
    popover->show();
}

void VelmoraResponseMessageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!citationObserver_) {
        citationObserver_ = VelmoraNotifications::observe(VelmoraNotifications::markdownSourceClicked, [this](const Notification&) {
            setSelectedSource(std::nullopt);
        });
    }
    watchScrolling();
}

void VelmoraResponseMessageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (citationObserver_) VelmoraNotifications::remove(citationObserver_);
    citationObserver_.reset();
    for (const auto& c : scrollObserver_) disconnect(c);
    scrollObserver_.clear();
    scrollArea_ = nullptr;
    userScrollingTimer_.invalidate();
    if (citationSelectedSource_) setSelectedSource(std::nullopt);
}

void VelmoraResponseMessageView::watchScrolling() {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QAbstractScrollArea*>(w);
    // One observer per scroll area, however often the view is shown in it.
    if (!area || (area == scrollArea_ && !scrollObserver_.empty())) return;
    for (const auto& c : scrollObserver_) disconnect(c);
    scrollObserver_.clear();
    scrollArea_ = area;
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        scrollObserver_.push_back(connect(bar, &QScrollBar::valueChanged, this, [this] { scrolled(); }, Qt::QueuedConnection));
    }
}

void VelmoraResponseMessageView::scrolled() {
    if (citationSelectedSource_) setSelectedSource(std::nullopt);
    if (list_.userScrollingInProgress.set) list_.userScrollingInProgress.set(true);
    QPointer<VelmoraResponseMessageView> self(this);
    userScrollingTimer_ = ClockTimer::scheduled(userScrollingSeconds, false, DispatchQueue::main(), [self] {
        if (self && self->list_.userScrollingInProgress.set) self->list_.userScrollingInProgress.set(false);
    });
}

} // namespace velmora::app
