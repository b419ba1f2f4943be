#pragma once
// The DOR list: every live document record, newest id first, read again once
// a second whether the window is shown or not, the frontmost one marked, and
// the fields of the record clicked. It only reads.
#include <memory>
#include <optional>
#include <string>
#include <vector>


#include "Velmora/developer/DeveloperLists.h"
#include "Velmora/developer/DeveloperWindow.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/Subject.h"
#include "Zudevoz/capture/DOR.h"

class QScrollArea;

namespace velmora::app {

class DORListView : public QWidget {
public:
    static constexpr int windowWidth = 860;
    static constexpr int windowHeight = 640;

    // One listed record, with whether it was the frontmost one when listed.
    struct Row {
        std::shared_ptr<zudevoz::DOR> dor;
        bool frontmost = false;
    };

    class ViewModel {
    public:
        // Starts the refresh: the first list comes a second later.
        static std::shared_ptr<ViewModel> make();

        // Keeps the record object it was given; a refresh never touches it.
        CurrentValueSubject<std::shared_ptr<zudevoz::DOR>> selectedDOR{nullptr};
        developer::RecordList<Row> dors;

        // One tick: asks the manager for its records.
        void refresh();
        // Main thread: the records, sorted by id, newest first, marked
        // against the frontmost id read with them on the manager's queue.
        void receive(std::vector<std::shared_ptr<zudevoz::DOR>> records, std::optional<std::string> frontmostId);
        // A row as the list shows it.
        void select(int row);

    private:
        ViewModel();
        std::weak_ptr<ViewModel> self_;
        ClockTimer timer_;
    };

    explicit DORListView(std::shared_ptr<ViewModel> viewModel, QWidget* parent = nullptr);
    ViewModel& viewModel() const { return *viewModel_; }
    QSize sizeHint() const override { return {windowWidth, windowHeight}; }

private:
    void renderDetail(const std::shared_ptr<zudevoz::DOR>& selected);

    std::shared_ptr<ViewModel> viewModel_;
    developer::RowList* list_ = nullptr;
    QScrollArea* detail_ = nullptr;
    std::vector<Cancellable> subs_;
};

class DORListWindow : public DeveloperWindow {
public:
    DORListWindow();
    DORListView& view() const { return *view_; }
    DORListView::ViewModel& viewModel() const { return view_->viewModel(); }

private:
    DORListView* view_;
};

} // namespace velmora::app
