#pragma once
// The event stream: the activity events as the event log raises them, the
// latest 250 at most, each as a plain-English sentence with the icons of the
// applications involved or as a technical line, and the whole record of the
// event clicked. It follows the log from the moment it is made, shown or not.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>

#include "Velmora/developer/DeveloperLists.h"
#include "Velmora/developer/DeveloperWindow.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"
#include "Zudevoz/events/Event.h"

class QCheckBox;
class QScrollArea;

namespace velmora::app {

class EventStreamView : public QWidget {
public:
    // One event as it was when it reached the panel.
    struct DebugEvent {
        std::int64_t id = 0;
        zudevoz::Event::Name name;
        std::optional<std::string> dorId;
        QDateTime timestamp;
        zudevoz::Event::Type type = zudevoz::Event::Type::contextual;
        zudevoz::Event::Sensor sensor = zudevoz::Event::Sensor::fileSystem;
        std::string description;
        JSON json;

        static DebugEvent from(const zudevoz::Event& event);
    };

    class ViewModel {
    public:
        static constexpr std::size_t maxBufferDepth = 250;

        // Subscribed to the event log at once.
        static std::shared_ptr<ViewModel> make();

        developer::RecordList<DebugEvent> eventStream;
        CurrentValueSubject<std::optional<DebugEvent>> selectedEvent{std::nullopt};
        CurrentValueSubject<bool> plainEnglishMode{true};

        // Main thread.
        void receive(const zudevoz::Event& event);
        void clearHistory();
        // A row as the list shows it.
        void select(int row);

    private:
        ViewModel();
        Cancellable anyCancellable_;
    };

    explicit EventStreamView(std::shared_ptr<ViewModel> viewModel, QWidget* parent = nullptr);
    ViewModel& viewModel() const { return *viewModel_; }

    // The applications whose icons stand before a sentence: "app" alone, else
    // "fromApp" and "toApp" (one when they are the same), else none.
    static std::vector<std::string> iconApplications(const JSON& metadata);
    // A metadata value in the detail: a text as itself, anything else as compact JSON.
    static QString valueText(const JSON& value);
    const developer::TimeFormatter& dateFormatter() const { return dateFormatter_; }

private:
    void renderDetail(const std::optional<DebugEvent>& selected);

    std::shared_ptr<ViewModel> viewModel_;
    developer::TimeFormatter dateFormatter_;
    QCheckBox* mode_ = nullptr;
    developer::RowList* list_ = nullptr;
    QScrollArea* detail_ = nullptr;
    std::vector<Cancellable> subs_;
};

class EventStreamWindow : public DeveloperWindow {
public:
    EventStreamWindow();
    EventStreamView& view() const { return *view_; }
    EventStreamView::ViewModel& viewModel() const { return view_->viewModel(); }

private:
    EventStreamView* view_;
};

} // namespace velmora::app
