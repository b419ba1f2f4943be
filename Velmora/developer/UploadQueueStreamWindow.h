#pragma once
// The upload queue panel: every work item the queue publishes as one row
// (kind, summary, state), replaced in place when published again, the latest
// 250 at most; the queue's state and running serial read once a second; and
// the detail of the row clicked, drawn from a copy of the work item taken
// under its lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>


#include "Velmora/developer/DeveloperLists.h"
#include "Velmora/developer/DeveloperWindow.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/Subject.h"
#include "Zudevoz/upload/UploadQueue.h"

class QLabel;
class QScrollArea;

namespace zudevoz {
class BaseWorkItem;
}

namespace velmora::app {

class UploadQueueView : public QWidget {
public:
    struct DebugWorkItem {
        std::string id;
        std::string type;
        std::string state;
        std::string shortDescription;
        // The kind's own part of the detail, made afresh from the work item
        // at each call.
        std::function<QWidget*()> focusedView;

        static DebugWorkItem from(const std::shared_ptr<zudevoz::BaseWorkItem>& item);
    };

    class ViewModel {
    public:
        static constexpr std::size_t maxBufferDepth = 250;

        // Starts the status timer, follows the queue and asks it for the
        // items waiting now.
        static std::shared_ptr<ViewModel> make();

        CurrentValueSubject<std::optional<DebugWorkItem>> selectedWorkItem{std::nullopt};
        developer::RecordList<DebugWorkItem> uploadQueue;
        CurrentValueSubject<std::optional<zudevoz::UploadQueue::State>> uploadQueueState{std::nullopt};
        CurrentValueSubject<std::optional<std::int64_t>> uploadQueueCount{std::nullopt};

        // Main thread.
        void refreshStatus();
        void receive(const std::shared_ptr<zudevoz::BaseWorkItem>& item);
        // A row as the list shows it.
        void select(int row);

    private:
        ViewModel();
        Cancellable anyCancellable_;
        ClockTimer timer_;
    };

    explicit UploadQueueView(std::shared_ptr<ViewModel> viewModel, QWidget* parent = nullptr);
    ViewModel& viewModel() const { return *viewModel_; }

    // "started", "stopping", "stopped", or "N/A" before the first reading.
    static QString stateText(const std::optional<zudevoz::UploadQueue::State>& state);

private:
    void renderStatus();
    void renderDetail(const std::optional<DebugWorkItem>& selected);

    std::shared_ptr<ViewModel> viewModel_;
    QLabel* state_ = nullptr;
    QLabel* count_ = nullptr;
    developer::RowList* list_ = nullptr;
    QScrollArea* detail_ = nullptr;
    std::vector<Cancellable> subs_;
};

class UploadQueueStreamWindow : public DeveloperWindow {
public:
    UploadQueueStreamWindow();
    UploadQueueView& view() const { return *view_; }
    UploadQueueView::ViewModel& viewModel() const { return view_->viewModel(); }

private:
    UploadQueueView* view_;
};

} // namespace velmora::app
