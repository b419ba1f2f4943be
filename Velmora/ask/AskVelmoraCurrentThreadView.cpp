#include "Velmora/ask/AskVelmoraCurrentThreadView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/AskVelmoraChatBar.h"
#include "Velmora/ask/AskVelmoraCurrentThreadTopBar.h"
#include "Velmora/ask/AskVelmoraEmptyView.h"
#include "Velmora/ask/AskVelmoraThreadsView.h"
#include "Velmora/ask/ShareThreadModal.h"
#include "Velmora/ask/ThreadSourcesViews.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/UserMessageWithReferenceView.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ask/VelmoraResponseMessageView.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace {

using ask::localized;

using Loading = AskVelmoraViewModel::LoadingState;

constexpr int kLoadingSize = 120;
constexpr int kMessagesTop = 20;
constexpr int kFallbackWidth = 560;


} // namespace

// ---- The message list ---------------------------------------------------------------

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

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("messagesScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(style::defaultSpacing);
    column_->addSpacing(endSpacer);
    marker_ = new QWidget(content);
    marker_->setObjectName(QString::fromLatin1(bottomScrollID));
    marker_->setFixedHeight(1);
    column_->addWidget(marker_);
    column_->addStretch();
    setTransparentWidget(*scroll_, content);
    column->addWidget(scroll_, 1);

    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        // The user moving away from the end stops following it.
        if (!settingValue_ && value < scroll_->verticalScrollBar()->maximum()) followBottom_ = false;
        updateAtBottom();
        // Older rows are built as the top comes near.
        if (value < earlierRowsMargin && shownOnce_ && !followBottom_) buildEarlier();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
        // Rows still laying out their text keep the end in view while it is followed.
        if (followBottom_) {
            setScrollValue(max);
        } else if (keepFromBottom_) {
            setScrollValue(max - *keepFromBottom_);
            keepFromBottom_.reset();
        }
        updateAtBottom();
    });
    subscription_ = thread_->messages.sink(DispatchQueue::main(), [this](const std::vector<AskVelmoraMessagePtr>& m) { render(m); });
}

QWidget* AskVelmoraCurrentThreadMessagesList::row(const std::string& messageId) const {
    auto found = rows_.find(messageId);
    return found == rows_.end() ? nullptr : found->second;
}

std::vector<QWidget*> AskVelmoraCurrentThreadMessagesList::rows() const {
    std::vector<QWidget*> out;
    for (const auto& id : order_) {
        if (QWidget* w = rows_.at(id)) out.push_back(w);
    }
    return out;
}

int AskVelmoraCurrentThreadMessagesList::rowWidth() const {
    const int width = scroll_->viewport()->width();
    return width > 1 ? width : kFallbackWidth;
}

QWidget* AskVelmoraCurrentThreadMessagesList::makeRow(const AskVelmoraMessagePtr& message) {
    QWidget* content = scroll_->widget();
    if (const auto* question = dynamic_cast<const UserMessage*>(message.get())) {
        return new UserMessageWithReferenceView(question->vmTextFieldReference, false, content);
    }
    if (auto answer = std::dynamic_pointer_cast<VelmoraResponseMessage>(message)) {
        AnswerListState state{{[this] { return userScrolling_; }, [this](bool v) { userScrolling_ = v; }},
                              {[this] { return atBottom_; }, [this](bool v) { atBottom_ = v; }},
                              [this] { scrollToBottom(); }};
        const std::weak_ptr<AskVelmoraThread> weakThread = thread_;
        return new VelmoraResponseMessageView(answer, std::move(state), rowWidth(),
                                              [this, message, weakThread](VmTooltipOption option) {
                                                  model_.selectOption(option, message, weakThread.lock());
                                              },
                                              content);
    }
    return nullptr;
}

