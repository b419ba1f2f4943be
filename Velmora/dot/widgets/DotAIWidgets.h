#pragma once
// The AI widgets of the dot's card, as far as the card needs them today:
// each is its page with the card's header and actions, and reports its size.
#include <memory>
#include <optional>
#include <string>

#include "Velmora/dot/VETurnOff.h"
#include "Velmora/dot/widgets/CardPage.h"

namespace velmora::app {

class DotsViewModel;
class TextSelectionOptionViewModel;

// The list of highlighter operations for the selected text.
class TextSelectionWidget : public CardPage {
public:
    TextSelectionWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                        QWidget* parent = nullptr);

private:
    std::shared_ptr<DotsViewModel> dotsViewModel_;
};

// The answer of one highlighter operation.
class HighlighterView : public CardPage {
public:
    HighlighterView(std::shared_ptr<TextSelectionOptionViewModel> optionViewModel, const CardWidgetActions& actions,
                    QWidget* parent = nullptr);
    const std::shared_ptr<TextSelectionOptionViewModel>& optionViewModel() const { return optionViewModel_; }

private:
    std::shared_ptr<TextSelectionOptionViewModel> optionViewModel_;
};

// Text generation with references.
class ZidozerivAiGenerateWidget : public CardPage {
public:
    ZidozerivAiGenerateWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                              QWidget* parent = nullptr);

private:
    std::shared_ptr<DotsViewModel> dotsViewModel_;
};

// One summary: starts with no title, no application, not full, its result loading; starts no work.
class SummarizerViewModel {
public:
    enum class Result { loading };
    std::optional<std::string> title;
    std::optional<std::string> application;
    bool isFull = false;
    Result result = Result::loading;
};

// The summary of the current document.
class SummarizeWidget : public CardPage {
public:
    SummarizeWidget(std::shared_ptr<SummarizerViewModel> summarizerViewModel, const CardWidgetActions& actions,
                    QWidget* parent = nullptr);

private:
    std::shared_ptr<SummarizerViewModel> summarizerViewModel_;
};

// Hides the dot for the application of the card: one row per duration; a
// pick turns the dot off and closes the card.
class TurnOffInvokedWidget : public CardPage {
public:
    TurnOffInvokedWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                         QWidget* parent = nullptr);
    void turnOff(VETurnOff option);

private:
    std::shared_ptr<DotsViewModel> dotsViewModel_;
};

} // namespace velmora::app
