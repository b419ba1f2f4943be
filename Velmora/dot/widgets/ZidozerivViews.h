#pragma once
// Text generation in the dot's card: the prompt bar with "@" references,
// the list of finished prompts with their answers (and the one arriving),
// and the page that holds them and inserts, copies or regenerates answers.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>
#include <unordered_map>

#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/ask/VmTextFieldQuery.h"
#include "Velmora/dot/widgets/CardPage.h"
#include "Velmora/dot/widgets/ZidozerivAiGenerateViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QTextDocument;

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

// The list's rows: every finished prompt with its answer, then the request
// that waits for its first text (loading) or the answer still arriving (live).
class ZidozerivResponseModel : public QAbstractListModel {
public:
    using Entry = ZidozerivAiGenerateViewModel::PreviousResponses;
    enum class Tail { none, loading, live };
    explicit ZidozerivResponseModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    // New entries after the kept ones are inserted; any other change resets.
    void setHistory(const std::vector<Entry>& history);
    void setTail(Tail tail, const VmTextFieldQuery& prompt = {});
    void setLiveText(const std::string& text) { liveText_ = text; }

    int historyCount() const { return static_cast<int>(history_.size()); }
    const Entry* entry(int row) const;
    Tail tail() const { return tail_; }
    // The row of the loading animation or the live answer, or -1.
    int tailRow() const { return tail_ == Tail::none ? -1 : historyCount(); }
    const VmTextFieldQuery& livePrompt() const { return livePrompt_; }
    const std::string& liveText() const { return liveText_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Entry> history_;
    Tail tail_ = Tail::none;
    VmTextFieldQuery livePrompt_;
    std::string liveText_;
};

// Paints a finished row as ZidozerivResponseTextView draws it: the question
// (with its chips and copy button), the answer's bubble and its actions.
// Rows that need a real widget get it as an editor: the row under the pointer
// and the one holding a text selection (a ZidozerivResponseTextView), the
// answer arriving, and the loading animation.
class ZidozerivResponseDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowSpacing = 16;
    static constexpr int promptSpacing = 8;
    static constexpr int bubbleIndent = 8;
    static constexpr int bubblePadding = 24;
    static constexpr int answerSpacing = 20;
    static constexpr int loadingSide = 80;

    ZidozerivResponseDelegate(QAbstractItemView& view, ZidozerivAnswerActions actions, QObject* parent = nullptr);
    ~ZidozerivResponseDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    // The width rows are laid out at: the viewport's less the room of its
    // scroll bar, shown or not, so the bar cannot show and hide without end.
    int rowWidth() const;
    // A finished row's height at `width`, without the gap under it.
    int entryHeight(const ZidozerivResponseModel::Entry& entry, int width) const;
    // Where a finished row's answer text and actions stand, in the row.
    QRect answerRect(const ZidozerivResponseModel::Entry& entry, int width) const;
    QRect actionsRect(const ZidozerivResponseModel::Entry& entry, int width) const;
    // Forgets measured rows (their ids may come back with other texts).
    void forget();

private:
    struct Measured {
        int width = -1;
        int prompt = 0;
        int answer = 0;
    };
    const Measured& measure(const ZidozerivResponseModel::Entry& entry, int width) const;
    QSize actionsSize() const;
    QSize copySize() const;
    const QPixmap& actionsPicture(qreal ratio) const;
    const QPixmap& copyPicture(qreal ratio) const;
    const QPixmap& chipPicture(const VmReferenceTextField::RowItem& item, qreal ratio) const;
    QTextDocument& document(const ZidozerivResponseModel::Entry& entry, int width) const;

    QAbstractItemView& view_;
    ZidozerivAnswerActions actions_;
    mutable std::unordered_map<std::string, Measured> measured_;
    // Laid out answers of the rows painted lately; a scratch one measures the others.
    mutable std::unordered_map<std::string, std::unique_ptr<QTextDocument>> documents_;
    mutable std::unique_ptr<QTextDocument> scratch_;
    mutable std::unique_ptr<AnswerText> textStamp_;
    mutable std::unique_ptr<VmTooltipButtonGroup> actionsStamp_;
    mutable std::unique_ptr<VmTooltipButtonGroup> copyStamp_;
    mutable QPixmap actionsPicture_;
    mutable QPixmap copyPicture_;
    mutable std::unordered_map<QString, QPixmap> chips_;
};

class ZidozerivResponseView : public QWidget {
public:
    static constexpr int maxHeight = 656 - 56 - 50 - 72;
    static constexpr int bottomPadding = 64;

    // `lastQuery` names the prompt of the answer arriving; `onResponse` hears each newest answer text.
    ZidozerivResponseView(std::shared_ptr<ZidozerivAiGenerateViewModel> model, std::function<VmTextFieldQuery()> lastQuery,
                          std::function<void(const std::string&)> onResponse, ZidozerivAnswerActions actions,
                          QWidget* parent = nullptr);
    ~ZidozerivResponseView() override;

    QListView* list() const { return list_; }
    const ZidozerivResponseModel& rows() const { return rows_; }
    int historyCount() const { return rows_.historyCount(); }
    // A finished row's widget while it has one (under the pointer or holding a selection).
    ZidozerivResponseTextView* historyRow(int row) const;
    ZidozerivResponseTextView* liveRow() const;
    QWidget* loadingIndicator() const;
    // Where a row stands in the list's viewport, without the gap under it.
    QRect rowRect(int row) const;
    // The finished row under the pointer.
    std::optional<int> hoveredRow() const { return hovered_; }
    // How many rows carry a widget now.
    int openRowWidgets() const;

    // What the list view hands on.
    void hoverRow(std::optional<int> row);

private:
    void render();
    void relayout();
    void scrollToEnd();
    void openRow(int row);
    void closeRow(int row);
    bool holdsSelection(int row) const;

    std::shared_ptr<ZidozerivAiGenerateViewModel> model_;
    std::function<VmTextFieldQuery()> lastQuery_;
    std::function<void(const std::string&)> onResponse_;
    ZidozerivResponseModel rows_;
    std::unique_ptr<ZidozerivResponseDelegate> delegate_;
    QListView* list_ = nullptr;
    std::optional<int> hovered_;
    // A row left with a text selection keeps its widget, so the selection can still be copied.
    std::optional<int> kept_;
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
