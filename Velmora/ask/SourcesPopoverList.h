#pragma once
// The sources attached to an Ask thread, as a popover: one row per source.
// For the thread's owner a row highlights under the pointer, opens its source
// on a click and offers a trash button; the chat bar's popover adds an "Add
// sources to this thread" row. Everybody else only sees the list.
//
//   new SourcesPopoverList(count, shown, isMe, [&] { openSheet(); }, chat, thread);   // the chat bar's
//   new SourcesPopoverList(model, shown, isEditable, false, {});                      // the sheet's
#include <functional>
#include <memory>

#include <QWidget>

#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/SourcesSelectionModalViewModel.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Popover.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velmora::app {

class AskVelmoraViewModel;

class SourcesPopoverList : public QWidget {
public:
    static constexpr int cellHeight = 40;
    static constexpr int cellSpacing = 6;
    static constexpr int spaceBetweenCellsAndButton = 10;
    static constexpr int verticalParentPadding = 16;
    static constexpr int addSourcesButtonHeight = 26;
    static constexpr int maxPopoverHeight = 407;

    // A new model of the thread's sources; editable and with the add row when `isMe`.
    SourcesPopoverList(Binding<int> sourcesNumber, Binding<bool> shouldDisplayPopover, AskVelmoraViewModel& askVelmoraViewModel,
                       AskVelmoraThreadPtr thread, bool isMe, std::function<void()> onAddSourcesTap, QWidget* parent = nullptr);
    // Over a model of the caller's; the count is not reported.
    SourcesPopoverList(std::shared_ptr<SourcesSelectionModalViewModel> model, Binding<bool> shouldDisplayPopover, bool isEditable,
                       bool shouldShowAddSources, std::function<void()> onAddSourcesTap, QWidget* parent = nullptr);
    ~SourcesPopoverList() override;

    // The list's height for `n` sources.
    static int heightFor(int n, bool withAddRow);

    const std::shared_ptr<SourcesSelectionModalViewModel>& sourcesViewModel() const { return model_; }
    QWidget* addSourcesButton() const { return add_; }
    int rowCount() const;
    QWidget* row(int index) const;
    QLabel* errorLabel() const { return error_; }

    // A row of one source.
    class SourceCell;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(std::function<void()> onAddSourcesTap);
    void renderRows();
    void countChanged(int value);
    void updateHeight();

    Binding<int> sourcesNumber_;
    Binding<bool> shouldDisplayPopover_;
    bool isEditable_ = false;
    bool shouldShowAddSources_ = false;
    int lastCount_ = 0;
    std::shared_ptr<SourcesSelectionModalViewModel> model_;
    QScrollArea* scroll_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QWidget* add_ = nullptr;
    QLabel* error_ = nullptr;
    std::vector<Cancellable> subs_; // last: cancelled first
};

// The popover a sources list is shown in, the list filling its card through
// the returned column.
Popover* makeSourcesPopup(QWidget* window, const QString& objectName, QVBoxLayout*& column);
// Shows `popup` with its arrow at `anchor`, below it where there is room.
void showPopupBelow(QWidget& popup, const QWidget& anchor);
// Hides and deletes the popup `slot` holds, clearing `slot` first: the hide
// reports back to whoever watches the popup, which then finds nothing shown.
void dismissPopup(QWidget*& slot);

} // namespace velmora::app
