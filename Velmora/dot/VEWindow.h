#pragma once
// The floating panel that carries the dot beside one window of another
// application. Its controller (VEApplication) makes one per window that has
// been the application's main window, orders it front and out, moves it with
// the window and hands it the text selections and the "##" typed in that
// window. The panel keeps the dot on the window's left or right edge, lets the
// user drag it along that edge and remembers the side and height per
// application.
//
// The object is shared between the controller's queues; the panel widget it
// owns is made, moved, shown and hidden on the main thread only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointF>
#include <QPointer>
#include <QRectF>

#include "Platform/Accessibility.h"
#include "Velmora/dot/DotTypes.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "Zudevoz/accessibility/AXElement.h"

class QWidget;

namespace velmora::app {

class DotsViewModel;
class VEWindow;
class DotPanel;

// Told each time a panel is ordered front (true) or out (false), before the
// ordering, and once with false while the panel is made; on the main thread.
// Holders keep it weakly.
class VEWindowVisibilityChanged {
public:
    virtual ~VEWindowVisibilityChanged() = default;
    virtual void windowVisibilityChanged(VEWindow& window, bool visible) = 0;
};

class VEWindow : public std::enable_shared_from_this<VEWindow> {
public:
    // Main thread: makes a panel of class T (VEWindow or a subclass), placed
    // beside `frame` (accessibility coordinates), hidden.
    template <class T = VEWindow, class... Args> static std::shared_ptr<T> make(Args&&... args) {
        std::shared_ptr<T> window(new T(std::forward<Args>(args)...));
        window->setUp();
        return window;
    }
    virtual ~VEWindow();
    VEWindow(const VEWindow&) = delete;
    VEWindow& operator=(const VEWindow&) = delete;

    static constexpr double DOTS_WINDOW_WIDTH = app::DOTS_WINDOW_WIDTH;
    static constexpr const char* zidozerivTrigger = "##";
    static constexpr double textSelectionDebounceInterval = 0.3;
    static constexpr double minTextSelectionDuration = 1;

    const std::uint32_t windowId;
    const std::string bundleIdentifier;
    const std::int32_t processIdentifier;
    const platform::AccessibilityElement element;
    const zudevoz::AXElement windowUIElement;

    // Set while the panel is made, never cleared.
    std::shared_ptr<DotsViewModel> dotsVM() const { return dotsVM_; }

    // Main thread. The followed window's origin moved to `origin`
    // (accessibility coordinates): the panel moves by as much, then repositions.
    virtual void moveWithElement(QPointF origin);
    // Any thread: later on the main queue, orders the panel out and removes its content for good.
    virtual void hideOnMain();
    // Main thread: shows and hides the panel; the delegate hears of each first.
    void orderFront();
    void orderOut();
    // Whether the panel is ordered front; any thread.
    bool isVisible() const { return visible_.load(); }

    // Main thread: re-derives the dot's corner and the panel's origin from where it stands.
    void repositionDot(bool afterDrag);
    // On the controller's highlighter queue: the focused element's selection changed.
    void handleTextSelection(const zudevoz::AXElement& element);
    // On the controller's zidozeriv queue: the focused element's text, selection or focus changed.
    void handleZidozeriv(const zudevoz::AXElement& element);

    // Main thread: the panel's frame in desktop coordinates (bottom-left origin, y up).
    QRectF frame() const { return frame_; }
    void setFrameOrigin(QPointF origin);
    // Main thread: the panel widget; null once hideOnMain() removed its content.
    QWidget* panel() const;

    // The characters selected in `element`: the first of the selected text,
    // the selected range and the marker range that reaches `minimum`; 0 when
    // none does. Nothing is read from a secure text field.
    static int selectedTextLength(const std::optional<zudevoz::AXElement>& element, int minimum);
    // Whether "##" stands right before the element's cursor.
    static bool hasZidozerivTrigger(const zudevoz::AXElement& element);
    // A text area, text field, combo box or web area that is no search or secure field.
    bool isTextInput(const zudevoz::AXElement& element);

    // Mouse handling of the panel (window coordinates, y down).
    void mouseDown(QPointF location);
    void mouseDragged(QPointF location);
    void mouseUp();

protected:
    VEWindow(std::uint32_t windowId, std::string bundleIdentifier, std::int32_t processIdentifier,
             platform::AccessibilityElement element, QRectF frame, std::weak_ptr<VEWindowVisibilityChanged> delegate);
    // The rest of the set-up, once the object is shared.
    virtual void setUp();

private:
    friend class DotPanel;
    void setDotsView();
    void scheduleHighlighterPill(const zudevoz::AXElement& element);
    void notifyDelegate(bool visible);

    std::shared_ptr<DotsViewModel> dotsVM_;
    std::weak_ptr<VEWindowVisibilityChanged> veWindowDelegate_;
    QPointF elementOrigin_;  // main thread
    QRectF initialFrame_;
    Atomic<std::optional<zudevoz::AXElement>> zidozerivElement_;
    Atomic<std::optional<zudevoz::AXElement>> textSelectionElement_;
    struct CachedAttributes {
        bool isSearchField = false;
        std::string role;
    };
    Atomic<std::unordered_map<zudevoz::AXElement, CachedAttributes>> elementAttributeCache_;
    std::optional<QPointF> initialLocation_;  // main thread; on screen, y up
    QPointF dragStartOrigin_;                 // main thread
    QRectF frame_;                            // main thread
    std::atomic<bool> visible_{false};
    QPointer<DotPanel> panel_;
    // Main thread, on the platform clock. A trigger timer replaced by a newer
    // one still runs, held among the earlier ones until it has fired.
    ClockTimer debouncedTextSelectionNotification_;
    ClockTimer triggerTextSelectionNotification_;
    std::vector<ClockTimer> earlierTextSelectionTriggers_;

public:
    // Tests: how many elements the text-input test keeps.
    std::size_t cachedElementCount() { return elementAttributeCache_.load().size(); }
};

} // namespace velmora::app
