#pragma once
// A thread's sources and sharing as the Ask page reaches them: the popover
// list of the sources under the chat bar's paperclip, the sheet where sources
// are chosen and the sheet where a thread is shared. Each sheet closes itself
// by turning its host's flag false.
//
//   auto* list = new SourcesPopoverList(count, shown, isMe, isMe, [&] { addSources(); }, chat, thread);
#include <functional>
#include <memory>

#include <QWidget>

#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/VmThreads.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QVBoxLayout;

namespace velmora::app {

class AskVelmoraViewModel;
class VmPillButton;

// The state of the sources sheet for one thread: the sources it holds now.
class SourcesSelectionModalViewModel {
public:
    SourcesSelectionModalViewModel(AskVelmoraViewModel& askVelmoraViewModel, AskVelmoraThreadPtr thread);
    const AskVelmoraThreadPtr& thread() const { return thread_; }
    std::vector<AskVelmoraThread::Reference> selected() const;

private:
    AskVelmoraViewModel& askVelmoraViewModel_;
    AskVelmoraThreadPtr thread_;
};

// The thread's sources by name, and "Add Sources" for an editable thread.
class SourcesPopoverList : public QWidget {
public:
    SourcesPopoverList(Binding<int> sourcesNumber, Binding<bool> shouldDisplayPopover, bool isEditable, bool shouldShowAddSources,
                       std::function<void()> onAddSourcesTap, AskVelmoraViewModel& askVelmoraViewModel, AskVelmoraThreadPtr thread,
                       QWidget* parent = nullptr);
    VmPillButton* addSourcesButton() const { return add_; }
    int rowCount() const;

private:
    void render(const std::vector<AskVelmoraThread::Reference>& references);

    Binding<int> sourcesNumber_;
    Binding<bool> shouldDisplayPopover_;
    AskVelmoraThreadPtr thread_;
    std::shared_ptr<SourcesSelectionModalViewModel> viewModel_;
    QVBoxLayout* rows_ = nullptr;
    QLabel* empty_ = nullptr;
    VmPillButton* add_ = nullptr;
    Cancellable subscription_;
};

// The sheet of a thread's sources; "Done" closes it.
class SourcesSelectionModal : public ask::RoundedPanel {
public:
    SourcesSelectionModal(Binding<bool> displaySourceSelectionModal, std::shared_ptr<SourcesSelectionModalViewModel> viewModel,
                          AskVelmoraThreadPtr thread, QWidget* parent = nullptr);

private:
    std::shared_ptr<SourcesSelectionModalViewModel> viewModel_;
};

// The share sheet of a thread; "Done" closes it.
class ShareThreadModal : public ask::RoundedPanel {
public:
    ShareThreadModal(Binding<bool> displayShareModal, AskVelmoraThreadPtr thread, AskVelmoraThreadPartialPtr partial,
                     QWidget* parent = nullptr);
};

} // namespace velmora::app
