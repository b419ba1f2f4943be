#include "Velmora/ask/AskVelmoraRootView.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <utility>
#include <QVBoxLayout>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/AskVelmoraChatBar.h"
#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraThreadsView.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Interaction.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace ask_velmora_root_view {
namespace {

using ask::localized;

using Loading = AskVelmoraThreadManager::LoadingState;

constexpr int kCloseSize = 24;
constexpr int kClosePadding = 10;
constexpr int kErrorPadding = 30;
constexpr double kSheetRadius = 12;


// A subscriber that skips the value the subject holds when it subscribes: only changes reach `f`.
template <class T, class F> auto changesOnly(F f) {
    return [f = std::move(f), first = std::make_shared<bool>(true)](const T& value) {
        if (std::exchange(*first, false)) return;
        f(value);
    };
}

} // namespace
} // namespace ask_velmora_root_view

AskVelmoraRootView::AskVelmoraRootView(AskVelmoraViewModel& askVelmoraViewModel, std::shared_ptr<AskVelmoraThreadDraft> threadDraft,
                                       QWidget* parent)
    : AskVelmoraRootView(AskVelmoraThreadManager::shared(), askVelmoraViewModel, std::move(threadDraft), parent) {}

AskVelmoraRootView::AskVelmoraRootView(AskVelmoraThreadManager& threadManager, AskVelmoraViewModel& askVelmoraViewModel,
                                       std::shared_ptr<AskVelmoraThreadDraft> threadDraft, QWidget* parent)
    : QWidget(parent),
      threadManager_(threadManager),
      model_(askVelmoraViewModel),
      threadDraft_(std::move(threadDraft)),
      takenDraft_(threadDraft_),
      self_(std::make_shared<AskVelmoraRootView*>(this)) {
    setObjectName(QStringLiteral("askVelmoraRootView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    auto& visible = threadManager_.threadsVisible;
    threadsView_ = new AskVelmoraThreadsView(threadManager_, {[&visible] { return visible.value(); }, [&visible](bool v) { visible.send(v); }}, this);
    row->addWidget(threadsView_);
    currentThreadView_ = new AskVelmoraCurrentThreadView(visible, model_, error_, this);
    row->addWidget(currentThreadView_, 1);
    errorSheet_ = new SheetPresenter(*this, [this] { return makeErrorSheet(); }, [this] { setDisplayErrorModal(false); });

    // Changes only, as they come after the page was made.
    subs_.push_back(threadManager_.currentPartial.sink(DispatchQueue::main(), ask_velmora_root_view::changesOnly<AskVelmoraThreadPartialPtr>([this](const AskVelmoraThreadPartialPtr& p) {
        model_.select(p);
    })));
    subs_.push_back(threadManager_.partialsLoading.sink(DispatchQueue::main(), ask_velmora_root_view::changesOnly<ask_velmora_root_view::Loading>([this](const ask_velmora_root_view::Loading& state) {
        if (const auto* failed = state.get<ask_velmora_root_view::Loading::Error>()) {
            error_.send(failed->error);
        } else if (state.is<ask_velmora_root_view::Loading::Success>() && error_.value()) {
            // The list came after all (a retry): the open thread shows again.
            error_.send(std::nullopt);
        }
    })));
    subs_.push_back(visible.sink(DispatchQueue::main(), ask_velmora_root_view::changesOnly<bool>([this](bool) {
        threadsView_->refreshVisibility();
        threadManager_.getThreads(std::nullopt, true);
    })));
}

AskVelmoraRootView::~AskVelmoraRootView() {
    self_.reset();
    subs_.clear();
}

bool AskVelmoraRootView::focusNextPrevChild(bool next) {
    // The page reads the Threads button, the thread list, the open thread,
    // then the chat bar under it, whatever order they were made in.
    auto* current = currentThreadView_;
    if (tabThroughGroups(*this, {current->threadsButton(), threadsView_, current->messages(), current->chatBar(), this}, next)) return true;
    return QWidget::focusNextPrevChild(next);
}

void AskVelmoraRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) appeared();
}

void AskVelmoraRootView::takeDraft(std::shared_ptr<AskVelmoraThreadDraft> draft) {
    if (!draft || draft == takenDraft_.lock()) return;
    takenDraft_ = draft;
    threadDraft_ = std::move(draft);
    if (isVisible()) appeared();
}

void AskVelmoraRootView::appeared() {
    if (!threadDraft_) {
        threadManager_.getThreads(std::nullopt, true);
        model_.select(threadManager_.currentPartial.value());
        return;
    }
    // A draft is created once: showing the page again must not make a second thread.
    const auto draft = std::move(threadDraft_);
    threadDraft_ = nullptr;
    const std::weak_ptr<AskVelmoraRootView*> self = self_;
    threadManager_.createThread(draft->title, draft->sources, [self](bool created) {
        // Whatever queue the answer came on, the page changes on the main thread.
        DispatchQueue::main().async([self, created] {
            auto alive = self.lock();
            if (!alive) return;
            AskVelmoraRootView& root = **alive;
            root.threadManager_.getThreads(std::nullopt, true);
            root.model_.select(root.threadManager_.currentPartial.value());
            if (!created) root.setDisplayErrorModal(true);
        });
    });
}

void AskVelmoraRootView::setDisplayErrorModal(bool shown) {
    if (displayErrorModal_ == shown) return;
    displayErrorModal_ = shown;
    errorSheet_->setPresented(shown);
}

QWidget* AskVelmoraRootView::makeErrorSheet() {
    auto* sheet = new ask::RoundedPanel("neutral-25", "neutral-75", ask_velmora_root_view::kSheetRadius);
    sheet->setObjectName(QStringLiteral("askErrorSheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(ask_velmora_root_view::kClosePadding, ask_velmora_root_view::kClosePadding, ask_velmora_root_view::kClosePadding, 0);
    top->addStretch();
    auto* icon = new ImageView(style::image("close"), ImageView::ContentMode::fit);
    icon->setFixedSize(ask_velmora_root_view::kCloseSize, ask_velmora_root_view::kCloseSize);
    auto* close = new VmButton(icon, nullptr, [this] { setDisplayErrorModal(false); }, ask_velmora_root_view::kCloseSize, ask_velmora_root_view::kCloseSize, sheet);
    close->setObjectName(QStringLiteral("closeErrorSheet"));
    close->setAccessibleName(QStringLiteral("Close"));
    top->addWidget(close);
    column->addLayout(top);
    auto* message = new VmErrorView(style::image("warning-triangle"), ask::localized("Something Went Wrong"), ask::localized("Please Try Again"), std::nullopt,
                                    {}, sheet);
    message->setContentsMargins(ask_velmora_root_view::kErrorPadding, ask_velmora_root_view::kErrorPadding, ask_velmora_root_view::kErrorPadding, ask_velmora_root_view::kErrorPadding);
    column->addWidget(message);
    return sheet;
}

} // namespace velmora::app
