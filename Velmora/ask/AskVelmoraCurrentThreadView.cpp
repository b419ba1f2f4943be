#include "Velmora/ask/AskVelmoraCurrentThreadView.h"

#include <QPaintEvent>
#include <QAccessible>
#include <QEvent>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/AskVelmoraChatBar.h"
#include "Velmora/ask/AskVelmoraCurrentThreadTopBar.h"
#include "Velmora/ask/AskVelmoraEmptyView.h"
#include "Velmora/ask/AskVelmoraThreadsView.h"
#include "Velmora/ask/AskVelmoraMessageDelegate.h"
#include "Velmora/ask/AskVelmoraMessagesModel.h"
#include "Velmora/ask/ShareThreadModal.h"
#include "Velmora/ask/SourcePopoverImagePreview.h"
#include "Velmora/ui/helpers/Popover.h"
#include "Velmora/ask/ThreadSourcesViews.h"
#include "Velmora/ask/VelmoraResponseMessageView.h"
#include "Platform/Pasteboard.h"
#include "VelmoraKit/system/KeyEvents.h"
#include "VelmoraKit/ui/ImageHelpers.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace ask_velmora_current_thread_view {
namespace {

using ask::localized;

using Loading = AskVelmoraViewModel::LoadingState;

constexpr int kLoadingSize = 120;
constexpr int kMessagesTop = 20;


} // namespace
} // namespace ask_velmora_current_thread_view

// ---- The message list ---------------------------------------------------------------

