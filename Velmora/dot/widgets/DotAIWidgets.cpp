#include "Velmora/dot/widgets/DotAIWidgets.h"

#include <QBoxLayout>

#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/TextSelectionOption.h"
#include "Velmora/dot/widgets/DotRowViews.h"

namespace velmora::app {

TextSelectionWidget::TextSelectionWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                                         QWidget* parent)
    : CardPage(QStringLiteral("AI Highlighter"), nullptr, actions, parent), dotsViewModel_(std::move(dotsViewModel)) {
    setObjectName("highlighterOptions");
}

HighlighterView::HighlighterView(std::shared_ptr<TextSelectionOptionViewModel> optionViewModel,
                                 const CardWidgetActions& actions, QWidget* parent)
    : CardPage(QStringLiteral("AI Highlighter"), nullptr, actions, parent), optionViewModel_(std::move(optionViewModel)) {
    setObjectName("highlighter");
}

ZidozerivAiGenerateWidget::ZidozerivAiGenerateWidget(std::shared_ptr<DotsViewModel> dotsViewModel,
                                                     const CardWidgetActions& actions, QWidget* parent)
    : CardPage(QStringLiteral("Ask Velmora To..."), nullptr, actions, parent), dotsViewModel_(std::move(dotsViewModel)) {
    setObjectName("zidozerivAiGenerate");
}

SummarizeWidget::SummarizeWidget(std::shared_ptr<SummarizerViewModel> summarizerViewModel,
                                 const CardWidgetActions& actions, QWidget* parent)
    : CardPage(QStringLiteral("Summary"), nullptr, actions, parent),
      summarizerViewModel_(std::move(summarizerViewModel)) {
    setObjectName("summarizeContent");
}

TurnOffInvokedWidget::TurnOffInvokedWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                                           QWidget* parent)
    : CardPage(QStringLiteral("Hide Velmora 'Dot'"), nullptr, actions, parent),
      dotsViewModel_(std::move(dotsViewModel)) {
    setObjectName("turnOff");
    for (const VETurnOff option : allTurnOffOptions()) {
        const QString title = QString::fromUtf8(rawValue(option).data(), int(rawValue(option).size()));
        auto* row = new WhiteRowOption(title, QString(), std::nullopt, [this, option] { turnOff(option); });
        row->setObjectName(title);
        body()->addWidget(row);
    }
}

void TurnOffInvokedWidget::turnOff(VETurnOff option) {
    auto& model = *dotsViewModel_;
    model.setInvokedCardWidget(InvokedCardWidget::Kind::home);
    model.setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::na);
    turnOff::turnOff(model.bundleIdentifier, option);
}

} // namespace velmora::app
