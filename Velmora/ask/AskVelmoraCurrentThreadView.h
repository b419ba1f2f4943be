#pragma once
// The right-hand column of the Ask page: the open thread (its top bar, the
// questions and streamed answers, kept scrolled to the newest while the user
// is at the bottom) or, in its place, the error panel, the loading animation
// or the empty thread with its suggestions; the chat bar floats over the
// column's bottom. While the thread list is hidden, its button stands on top.
#include <map>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

class QScrollArea;
class QVBoxLayout;

namespace velmora::app {

class AskVelmoraChatBar;
class AskVelmoraCurrentThreadTopBar;
class AskVelmoraEmptyView;
class AskVelmoraThreadsButton;
class SheetPresenter;

using ErrorSubject = CurrentValueSubject<std::optional<cloud::CloudError>>;

// The open thread's top bar and its messages, one row per message by id.
class AskVelmoraCurrentThreadMessagesList : public QWidget {
public:
    static constexpr const char* bottomScrollID = "BOTTOM_SCROLL";
    static constexpr int endSpacer = 50;
    // Rows are built from the newest, this many at a time as the top comes near.
    static constexpr std::size_t rowBatch = 12;
    static constexpr int earlierRowsMargin = 200;

    AskVelmoraCurrentThreadMessagesList(Binding<bool> displaySourceSelectionModal, Binding<bool> displayShareModal, AskVelmoraThreadPtr thread,
                                        AskVelmoraThreadPartialPtr partial, bool threadsVisible, AskVelmoraViewModel& askVelmoraViewModel,
                                        QWidget* parent = nullptr);

    AskVelmoraCurrentThreadTopBar* topBar() const { return topBar_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The row of a message (a question, an answer, or nothing for other messages).
    // Null also for a message whose row is not built yet.
    QWidget* row(const std::string& messageId) const;
    std::vector<QWidget*> rows() const;
    QWidget* endMarker() const { return marker_; }
    bool userScrollingInProgress() const { return userScrolling_; }
    bool scrolledAtBottom() const { return atBottom_; }
    void scrollToBottom();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const std::vector<AskVelmoraMessagePtr>& messages);
    void build(std::size_t from);
    void buildEarlier();
    QWidget* makeRow(const AskVelmoraMessagePtr& message);
    void updateAtBottom();
    void setScrollValue(int value);
    int rowWidth() const;

    AskVelmoraThreadPtr thread_;
    AskVelmoraViewModel& model_;
    AskVelmoraCurrentThreadTopBar* topBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* marker_ = nullptr;
    std::vector<AskVelmoraMessagePtr> messages_;
    std::map<std::string, QWidget*> rows_;
    std::optional<int> keepFromBottom_;
    std::vector<std::string> order_;
    bool userScrolling_ = false;
    bool atBottom_ = false;
    bool shownOnce_ = false;
    bool followBottom_ = false;
    bool settingValue_ = false;
    Cancellable subscription_;
};

// Chooses what the column shows and holds the share and sources sheets.
class AskVelmoraCurrentThreadMessages : public QWidget {
public:
    enum class Shown { none, error, failed, loading, empty, list };

    AskVelmoraCurrentThreadMessages(AskVelmoraViewModel& askVelmoraViewModel, CurrentValueSubject<bool>& threadsVisible, ErrorSubject& error,
                                    QWidget* parent = nullptr);

    Shown shown() const { return shown_; }
    QWidget* current() const { return current_; }
    AskVelmoraEmptyView* emptyView() const;
    AskVelmoraCurrentThreadMessagesList* list() const;
    bool displayShareModal() const { return displayShareModal_; }
    bool displaySourceSelectionModal() const { return displaySourceSelectionModal_; }
    void setDisplayShareModal(bool shown);
    void setDisplaySourceSelectionModal(bool shown);
    SheetPresenter* shareSheet() const { return shareSheet_; }
    // The chat bar's sources sheet opened or closed: the empty view may fetch its suggestions again.
    void sourcesSheetChanged(bool shown);

private:
    void render();
    void show(Shown kind, QWidget* view);

    AskVelmoraViewModel& model_;
    CurrentValueSubject<bool>& threadsVisible_;
    ErrorSubject& error_;
    bool displaySourceSelectionModal_ = false;
    bool displayShareModal_ = false;
    Shown shown_ = Shown::none;
    QPointer<QWidget> current_;
    AskVelmoraThreadPtr shownThread_;
    bool shownThreadsVisible_ = false;
    QVBoxLayout* layout_ = nullptr;
    SheetPresenter* shareSheet_ = nullptr;
    SheetPresenter* sourcesSheet_ = nullptr;
    Cancellable messagesSub_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

class AskVelmoraCurrentThreadView : public QWidget {
public:
    static constexpr int horizontalPadding = 56;
    static constexpr int chatBarPadding = 24;
    static constexpr int reservedBottom = 90;

    AskVelmoraCurrentThreadView(CurrentValueSubject<bool>& threadsVisible, AskVelmoraViewModel& askVelmoraViewModel, ErrorSubject& error,
                                QWidget* parent = nullptr);

    AskVelmoraThreadsButton* threadsButton() const { return threadsButton_; }
    AskVelmoraCurrentThreadMessages* messages() const { return messages_; }
    AskVelmoraChatBar* chatBar() const { return chatBar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeChatBar();

    CurrentValueSubject<bool>& threadsVisible_;
    AskVelmoraThreadsButton* threadsButton_ = nullptr;
    AskVelmoraCurrentThreadMessages* messages_ = nullptr;
    AskVelmoraChatBar* chatBar_ = nullptr;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
