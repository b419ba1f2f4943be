#pragma once
// Text generation in the dot's card: the prompt bar with "@" references,
// the list of finished prompts with their answers (and the one arriving),
// and the page that holds them and inserts, copies or regenerates answers.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Velmora/ask/VmTextFieldQuery.h"
#include "Velmora/dot/widgets/CardPage.h"
#include "Velmora/dot/widgets/ZidozerivAiGenerateViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;

namespace velmora::app {

class AnswerText;
class DotsViewModel;
class FittedScrollArea;
class HandleKeyPress;
class ReferenceTextFieldViewModel;
class Text;
class UserMessageWithReferenceWidget;
class VmButton;
class VmReferenceTextField;
class VmTooltipButtonGroup;

struct ZidozerivAnswerActions {
    std::function<void()> insertContent;
    std::function<void()> copyToClipboard;
    std::function<void(const VmTextFieldQuery&)> regenerate;
};

// One prompt, drawn as the Ask page draws a question, and its answer;
// finished answers carry Insert, Regenerate and Copy.
class ZidozerivResponseTextView : public QWidget {
public:
    ZidozerivResponseTextView(VmTextFieldQuery prompt, const std::string& text, bool fromHistory,
                              ZidozerivAnswerActions actions, QWidget* parent = nullptr);
    void setText(const std::string& text);
    AnswerText* answerView() const { return answer_; }
    VmTooltipButtonGroup* actions() const { return actions_; }
    UserMessageWithReferenceWidget* promptView() const { return prompt_; }

private:
    AnswerText* answer_ = nullptr;
    VmTooltipButtonGroup* actions_ = nullptr;
    UserMessageWithReferenceWidget* prompt_ = nullptr;
};

class ZidozerivResponseView : public QWidget {
public:
    static constexpr int maxHeight = 656 - 56 - 50 - 72;

    // `lastQuery` names the prompt of the answer arriving; `onResponse` hears each newest answer text.
    ZidozerivResponseView(std::shared_ptr<ZidozerivAiGenerateViewModel> model, std::function<VmTextFieldQuery()> lastQuery,
                          std::function<void(const std::string&)> onResponse, ZidozerivAnswerActions actions,
                          QWidget* parent = nullptr);
    ~ZidozerivResponseView() override;

    const std::vector<ZidozerivResponseTextView*>& historyRows() const { return history_; }
    ZidozerivResponseTextView* liveRow() const { return live_; }
    QWidget* loadingIndicator() const { return loading_; }
    FittedScrollArea* scrollArea() const { return scroll_; }

private:
    void render();

    std::shared_ptr<ZidozerivAiGenerateViewModel> model_;
    std::function<VmTextFieldQuery()> lastQuery_;
    std::function<void(const std::string&)> onResponse_;
    ZidozerivAnswerActions actions_;
    QWidget* column_ = nullptr;
    FittedScrollArea* scroll_ = nullptr;
    QWidget* loading_ = nullptr;
    ZidozerivResponseTextView* live_ = nullptr;
    std::vector<ZidozerivResponseTextView*> history_;
    std::vector<std::string> historyIds_;
    std::vector<Cancellable> subs_;
};

// The prompt bar at the bottom of the page: logo, query field, send button.
// While the query holds no text, Escape clears it and Command-Return,
// Command-R and Command-Shift-C are the page's commands.
class ZidozerivInvokedDotSearchReferenceBarView : public QWidget {
public:
    static constexpr int barHeight = 56;
    struct Actions {
        std::function<void()> onCmdReturn;
        std::function<void(const VmTextFieldQuery&)> onCmdR;
        std::function<void()> onCmdShiftC;
        std::function<void(QWidget*)> onWindowFocus;
        std::function<void(const VmTextFieldQuery&)> onSend;
    };

    ZidozerivInvokedDotSearchReferenceBarView(QString placeholder, std::shared_ptr<DotsViewModel> dotsViewModel,
                                              std::shared_ptr<ReferenceTextFieldViewModel> referenceViewModel,
                                              bool startWithFocus, Actions actions, QWidget* parent = nullptr);

    VmReferenceTextField* field() const { return field_; }
    VmButton* sendButton() const { return send_; }
    const VmTextFieldQuery& query() const { return query_; }
    // The four key commands are there (only while the query is blank).
    bool commandsInstalled() const { return !commands_.empty(); }
    void send();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setQuery(const VmTextFieldQuery& query);
    void installCommands(bool installed);

    std::shared_ptr<DotsViewModel> dotsViewModel_;
    Actions actions_;
    VmTextFieldQuery query_;
    VmReferenceTextField* field_ = nullptr;
    VmButton* send_ = nullptr;
    class ImageView* sendIcon_ = nullptr;
    std::vector<HandleKeyPress*> commands_;
    bool startWithFocus_ = false;
    bool askedForKeyboard_ = false;
};

class ZidozerivAiGenerateWidget : public CardPage {
public:
    static constexpr const char* emptyTextPlaceholder =
        "Ask Velmora to write you investment memos, PRDs, outreach emails, and more. Type '@' to reference anything "
        "you've seen, said, or heard.";
    // The pauses of an insert: the paste after the deletions, the pasteboard put back after the paste.
    static constexpr double insertPause = 0.15;

    ZidozerivAiGenerateWidget(std::shared_ptr<DotsViewModel> dotsViewModel, const CardWidgetActions& actions,
                              QWidget* parent = nullptr);
    ~ZidozerivAiGenerateWidget() override;

    void send(const VmTextFieldQuery& query);
    void regenerate(const VmTextFieldQuery& query);
    void copy();
    void insert();
    void close();

    const std::shared_ptr<ZidozerivAiGenerateViewModel>& model() const { return model_; }
    const std::string& response() const { return response_; }
    const VmTextFieldQuery& lastQuery() const { return lastQuery_; }
    ZidozerivInvokedDotSearchReferenceBarView* bar() const { return bar_; }
    Text* idleText() const { return idle_; }
    ZidozerivResponseView* responseView() const { return responses_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void resignKey();

    std::shared_ptr<DotsViewModel> dotsViewModel_;
    std::shared_ptr<ZidozerivAiGenerateViewModel> model_;
    std::shared_ptr<ReferenceTextFieldViewModel> referenceViewModel_;
    VmTextFieldQuery lastQuery_;
    std::string response_;
    QWidget* focusedWindow_ = nullptr;
    std::function<void()> onClose_;
    Text* idle_ = nullptr;
    ZidozerivResponseView* responses_ = nullptr;
    ZidozerivInvokedDotSearchReferenceBarView* bar_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
