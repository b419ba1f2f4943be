#include "Velmora/dot/widgets/SummarizeWidget.h"

#include <QBoxLayout>
#include <QPointer>
#include <QShowEvent>

#include "Platform/Pasteboard.h"
#include "Velmora/dot/widgets/AnswerViews.h"
#include "Velmora/dot/widgets/HighlighterViews.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/KeyEvents.h"

namespace velmora::app {
namespace {
// The card's greatest height less the header, the card's padding and its title row.
constexpr int kTextMaxHeight = 592 - 50 - 8 - 32 - 40;
} // namespace

SummarizeWidget::SummarizeWidget(std::shared_ptr<SummarizerViewModel> summarizerViewModel, const CardWidgetActions& actions,
                                 QWidget* parent)
    : CardPage(QStringLiteral("Summary"), nullptr, actions, parent), model_(std::move(summarizerViewModel)) {
    setObjectName("summarizeContent");
    setMinimumHeight(minimumHeight);

    QVBoxLayout* cardColumn = nullptr;
    auto* card = answerCard(cardColumn, 16, this);
    cardColumn->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 8);
    titleRow->setSpacing(8);
    auto* star = new ImageView(style::icon("star", QSizeF(24, 24), style::color("plum-75"), 2).toImage(), ImageView::ContentMode::fit, card);
    star->setObjectName("star");
    star->setFixedSize(24, 24);
    titleRow->addWidget(star);
    auto* title = new Text(localized("Highlights"), card);
    title->setObjectName("highlights");
    title->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*title, "dark-headings");
    titleRow->addWidget(title, 1);
    cardColumn->addLayout(titleRow);

    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    loading_ = new WSTextLoadingView(content_);
    column->addWidget(loading_);
    answer_ = new AnswerText(style::font("MatterSQTrial-Regular", 15), style::color("dark-headings"), content_);
    answer_->setObjectName("summary");
    column->addWidget(answer_);
    QPointer<SummarizeWidget> self(this);
    actions_ = new VmTooltipButtonGroup({{VmTooltipOption::regenerate, [self] { if (self) self->regenerate(); }},
                                         {VmTooltipOption::copyToClipboard, [self] { if (self) self->copy(); }}},
                                        12, true, content_);
    actions_->setObjectName("actions");
    column->addWidget(actions_, 0, Qt::AlignRight);
    column->addStretch();
    scroll_ = new FittedScrollArea(content_, kTextMaxHeight, true, card);
    scroll_->setObjectName("scrollToEnd");
    cardColumn->addWidget(scroll_, 1);
    body()->addWidget(card, 1);

    model_->result.sink(DispatchQueue::main(), [this](const AnswerState&) { render(); }).store(subs_);
    model_->isFullResponse.sink(DispatchQueue::main(), [this](bool) { render(); }).store(subs_);
}

SummarizeWidget::~SummarizeWidget() { subs_.clear(); }

void SummarizeWidget::showEvent(QShowEvent* event) {
    CardPage::showEvent(event);
    // Each appearance starts a new summary; the window coming back from the
    // desktop (a spontaneous show) is no new appearance.
    if (event->spontaneous()) return;
    model_->summarize(false);
}

void SummarizeWidget::render() {
    const auto state = model_->result.value();
    const auto* success = state.get<AnswerState::Success>();
    const auto* failure = state.get<AnswerState::Error>();
    loading_->setVisible(!success && !failure);
    // The error panel is made for the error it shows.
    delete error_;
    error_ = nullptr;
    if (failure) {
        std::optional<cloud::CloudError> cloudError;
        if (failure->error) cloudError = failure->error->cloudError;
        error_ = new VmGenericErrorMessageView(cloudError, content_);
        error_->setObjectName("error");
        static_cast<QVBoxLayout*>(content_->layout())->insertWidget(0, error_);
    }
    answer_->setVisible(success != nullptr);
    if (success) answer_->setAnswer(QString::fromStdString(success->value));
    actions_->setVisible(success && model_->isFullResponse.value());
    // The newest line, and the actions once they come, stay in view.
    if (success) scroll_->scrollToEnd();
}

void SummarizeWidget::regenerate() { model_->summarize(true); }

void SummarizeWidget::copy() {
    NSPasteboard::copy(*platform::Pasteboard::general(), answer_->answer().toStdString());
    Telemetry::recordV2(telemetry::Command::velmora_dot_summarize_copied, {});
}

} // namespace velmora::app
