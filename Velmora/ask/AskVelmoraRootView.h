#pragma once
// The Ask page: the thread list beside the open thread, kept in step (the
// list's current thread is the one the chat view model opens), and a thread
// handed in by another screen created when the page is shown. A draft is
// created once, however often the page is shown again; a failed creation
// shows an error sheet.
//
//   auto* page = new AskVelmoraRootView(AskVelmoraViewModel::shared(), draft, parent);
#include <memory>
#include <optional>

#include <QWidget>

#include "Velmora/app/AskVelmoraThreadDraft.h"
#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class AskVelmoraThreadsView;
class SheetPresenter;
class VmButton;

class AskVelmoraRootView : public QWidget {
public:
    AskVelmoraRootView(AskVelmoraViewModel& askVelmoraViewModel, std::shared_ptr<AskVelmoraThreadDraft> threadDraft,
                       QWidget* parent = nullptr);
    // With a thread manager of its own (tests); the chat view model must use the same one.
    AskVelmoraRootView(AskVelmoraThreadManager& threadManager, AskVelmoraViewModel& askVelmoraViewModel,
                       std::shared_ptr<AskVelmoraThreadDraft> threadDraft, QWidget* parent = nullptr);
    ~AskVelmoraRootView() override;

    // A draft handed in while the page stands: created now if the page is
    // shown, else when it is. The draft handed in last is not taken again.
    void takeDraft(std::shared_ptr<AskVelmoraThreadDraft> draft);
    const std::shared_ptr<AskVelmoraThreadDraft>& threadDraft() const { return threadDraft_; }

    AskVelmoraThreadsView* threadsView() const { return threadsView_; }
    AskVelmoraCurrentThreadView* currentThreadView() const { return currentThreadView_; }
    std::optional<cloud::CloudError> error() const { return error_.value(); }
    bool displayErrorModal() const { return displayErrorModal_; }
    void setDisplayErrorModal(bool shown);
    SheetPresenter* errorSheet() const { return errorSheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void appeared();
    QWidget* makeErrorSheet();

    AskVelmoraThreadManager& threadManager_;
    AskVelmoraViewModel& model_;
    std::shared_ptr<AskVelmoraThreadDraft> threadDraft_;
    std::weak_ptr<AskVelmoraThreadDraft> takenDraft_; // the last draft handed in, pending or created
    ErrorSubject error_{std::nullopt};
    bool displayErrorModal_ = false;
    AskVelmoraThreadsView* threadsView_ = nullptr;
    AskVelmoraCurrentThreadView* currentThreadView_ = nullptr;
    SheetPresenter* errorSheet_ = nullptr;
    std::shared_ptr<AskVelmoraRootView*> self_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
