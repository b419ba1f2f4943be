#include "Velmora/meetings/MeetingSummary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Platform/Pasteboard.h"
#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/KeyEvents.h"

namespace velmora::app {

namespace {

constexpr int sectionSpacing = 16;
constexpr int itemSpacing = 20;
constexpr int titleToContent = 8;

QLabel* paragraph(const std::string& text, const char* face, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(style::font(face, 15));
    style::setTextColor(*label, "dark-body");
    return label;
}

} // namespace

MeetingSummary::MeetingSummary(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("meetingSummary");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    header_ = new QHBoxLayout;
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(style::defaultSpacing);
    auto* title = new QLabel(localized("Summary"), this);
    title->setObjectName("summaryTitle");
    title->setFont(style::font("MatterSQTrial-Regular", 18));
    style::setTextColor(*title, "dark-headings");
    header_->addWidget(title);
    header_->addStretch();
    column->addLayout(header_);
    items_ = new QWidget(this);
    items_->setObjectName("summaryItems");
    auto* list = new QVBoxLayout(items_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(itemSpacing);
    column->addWidget(items_);
    column->addStretch();

    renderSummary();
    renderText(viewModel_->summaryText.value());
    subscriptions_.push_back(viewModel_->summary.sink(DispatchQueue::main(), [this](const auto&) { renderSummary(); }));
    // Rows built after a naming show the new names.
    subscriptions_.push_back(viewModel_->speakers.sink(DispatchQueue::main(), [this](const auto&) { renderSummary(); }));
    subscriptions_.push_back(viewModel_->summaryText.sink(DispatchQueue::main(), [this](const auto& t) { renderText(t); }));
}

void MeetingSummary::renderSummary() {
    auto* list = static_cast<QVBoxLayout*>(items_->layout());
    while (auto* item = list->takeAt(0)) {
        // Hidden now: until it is deleted an old row would still be drawn under the new ones.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const auto state = viewModel_->summary.value();
    const auto* success = state.get<MeetingViewModel::SummaryState::Success>();
    items_->setVisible(success && success->value && !success->value->summary.empty());
    if (!success || !success->value) return;
    for (const auto& message : success->value->summary) {
        auto* row = new QWidget(items_);
        row->setObjectName("summaryItem");
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(titleToContent);
        auto* title = paragraph(message.title, "MatterSQTrial-Medium", row);
        title->setObjectName("summaryItemTitle");
        rowLayout->addWidget(title);
        auto* content = paragraph(viewModel_->replaceSpeakerLabels(message.content), "MatterSQTrial-Regular", row);
        content->setObjectName("summaryItemContent");
        rowLayout->addWidget(content);
        list->addWidget(row);
    }
}

void MeetingSummary::renderText(const std::optional<std::string>& text) {
    summaryText_ = text;
    if (text && !copy_) {
        copy_ = new VmTooltipButtonGroup({{VmTooltipOption::copyToClipboard, [this] {
                                              if (!summaryText_) return;
                                              Telemetry::recordV2(telemetry::Command::meeting_detail_summary_copied, {});
                                              NSPasteboard::copy(*platform::Pasteboard::general(), *summaryText_);
                                          }}},
                                         12, false, this);
        copy_->setObjectName("summaryCopy");
        header_->insertWidget(1, copy_);
    }
    if (copy_) copy_->setVisible(text.has_value());
}

} // namespace velmora::app