// The list's viewport hands every mouse event to the delegate's hit test,
// editors or not, and tracks the row under the pointer.
class MessagesListView : public QListView {
public:
    MessagesListView(AskVelmoraCurrentThreadMessagesList& list, QWidget* parent) : QListView(parent), list_(list) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        setFocus(Qt::MouseFocusReason);
        forward(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        list_.setHovered(rowAt(event->position().toPoint()));
        forward(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { forward(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    bool viewportEvent(QEvent* event) override {
        // Entering a row's buttons is no leave: the viewport hears only the pointer leaving it.
        if (event->type() == QEvent::Leave) list_.setHovered({});
        return QListView::viewportEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        repaintPending_ = false;
        list_.delegate()->setPaintRect(event->region().boundingRect());
        QListView::paintEvent(event);
        list_.delegate()->setPaintRect({});
        // The rows take the heights the paint laid out after it, never inside it.
        if (list_.delegate()->hasLayoutChanges() && !layoutChangesPosted_) {
            layoutChangesPosted_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    layoutChangesPosted_ = false;
                    list_.applyLayoutChanges();
                },
                Qt::QueuedConnection);
        }
    }
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override {
        // A streamed answer grows a few words at a time: only its lines from
        // the first changed one are drawn again, not the whole row in sight.
        const auto part = topLeft == bottomRight ? list_.delegate()->changedPart(topLeft) : std::nullopt;
        if (!part) {
            QListView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        viewport()->update(part->translated(visualRect(topLeft).topLeft()) & viewport()->rect());
#if QT_CONFIG(accessibility)
        if (QAccessible::isActive()) {
            QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::DataChanged);
            changed.setFirstRow(topLeft.row());
            changed.setFirstColumn(topLeft.column());
            changed.setLastRow(bottomRight.row());
            changed.setLastColumn(bottomRight.column());
            QAccessible::updateAccessibility(&changed);
        }
#endif
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            const QString text = list_.delegate()->selectedText();
            if (!text.isEmpty()) NSPasteboard::copy(*platform::Pasteboard::general(), text.toStdString());
            return;
        }
        QListView::keyPressEvent(event);
    }

public:
    // Lays the rows out now, when their sizes changed, instead of on a later turn.
    void layOutRowsNow() { executeDelayedItemsLayout(); }
    // Text in sight is still to be laid out, or rows to take the heights a paint laid out.
    bool layingOut() const { return layoutChangesPosted_ || repaintPending_ || list_.delegate()->hasLayoutChanges(); }
    void paintAgain() {
        repaintPending_ = true;
        viewport()->update();
    }

    // The row under `at`. The list finds no row where one reaches past the
    // 32767 pixels it gives a row: the rows' tops and heights tell.
    QModelIndex rowAt(QPoint at) const {
        if (const QModelIndex found = indexAt(at); found.isValid()) return found;
        int low = 0, high = model() ? model()->rowCount() - 1 : -1;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            if (visualRect(model()->index(middle, 0)).top() <= at.y()) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        if (high < 0) return {};
        const QModelIndex index = model()->index(low, 0);
        const QRect top = visualRect(index);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const int height = itemDelegateForIndex(index)->sizeHint(option, index).height();
        return at.y() >= top.top() && at.y() < top.top() + height && at.x() >= top.left() && at.x() <= top.right() ? index : QModelIndex();
    }

private:
    void forward(QMouseEvent* event) {
        const QModelIndex index = rowAt(event->position().toPoint());
        if (!index.isValid()) return;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        itemDelegateForIndex(index)->editorEvent(event, model(), option, index);
    }

    AskVelmoraCurrentThreadMessagesList& list_;
    bool layoutChangesPosted_ = false;
    bool repaintPending_ = false;
};

namespace ask_velmora_current_thread_view {
namespace {

const char* previewColor(const VelmoraResponseSource& source) {
    if (source.isTranscript()) return "frost";
    if (source.isCalendarEvent()) return "arctic";
    return "woodsmoke";
}

} // namespace
} // namespace ask_velmora_current_thread_view

AskVelmoraCurrentThreadMessagesList::AskVelmoraCurrentThreadMessagesList(Binding<bool> displaySourceSelectionModal,
                                                                         Binding<bool> displayShareModal, AskVelmoraThreadPtr thread,
                                                                         AskVelmoraThreadPartialPtr partial, bool threadsVisible,
                                                                         AskVelmoraViewModel& askVelmoraViewModel, QWidget* parent)
    : QWidget(parent), thread_(std::move(thread)), model_(askVelmoraViewModel) {
    setObjectName(QStringLiteral("messagesList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    topBar_ = new AskVelmoraCurrentThreadTopBar(thread_, std::move(partial), threadsVisible, std::move(displaySourceSelectionModal),
                                                std::move(displayShareModal), this);
    column->addWidget(topBar_);

    messages_ = new AskVelmoraMessagesModel(thread_, this);
    view_ = new MessagesListView(*this, this);
    view_->setObjectName(QStringLiteral("messagesScroll"));
    view_->setAccessibleName(ask::localized("Messages"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setResizeMode(QListView::Adjust);
    view_->setUniformItemSizes(false);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setFocusPolicy(Qt::ClickFocus);
    view_->setMouseTracking(true);
    view_->viewport()->setAutoFillBackground(false);
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    view_->setPalette(palette);
    const std::weak_ptr<AskVelmoraThread> weakThread = thread_;
    delegate_ = new AskVelmoraMessageDelegate(
        *view_,
        {[this, weakThread](const AskVelmoraMessagePtr& message, VmTooltipOption option) { model_.selectOption(option, message, weakThread.lock()); },
         [this](const AskVelmoraMessagePtr& answer, const QString& id, QPointF unit) { selectCitation(answer, id, unit); }},
        view_);
    view_->setItemDelegate(delegate_);
    view_->setModel(messages_);
    column->addWidget(view_, 1);

    QScrollBar* bar = view_->verticalScrollBar();
    // Only the user's own scrolling (wheel, keys, the bar) stops following the end.
    connect(bar, &QScrollBar::actionTriggered, this, [this] {
        const QScrollBar* b = view_->verticalScrollBar();
        if (b->sliderPosition() < b->maximum()) followBottom_ = false;
        userScrolled();
    });
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        // The preview would point beside its citation.
        if (citationSelectedSource_) setSelectedSource(std::nullopt);
        updateAtBottom();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
        // Rows still laying out keep the end in view while it is followed.
        if (followBottom_) setScrollValue(max);
        updateAtBottom();
    });
    connect(messages_, &QAbstractItemModel::rowsInserted, this, [this] { messagesChanged(false); });
    connect(messages_, &QAbstractItemModel::rowsRemoved, this, [this] { messagesChanged(false); });
    connect(messages_, &QAbstractItemModel::modelReset, this, [this] { messagesChanged(false); });
    connect(messages_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) { textChanged(from); });
    messagesChanged(true);
}

AskVelmoraCurrentThreadMessagesList::~AskVelmoraCurrentThreadMessagesList() {
    if (citationObserver_) VelmoraNotifications::remove(citationObserver_);
    delete popover_.data();
}

QAbstractScrollArea* AskVelmoraCurrentThreadMessagesList::scrollArea() const { return view_; }

QModelIndex AskVelmoraCurrentThreadMessagesList::index(const std::string& messageId) const { return messages_->indexOf(messageId); }

QRect AskVelmoraCurrentThreadMessagesList::rowRect(const std::string& messageId) const { return view_->visualRect(index(messageId)); }

void AskVelmoraCurrentThreadMessagesList::messagesChanged(bool first) {
    delegate_->prune();
    syncEditors();
    // Kept at the newest message while the user is at the bottom and not scrolling.
    if (first || (shownOnce_ && !userScrolling_ && atBottom_)) scrollToBottom();
}

void AskVelmoraCurrentThreadMessagesList::textChanged(const QModelIndex& index) {
    // A row that kept its height needs no new layout, which would draw the whole list again.
    if (!delegate_->changedPart(index)) Q_EMIT delegate_->sizeHintChanged(index);
    // Only this row changed: the others keep their widgets.
    syncEditor(index);
    // A growing answer keeps the end in view unless the user is scrolling or has left it.
    if (!userScrolling_ && atBottom_) scrollToBottom();
}

void AskVelmoraCurrentThreadMessagesList::applyLayoutChanges() {
    const auto changes = delegate_->takeLayoutChanges();
    bool resized = false;
    for (const QPersistentModelIndex& row : changes.rows) {
        if (!row.isValid()) continue;
        Q_EMIT delegate_->sizeHintChanged(row);
        resized = true;
    }
    if (resized) {
        static_cast<MessagesListView*>(view_)->layOutRowsNow();
        // What was in sight stays there; the end stays in sight while it is followed.
        const int shift = static_cast<int>(std::lround(changes.shift));
        if (followBottom_) {
            setScrollValue(view_->verticalScrollBar()->maximum());
        } else if (shift != 0) {
            setScrollValue(view_->verticalScrollBar()->value() + shift);
        }
        updateAtBottom();
    }
    // Rows laid out again, or text in sight still to lay out: the next paint goes on.
    if (resized || changes.unfinished) static_cast<MessagesListView*>(view_)->paintAgain();
}

bool AskVelmoraCurrentThreadMessagesList::layingOut() const { return static_cast<const MessagesListView*>(view_)->layingOut(); }

void AskVelmoraCurrentThreadMessagesList::setHovered(const QModelIndex& index) {
    if (QPersistentModelIndex(index) == hovered_) return;
    hovered_ = index;
    syncEditors();
}

void AskVelmoraCurrentThreadMessagesList::syncEditors() {
    for (auto it = editors_.begin(); it != editors_.end();) {
        it = it->first.isValid() ? std::next(it) : editors_.erase(it);
    }
    for (int row = 0; row < messages_->rowCount(); ++row) syncEditor(messages_->index(row));
}

void AskVelmoraCurrentThreadMessagesList::syncEditor(const QModelIndex& at) {
    if (!at.isValid()) return;
    const int wanted = static_cast<int>(delegate_->editorFor(at, QPersistentModelIndex(at) == hovered_));
    auto found = editors_.find(QPersistentModelIndex(at));
    const int open = found == editors_.end() ? 0 : found->second;
    if (open == wanted) return;
    if (open) {
        view_->closePersistentEditor(at);
        editors_.erase(found);
    }
    if (wanted) {
        view_->openPersistentEditor(at);
        editors_[QPersistentModelIndex(at)] = wanted;
    }
    view_->update(at);
}

void AskVelmoraCurrentThreadMessagesList::scrollToBottom() {
    // Followed until the user scrolls away: the rows lay out on later turns.
    followBottom_ = true;
    setScrollValue(view_->verticalScrollBar()->maximum());
    updateAtBottom();
}

void AskVelmoraCurrentThreadMessagesList::setScrollValue(int value) { view_->verticalScrollBar()->setValue(value); }

void AskVelmoraCurrentThreadMessagesList::updateAtBottom() {
    // The end of the list (under the last row's spacer) is on screen.
    const QScrollBar* bar = view_->verticalScrollBar();
    atBottom_ = bar->value() >= bar->maximum();
}

void AskVelmoraCurrentThreadMessagesList::userScrolled() {
    userScrolling_ = true;
    QPointer<AskVelmoraCurrentThreadMessagesList> self(this);
    userScrollingTimer_ = ClockTimer::scheduled(VelmoraResponseMessageView::userScrollingSeconds, false, DispatchQueue::main(), [self] {
        if (self) self->userScrolling_ = false;
    });
}

void AskVelmoraCurrentThreadMessagesList::selectCitation(const AskVelmoraMessagePtr& answer, const QString& id, QPointF unitPoint) {
    const auto reply = std::dynamic_pointer_cast<VelmoraResponseMessage>(answer);
    if (!reply) return;
    citationPoint_ = unitPoint;
    citationMessageId_ = reply->id;
    const auto sources = reply->sources.value();
    auto found = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return QString::fromStdString(s.referenceId) == id; });
    setSelectedSource(found == sources.end() ? std::nullopt : std::optional(*found));
}

