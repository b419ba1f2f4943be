#pragma once
// The AI highlighter in the dot's card: the list of operations for the text
// selected in the application, and the answer of the operation picked, which
// takes the selection and runs as soon as it appears.
#include <memory>
#include <vector>

#include <QUrl>

#include "Velmora/dot/TextSelectionOption.h"
#include "Velmora/dot/widgets/CardPage.h"
#include "Velmora/ui/helpers/Styles.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;

namespace velmora::app {

class AnswerText;
class DotsViewModel;
class FittedScrollArea;
class OperationIcon;
class Text;
class VmTooltipButtonGroup;
class WSTextLoadingView;

// One operation of the list: its icon and title on a dark rounded row, 48 high.
class BlackOptionRowButton : public VelmoraButton {
public:
    static constexpr int rowHeight = 48;
    BlackOptionRowButton(const QUrl& iconUrl, const QString& title, std::function<void()> action, QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }
    QColor fill() const;
    OperationIcon* icon() const { return icon_; }
    QLabel* titleView() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    OperationIcon* icon_ = nullptr;
    QLabel* title_ = nullptr;
    bool hovered_ = false;
};

class TextSelectionWidget : public CardPage {
public:
    TextSelectionWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                        QWidget* parent = nullptr);
    ~TextSelectionWidget() override;
    const std::shared_ptr<TextSelectionViewModel>& viewModel() const { return viewModel_; }
    const std::vector<BlackOptionRowButton*>& rows() const { return rows_; }
    // A row's action: the card shows that operation's answer.
    void pick(const TextSelectionOption& option);

private:
    void render(const TextSelectionViewModel::OptionsState& state);

    std::shared_ptr<DotsViewModel> dotsViewModel_;
    std::shared_ptr<TextSelectionViewModel> viewModel_;
    FittedScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    std::vector<BlackOptionRowButton*> rows_;
    std::vector<Cancellable> subs_;
};

// The answer card of one operation.
class TextSelectionResultView : public QWidget {
public:
    explicit TextSelectionResultView(std::shared_ptr<TextSelectionOptionViewModel> optionViewModel, QWidget* parent = nullptr);
    ~TextSelectionResultView() override;

    void regenerate();
    void copy();

    WSTextLoadingView* loadingView() const { return loading_; }
    Text* errorView() const { return error_; }
    AnswerText* answerView() const { return answer_; }
    VmTooltipButtonGroup* actions() const { return actions_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    std::shared_ptr<TextSelectionOptionViewModel> model_;
    WSTextLoadingView* loading_ = nullptr;
    Text* error_ = nullptr;
    QWidget* errorBox_ = nullptr;
    AnswerText* answer_ = nullptr;
    VmTooltipButtonGroup* actions_ = nullptr;
    FittedScrollArea* scroll_ = nullptr;
    std::vector<Cancellable> subs_;
};

class HighlighterView : public CardPage {
public:
    HighlighterView(std::shared_ptr<TextSelectionOptionViewModel> optionViewModel, const CardWidgetActions& actions,
                    QWidget* parent = nullptr);
    const std::shared_ptr<TextSelectionOptionViewModel>& optionViewModel() const { return optionViewModel_; }
    TextSelectionResultView* resultView() const { return result_; }

private:
    std::shared_ptr<TextSelectionOptionViewModel> optionViewModel_;
    TextSelectionResultView* result_ = nullptr;
};

// The text of a fixed caption: the strings table's, else the key itself.
QString localized(const char* key);

} // namespace velmora::app
