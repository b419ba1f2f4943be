#pragma once
// The summary of the frontmost document in the dot's card: the answer as it
// streams in, kept scrolled to its end, then regenerate and copy.
#include <memory>
#include <vector>

#include "Velmora/dot/widgets/CardPage.h"
#include "Velmora/dot/widgets/SummarizerViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class AnswerText;
class FittedScrollArea;
class VmGenericErrorMessageView;
class VmTooltipButtonGroup;
class WSTextLoadingView;

class SummarizeWidget : public CardPage {
public:
    static constexpr int minimumHeight = 400;

    SummarizeWidget(std::shared_ptr<SummarizerViewModel> summarizerViewModel, const CardWidgetActions& actions,
                    QWidget* parent = nullptr);
    ~SummarizeWidget() override;

    const std::shared_ptr<SummarizerViewModel>& model() const { return model_; }
    void regenerate();
    void copy();

    WSTextLoadingView* loadingView() const { return loading_; }
    QWidget* errorView() const { return error_; }
    AnswerText* answerView() const { return answer_; }
    VmTooltipButtonGroup* actions() const { return actions_; }
    FittedScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    std::shared_ptr<SummarizerViewModel> model_;
    QWidget* content_ = nullptr;
    WSTextLoadingView* loading_ = nullptr;
    QWidget* error_ = nullptr;
    AnswerText* answer_ = nullptr;
    VmTooltipButtonGroup* actions_ = nullptr;
    FittedScrollArea* scroll_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