void AskVelmoraCurrentThreadMessagesList::setSelectedSource(std::optional<VelmoraResponseSource> source) {
    citationSelectedSource_ = std::move(source);
    if (popover_) {
        popover_->hide();
        popover_->deleteLater();
        popover_ = nullptr;
    }
    if (!citationSelectedSource_) return;
    const auto& s = *citationSelectedSource_;
    // A snapshot or calendar event without a screenshot has nothing to preview.
    if (!s.isTranscript() && !s.screenshotBlobId) return;
    SourcePopoverImagePreview::SourceType type = s.isTranscript() ? SourcePopoverImagePreview::SourceType(SourcePopoverImagePreview::Meeting{s.id})
                                                                  : SourcePopoverImagePreview::Memory{*s.screenshotBlobId};
    const NSImage icon = NSImage::getIconFor(s.application).value_or(NSImage::defaultAppIcon());
    auto* popover = new Popover(this, QStringLiteral("citationPopover"), false);
    popover->setBackground(Qt::white);
    auto* layout = popover->column();
    QPointer<AskVelmoraCurrentThreadMessagesList> self(this);
    QPointer<QWidget> mine(popover);
    auto dismiss = [self, mine] {
        // The preview may be inside its own handler: close it afterwards, and
        // only while it is still the one shown (a closed preview dismisses too).
        QMetaObject::invokeMethod(
            self, [self, mine] {
                if (self && mine && self->popover_ == mine) self->setSelectedSource(std::nullopt);
            },
            Qt::QueuedConnection);
    };
    auto* preview = new SourcePopoverImagePreview(std::move(type), QString::fromStdString(s.title), icon.bitmap(), style::color(ask_velmora_current_thread_view::previewColor(s)),
                                                  s.deepLink, dismiss, popover);
    layout->addWidget(preview);
    const QModelIndex at = index(citationMessageId_);
    const QRect text = delegate_->textRect(at).translated(view_->visualRect(at).topLeft());
    const QPointF inText(citationPoint_.x() * text.width(), citationPoint_.y() * text.height());
    const QPoint clicked = view_->viewport()->mapToGlobal(text.topLeft() + inText.toPoint());
    // The whole line the citation stands on, wherever on it the click fell: the
    // arrow points at it from below or above, and the card never covers it.
    QRect line(clicked.x(), clicked.y(), 1, 1);
    if (const auto* answer = delegate_->answerText(at)) {
        if (const auto rect = answer->lineRectAt(inText)) {
            const QPoint top = view_->viewport()->mapToGlobal(text.topLeft() + QPoint(0, static_cast<int>(std::floor(rect->top()))));
            line = QRect(clicked.x(), top.y(), 1, static_cast<int>(std::ceil(rect->bottom())) - static_cast<int>(std::floor(rect->top())));
        }
    }
    popover_ = popover;
    // Within the answers' column: never over the thread list beside it.
    popover->showAt(line, *view_->viewport());
}