void AskVelmoraCurrentThreadMessagesList::render(const std::vector<AskVelmoraMessagePtr>& messages) {
    const bool first = order_.empty() && !messages.empty();
    const bool changed = !order_.empty() || !messages.empty();
    messages_.clear();
    std::set<std::string> seen;
    for (const auto& m : messages) {
        if (seen.insert(m->id).second) messages_.push_back(m);
    }
    // The rows built so far stay built; at first only the newest batch is.
    std::size_t from = messages_.size() > rowBatch ? messages_.size() - rowBatch : 0;
    if (!order_.empty()) {
        auto oldest = std::find_if(messages_.begin(), messages_.end(), [&](const auto& m) { return m->id == order_.front(); });
        if (oldest != messages_.end()) from = std::min<std::size_t>(from, oldest - messages_.begin());
    }
    build(from);
    // Kept at the newest message while the user is at the bottom and not scrolling.
    if (first || (changed && shownOnce_ && !userScrolling_ && atBottom_)) scrollToBottom();
}

void AskVelmoraCurrentThreadMessagesList::build(std::size_t from) {
    std::map<std::string, QWidget*> kept;
    std::vector<std::string> ids;
    for (std::size_t i = from; i < messages_.size(); ++i) {
        const auto& m = messages_[i];
        ids.push_back(m->id);
        auto found = rows_.find(m->id);
        if (found != rows_.end()) {
            kept[m->id] = found->second;
            rows_.erase(found);
        } else {
            kept[m->id] = makeRow(m);
        }
    }
    for (auto& [id, gone] : rows_) delete gone;
    rows_ = std::move(kept);
    int at = 0;
    for (const auto& id : ids) {
        QWidget* w = rows_.at(id);
        if (!w) continue;
        column_->removeWidget(w);
        column_->insertWidget(at++, w);
        w->show();
    }
    order_ = std::move(ids);
}

void AskVelmoraCurrentThreadMessagesList::buildEarlier() {
    const std::size_t built = order_.size();
    if (built >= messages_.size()) return;
    const std::size_t from = messages_.size() - built;
    // The rows above come in without moving what is on screen.
    QScrollBar* bar = scroll_->verticalScrollBar();
    keepFromBottom_ = bar->maximum() - bar->value();
    build(from > rowBatch ? from - rowBatch : 0);
}

void AskVelmoraCurrentThreadMessagesList::scrollToBottom() {
    // Followed until the user scrolls away: the rows lay out on later turns.
    followBottom_ = true;
    setScrollValue(scroll_->verticalScrollBar()->maximum());
    updateAtBottom();
}

void AskVelmoraCurrentThreadMessagesList::setScrollValue(int value) {
    settingValue_ = true;
    scroll_->verticalScrollBar()->setValue(value);
    settingValue_ = false;
}

void AskVelmoraCurrentThreadMessagesList::updateAtBottom() {
    const QRect marker(marker_->mapTo(scroll_->viewport(), QPoint(0, 0)), marker_->size());
    atBottom_ = scroll_->viewport()->rect().intersects(marker);
}

void AskVelmoraCurrentThreadMessagesList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    scrollToBottom();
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
    subs_.push_back(model_.threadLoadingState.sink(DispatchQueue::main(), [this](const Loading&) { render(); }));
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
    const Loading state = model_.threadLoadingState.value();
    if (state.is<Loading::Error>()) {
        if (shown_ != Shown::failed) {
            show(Shown::failed, new VmErrorView(style::image("warning-triangle"), localized("Something Went Wrong"), localized("Please Try Again"),
                                                std::nullopt, {}, this));
        }
        return;
    }
    if (!state.is<Loading::Success>()) {
        if (shown_ != Shown::loading) {
            auto* box = new QWidget(this);
            box->setObjectName(QStringLiteral("threadLoading"));
            auto* center = new QVBoxLayout(box);
            center->addStretch();
            auto* indicator = new LoadingIndicator(QSizeF(kLoadingSize, kLoadingSize), box);
            indicator->setFixedSize(kLoadingSize, kLoadingSize);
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
    column->addSpacing(kMessagesTop);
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
