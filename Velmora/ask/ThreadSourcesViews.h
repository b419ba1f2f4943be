#pragma once
// The sheet in which the sources of the open Ask thread are chosen: a header
// with a close button, the search bar, the table of candidates and
// selections, and a button that either saves the selection (the sheet closes
// once it is saved) or, when the selection is the thread's own sources, shows
// them in a popover.
//
//   auto* sheet = new SourcesSelectionModal(flag, SourcesSelectionModalViewModel::make(chat, thread), thread);
#include <functional>
#include <memory>

#include <QWidget>

#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/SourcesSelectionModalViewModel.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;

namespace velmora::app {

class QueryBar;
class SourcesPopoverList;
class SourcesTableView;
class VmPillButton;

class SourcesSelectionHeader : public QWidget {
public:
    explicit SourcesSelectionHeader(std::function<void()> onClose, QWidget* parent = nullptr);
};

// "Select N Sources" (saves), or "N Sources Selected" (shows them) when the
// selection is exactly the thread's own sources.
class SourceConfirmationButton : public QWidget {
public:
    SourceConfirmationButton(std::shared_ptr<SourcesSelectionModalViewModel> viewModel, std::function<void()> showPopover,
                             QWidget* parent = nullptr);
    ~SourceConfirmationButton() override;
    VmPillButton* button() const { return button_; }
    bool showsSelection() const { return showsSelection_; }
    static QString selectedLabel(int n);
    static QString selectLabel(int n);

private:
    void render();

    std::shared_ptr<SourcesSelectionModalViewModel> viewModel_;
    std::function<void()> showPopover_;
    VmPillButton* button_ = nullptr;
    bool showsSelection_ = false;
    std::optional<std::pair<int, bool>> shown_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

class SourcesSelectionModal : public QWidget {
public:
    static constexpr int modalWidth = 1221;
    static constexpr int modalHeight = 741;

    SourcesSelectionModal(Binding<bool> displaySourceSelectionModal, std::shared_ptr<SourcesSelectionModalViewModel> viewModel,
                          AskVelmoraThreadPtr thread, QWidget* parent = nullptr);
    ~SourcesSelectionModal() override;

    const std::shared_ptr<SourcesSelectionModalViewModel>& viewModel() const { return viewModel_; }
    QueryBar* queryBar() const { return queryBar_; }
    SourcesTableView* table() const { return table_; }
    SourceConfirmationButton* confirmation() const { return confirmation_; }
    bool shouldShowPopover() const { return shouldShowPopover_; }
    QWidget* popover() const { return popover_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setShouldShowPopover(bool shown);
    void close(bool recorded);

    Binding<bool> displaySourceSelectionModal_;
    std::shared_ptr<SourcesSelectionModalViewModel> viewModel_;
    AskVelmoraThreadPtr thread_;
    QueryBar* queryBar_ = nullptr;
    SourcesTableView* table_ = nullptr;
    SourceConfirmationButton* confirmation_ = nullptr;
    bool shouldShowPopover_ = false;
    QWidget* popover_ = nullptr;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