void AskVelmoraCurrentThreadMessagesList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!citationObserver_) {
        citationObserver_ = VelmoraNotifications::observe(VelmoraNotifications::markdownSourceClicked, [this](const Notification&) {
            setSelectedSource(std::nullopt);
        });
    }
    if (shownOnce_) return;
    shownOnce_ = true;
    scrollToBottom();
}

void AskVelmoraCurrentThreadMessagesList::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (citationObserver_) VelmoraNotifications::remove(citationObserver_);
    citationObserver_.reset();
    userScrollingTimer_.invalidate();
    userScrolling_ = false;
    if (citationSelectedSource_) setSelectedSource(std::nullopt);
}

// ---- What the column shows ---------------------------------------------------------------

AskVelmoraCurrentThreadMessages::AskVelmoraCurrentThreadMessages(AskVelmoraViewModel& askVelmoraViewModel, CurrentValueSubject<bool>& threadsVisible,
                                                                 ErrorSubject& error, QWidget* parent)
    : QWidget(parent), model_(askVelmoraViewModel), threadsVisible_(threadsVisible), error_(error) {
    setObjectName(QStringLiteral("currentThreadMessages"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, AskVelmoraCurrentThreadView::reservedBottom);
    layout_->setSpacing(0);
    shareSheet_ = new SheetPresenter(
        *this,
        [this] {
            return new ShareThreadModal({[this] { return displayShareModal_; }, [this](bool v) { setDisplayShareModal(v); }}, model_.thread.value(),
                                        model_.partial());
        },
        [this] { setDisplayShareModal(false); });
    sourcesSheet_ = new SheetPresenter(
        *this,
        [this] {
            const auto thread = model_.thread.value();
            return new SourcesSelectionModal(
                {[this] { return displaySourceSelectionModal_; }, [this](bool v) { setDisplaySourceSelectionModal(v); }},
                SourcesSelectionModalViewModel::make(model_, thread), thread);
        },
        [this] { setDisplaySourceSelectionModal(false); });

    subs_.push_back(error_.sink(DispatchQueue::main(), [this](const auto&) { render(); }));
    subs_.push_back(threadsVisible_.sink(DispatchQueue::main(), [this](bool) { render(); }));
    subs_.push_back(model_.threadLoadingState.sink(DispatchQueue::main(), [this](const ask_velmora_current_thread_view::Loading&) { render(); }));
    subs_.push_back(model_.thread.sink(DispatchQueue::main(), [this](const AskVelmoraThreadPtr& thread) {
        messagesSub_.cancel();
        if (thread) messagesSub_ = thread->messages.sink(DispatchQueue::main(), [this](const auto&) { render(); });
        render();
    }));
}

AskVelmoraEmptyView* AskVelmoraCurrentThreadMessages::emptyView() const {
    return shown_ == Shown::empty ? static_cast<AskVelmoraEmptyView*>(current_.data()) : nullptr;
}

AskVelmoraCurrentThreadMessagesList* AskVelmoraCurrentThreadMessages::list() const {
    return shown_ == Shown::list ? static_cast<AskVelmoraCurrentThreadMessagesList*>(current_.data()) : nullptr;
}

void AskVelmoraCurrentThreadMessages::setDisplayShareModal(bool shown) {
    if (displayShareModal_ == shown) return;
    displayShareModal_ = shown;
    shareSheet_->setPresented(shown);
    if (current_) current_->setEnabled(!displayShareModal_ && !displaySourceSelectionModal_);
}

void AskVelmoraCurrentThreadMessages::setDisplaySourceSelectionModal(bool shown) {
    if (displaySourceSelectionModal_ == shown) return;
    displaySourceSelectionModal_ = shown;
    sourcesSheet_->setPresented(shown);
    if (current_) current_->setEnabled(!displayShareModal_ && !displaySourceSelectionModal_);
    if (auto* empty = emptyView()) empty->sourceSelectionModalChanged(shown);
}

void AskVelmoraCurrentThreadMessages::sourcesSheetChanged(bool shown) {
    if (auto* empty = emptyView()) empty->sourceSelectionModalChanged(shown);
}

void AskVelmoraCurrentThreadMessages::render() {
    const Binding<bool> sources{[this] { return displaySourceSelectionModal_; }, [this](bool v) { setDisplaySourceSelectionModal(v); }};
    const Binding<bool> share{[this] { return displayShareModal_; }, [this](bool v) { setDisplayShareModal(v); }};
    if (const auto& error = error_.value()) {
        if (shown_ != Shown::error) show(Shown::error, new VmGenericErrorMessageView(*error, this));
        return;
    }
    const ask_velmora_current_thread_view::Loading state = model_.threadLoadingState.value();
    if (state.is<ask_velmora_current_thread_view::Loading::Error>()) {
        if (shown_ != Shown::failed) {
            show(Shown::failed, new VmErrorView(style::image("warning-triangle"), ask::localized("Something Went Wrong"), ask::localized("Please Try Again"),
                                                std::nullopt, {}, this));
        }
        return;
    }
    if (!state.is<ask_velmora_current_thread_view::Loading::Success>()) {
        if (shown_ != Shown::loading) {
            auto* box = new QWidget(this);
            box->setObjectName(QStringLiteral("threadLoading"));
            auto* center = new QVBoxLayout(box);
            center->addStretch();
            auto* indicator = new LoadingIndicator(QSizeF(ask_velmora_current_thread_view::kLoadingSize, ask_velmora_current_thread_view::kLoadingSize), box);
            indicator->setFixedSize(ask_velmora_current_thread_view::kLoadingSize, ask_velmora_current_thread_view::kLoadingSize);
            center->addWidget(indicator, 0, Qt::AlignCenter);
            center->addStretch();
            show(Shown::loading, box);
        }
        return;
    }
    const auto thread = model_.thread.value();
    const auto partial = model_.partial();
    if (!thread || !partial) {
        if (shown_ != Shown::none || current_) show(Shown::none, nullptr);
        return;
    }
    const bool empty = thread->messages.value().empty();
    const Shown kind = empty ? Shown::empty : Shown::list;
    const bool visible = threadsVisible_.value();
    if (kind == shown_ && thread == shownThread_) {
        if (visible != shownThreadsVisible_) {
            shownThreadsVisible_ = visible;
            if (auto* l = list()) l->topBar()->setThreadsVisible(visible);
            if (auto* e = emptyView()) e->topBar()->setThreadsVisible(visible);
        }
        return;
    }
    shownThread_ = thread;
    shownThreadsVisible_ = visible;
    auto ask = [&model = model_](const std::string& text) {
        const VmTextFieldQuery query = VmTextFieldQuery::plain(text);
        model.nameThreadIfUntitled(text);
        model.ask(query, false, true);
    };
    if (empty) {
        show(kind, new AskVelmoraEmptyView(sources, share, visible, partial, thread, ask, this));
    } else {
        show(kind, new AskVelmoraCurrentThreadMessagesList(sources, share, thread, partial, visible, model_, this));
    }
}

void AskVelmoraCurrentThreadMessages::show(Shown kind, QWidget* view) {
    if (current_) {
        layout_->removeWidget(current_);
        current_->hide();
        current_->deleteLater();
    }
    shown_ = kind;
    current_ = view;
    if (kind != Shown::empty && kind != Shown::list) shownThread_ = nullptr;
    if (view) {
        layout_->addWidget(view);
        view->setEnabled(!displayShareModal_ && !displaySourceSelectionModal_);
        view->show();
    }
}

// ---- The column ---------------------------------------------------------------------------

AskVelmoraCurrentThreadView::AskVelmoraCurrentThreadView(CurrentValueSubject<bool>& threadsVisible, AskVelmoraViewModel& askVelmoraViewModel,
                                                         ErrorSubject& error, QWidget* parent)
    : QWidget(parent), threadsVisible_(threadsVisible) {
    setObjectName(QStringLiteral("currentThreadView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    column->setSpacing(style::defaultSpacing);
    threadsButton_ = new AskVelmoraThreadsButton({[this] { return threadsVisible_.value(); }, [this](bool v) { threadsVisible_.send(v); }}, this);
    column->addWidget(threadsButton_, 0, Qt::AlignLeft);
    column->addSpacing(ask_velmora_current_thread_view::kMessagesTop);
    messages_ = new AskVelmoraCurrentThreadMessages(askVelmoraViewModel, threadsVisible, error, this);
    column->addWidget(messages_, 1);

    chatBar_ = new AskVelmoraChatBar(askVelmoraViewModel, this);
    chatBar_->onSourceSelectionModalChanged = [this](bool shown) { messages_->sourcesSheetChanged(shown); };
    chatBar_->raise();
    subs_.push_back(threadsVisible_.sink(DispatchQueue::main(), [this](bool visible) {
        threadsButton_->setVisible(!visible);
        threadsButton_->refresh();
    }));
    // The bar grows and shrinks with "Clear Thread" and the warning.
    chatBar_->installEventFilter(this);
}

void AskVelmoraCurrentThreadView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChatBar();
}

bool AskVelmoraCurrentThreadView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chatBar_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) placeChatBar();
    return QWidget::eventFilter(watched, event);
}

void AskVelmoraCurrentThreadView::placeChatBar() {
    const int width = std::max(0, this->width() - 2 * chatBarPadding);
    const int height = chatBar_->sizeHint().height();
    chatBar_->setGeometry(chatBarPadding, this->height() - height, width, height);
    chatBar_->raise();
}

} // namespace velmora::app
