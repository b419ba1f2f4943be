#pragma once
// The state of one dot and its card, owned by the dot panel beside a window
// of another application. Everything that opens, closes or switches the card
// goes through it; views subscribe to its published values on the main queue.
//
// Published values change on the main queue only, inside the shared spring
// (`Activity::animateOnMain`): a value read right after asking for a change
// is still the old one. Reading them is safe from any thread.
//
//   model->setInvokedCardState(InvokedCardState::card, telemetry::MDValues::click);
//   model->setInvokedCardWidget(InvokedCardWidget::Kind::memory);
//   model->invokedCardState.sink(DispatchQueue::main(), [this](InvokedCardState s) { render(); }).store(subs_);
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Velmora/dot/DotTypes.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

class QTimer;

namespace velmora {
class EventTapWrapper;
}
namespace velmora::platform {
struct KeyEvent;
}

namespace velmora::app {

class VEWindow;

class DotsViewModel : public std::enable_shared_from_this<DotsViewModel> {
public:
    // Main thread: the Escape tap joins the main thread's loop. `window` is the
    // owning panel, held weakly.
    static std::shared_ptr<DotsViewModel> make(std::string bundleIdentifier, std::weak_ptr<VEWindow> window);
    // Stops the Escape tap and the drag handle's pending hide.
    ~DotsViewModel();
    DotsViewModel(const DotsViewModel&) = delete;
    DotsViewModel& operator=(const DotsViewModel&) = delete;

    CurrentValueSubject<InvokedCardState> invokedCardState{InvokedCardState::dot};
    CurrentValueSubject<InvokedCardWidget> invokedCardWidgetType{InvokedCardWidget::Kind::home};
    // True while the mouse button is held down on the panel.
    CurrentValueSubject<bool> draggingDotIsHolding{false};
    // The card at its wide size; every value sent is stored for all panels.
    CurrentValueSubject<bool> isInvokedCardExpanded{false};
    CurrentValueSubject<VeDotsAlignment> dotsAlignment{defaultDotsAlignment};
    // True lets Escape through to the application (a widget's own popup is open).
    Atomic<bool> disableEscAction{false};
    // The page of round buttons on the card's home page.
    CurrentValueSubject<int> optionsPageSelected{0};
    static constexpr int optionsPerPage = 3;
    const std::string bundleIdentifier;
    // The drag handle's pending hide, set by the dot view (main thread).
    Atomic<std::shared_ptr<QTimer>> hideDraggingDotTimer;

    std::shared_ptr<VEWindow> veWindow() const { return veWindow_.lock(); }
    // Whether the system gave the Escape tap.
    bool hasEventTap() const { return eventTap_ != nullptr; }

    // INVOKED_CARD_EXPANDED_WIDTH while expanded on a widget that can widen, else INVOKED_CARD_WIDTH.
    double cardWidth() const;

    // From any thread; each change lands later on the main queue.
    void setInvokedCardWidget(const InvokedCardWidget& widget);
    // The one way to change what the dot shows. `trigger` says what asked for
    // it (click, shortcut, na) and is recorded when the card opens.
    void setInvokedCardState(InvokedCardState state, telemetry::MDValues trigger);
    void setInvokedCardExpanded(bool expanded);
    void saveDotPosition(double normalizedHeight);
    std::optional<VEWindowPosition> savedDotPosition() const;
    std::vector<InvokedCardRoundedButtonType> currentRoundedButtons() const;
    void nextOptionsPage();
    void previousOptionsPage();
    // Starts a recording for the dot's application unless one runs.
    void startManualRecording();

    // The usage event of the card being widened.
    void recordCardExpanded() const;

    // The Escape tap's handler: the event to pass on. Only an Escape key-down
    // while the card is open (and Escape not left to a widget) is changed, to
    // key code -1, and closes the card. Nothing about the key is kept.
    platform::KeyEvent handleKeyEvent(std::uint32_t type, const platform::KeyEvent& event);

private:
    DotsViewModel(std::string bundleIdentifier, std::weak_ptr<VEWindow> window);
    void startEventTap();
    void recordCardOpened(telemetry::MDValues trigger) const;

    std::weak_ptr<VEWindow> veWindow_;
    std::unique_ptr<EventTapWrapper> eventTap_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
