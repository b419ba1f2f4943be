#pragma once
// The right-hand column of the Ask page: the open thread (its top bar, the
// questions and streamed answers, kept scrolled to the newest while the user
// is at the bottom) or, in its place, the error panel, the loading animation
// or the empty thread with its suggestions; the chat bar floats over the
// column's bottom. While the thread list is hidden, its button stands on top.
#include <map>
#include <optional>
#include <string>

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/system/Notifications.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

class QAbstractScrollArea;
class QListView;
class QVBoxLayout;

namespace velmora::app {

class AskVelmoraChatBar;
class AskVelmoraCurrentThreadTopBar;
class AskVelmoraEmptyView;
class AskVelmoraMessageDelegate;
class AskVelmoraMessagesModel;
class AskVelmoraThreadsButton;
class SheetPresenter;

using ErrorSubject = CurrentValueSubject<std::optional<cloud::CloudError>>;

// The open thread's top bar and its messages: a list over the thread's
// messages, one row per message by id, painted by its delegate.
class AskVelmoraCurrentThreadMessagesList : public QWidget {
public:
    static constexpr const char* bottomScrollID = "BOTTOM_SCROLL";

    AskVelmoraCurrentThreadMessagesList(Binding<bool> displaySourceSelectionModal, Binding<bool> displayShareModal, AskVelmoraThreadPtr thread,
                                        AskVelmoraThreadPartialPtr partial, bool threadsVisible, AskVelmoraViewModel& askVelmoraViewModel,
                                        QWidget* parent = nullptr);
    ~AskVelmoraCurrentThreadMessagesList() override;

    AskVelmoraCurrentThreadTopBar* topBar() const { return topBar_; }
    QListView* view() const { return view_; }
    QAbstractScrollArea* scrollArea() const;
    AskVelmoraMessagesModel* model() const { return messages_; }
    AskVelmoraMessageDelegate* delegate() const { return delegate_; }
    // The row of a message, invalid for an unknown id.
    QModelIndex index(const std::string& messageId) const;
    // Where the row stands in the list's viewport.
    QRect rowRect(const std::string& messageId) const;
    bool userScrollingInProgress() const { return userScrolling_; }
    bool scrolledAtBottom() const { return atBottom_; }
    // Text in sight is still being laid out (a paint at a time), or rows are to take its height.
    bool layingOut() const;
    void scrollToBottom();

    // The source whose preview is open, the answer it belongs to and where it
    // points (fractions of the answer text's size).
    const std::optional<VelmoraResponseSource>& citationSelectedSource() const { return citationSelectedSource_; }
    const std::string& citationMessageId() const { return citationMessageId_; }
    QPointF citationSourcePointLocation() const { return citationPoint_; }
    // The window holding the preview while one is open.
    QWidget* popover() const { return popover_; }
    // Opens the preview of the source cited as `id` in the answer (nothing for an unknown id).
    void selectCitation(const AskVelmoraMessagePtr& answer, const QString& id, QPointF unitPoint);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class MessagesListView;
    void messagesChanged(bool first);
    // Rows whose text a paint laid out take their heights.
    void applyLayoutChanges();
    void textChanged(const QModelIndex& index);
    void syncEditors();
    void syncEditor(const QModelIndex& index);
    void setHovered(const QModelIndex& index);
    void userScrolled();
    void updateAtBottom();
    void setScrollValue(int value);
    void setSelectedSource(std::optional<VelmoraResponseSource> source);

    AskVelmoraThreadPtr thread_;
    AskVelmoraViewModel& model_;
    AskVelmoraCurrentThreadTopBar* topBar_ = nullptr;
    AskVelmoraMessagesModel* messages_ = nullptr;
    QListView* view_ = nullptr;
    AskVelmoraMessageDelegate* delegate_ = nullptr;
    QPersistentModelIndex hovered_;
    std::map<QPersistentModelIndex, int> editors_; // open editors by row, and their kind
    bool userScrolling_ = false;
    bool atBottom_ = false;
    bool shownOnce_ = false;
    bool followBottom_ = false;
    ClockTimer userScrollingTimer_;
    std::optional<VelmoraResponseSource> citationSelectedSource_;
    std::string citationMessageId_;
    QPointF citationPoint_;
    QPointer<QWidget> popover_;
    VelmoraNotifications::ObserverToken citationObserver_;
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
