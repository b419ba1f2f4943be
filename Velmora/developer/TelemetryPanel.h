#pragma once
// The telemetry panel: every usage event recorded from the moment it is made,
// shown or not, with its name and its data as JSON, the newest kept in view.
// Nothing but its clear button removes entries.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Velmora/developer/DeveloperLists.h"
#include "Velmora/developer/DeveloperWindow.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace developer {
class CopyableList;
}

class TelemetryView : public QWidget {
public:
    struct TelemetryEvent {
        std::int64_t id = 0;
        std::string name;
        std::optional<JSON> metadata;
        bool operator==(const TelemetryEvent&) const = default;

        // "<id> - <name>"
        QString title() const;
        // Pretty JSON, or "unknown" when the data cannot be written; none without data.
        std::optional<QString> metadataText() const;
    };

    class ViewModel {
    public:
        // Subscribed to the usage events at once.
        static std::shared_ptr<ViewModel> make();

        developer::RecordList<TelemetryEvent> events;

        // Main thread.
        void receive(const Telemetry::Event& event);
        void clear() { events.clear(); }

    private:
        ViewModel();
        Cancellable eventsSubscription_;
    };

    explicit TelemetryView(std::shared_ptr<ViewModel> viewModel, QWidget* parent = nullptr);
    ViewModel& viewModel() const { return *viewModel_; }
    developer::CopyableList& list() const { return *list_; }

private:
    std::shared_ptr<ViewModel> viewModel_;
    developer::CopyableList* list_ = nullptr;
};

class TelemetryPanel : public DeveloperWindow {
public:
    TelemetryPanel();
    TelemetryView& view() const { return *view_; }
    TelemetryView::ViewModel& viewModel() const { return view_->viewModel(); }

private:
    TelemetryView* view_;
};

} // namespace velmora::app
