#pragma once
// The controller of one running application of another process for which the
// dot may show. It finds the application's main window through the
// accessibility interface, keeps one dot panel (VEWindow) per window that has
// been the main window, decides which single panel is shown, forgets panels
// whose windows are destroyed, and listens to the application's accessibility
// notifications: window switches, moves and resizes, text selections and the
// "##" typed in a text field.
//
// Subclasses (browsers, meeting applications) are made with create<T>(),
// override init() (calling it first) and makeWindow(); their destructors run
// before the base teardown.
//
// Threads: decisions about the shown panel run on `dQ`, subscriptions on
// `subscribeQ`, selections on `highlighterQ`, "##" on `zidozerivQ`; panels
// are made, ordered and moved on the main thread, which never waits for
// these queues.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>
#include <QRectF>

#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "Zudevoz/accessibility/AXElement.h"


namespace velmora::app {

class VEWindow;
class VEWindowVisibilityChanged;

class VEApplication : public std::enable_shared_from_this<VEApplication> {
public:
    using Delegate = std::weak_ptr<VEWindowVisibilityChanged>;

    // The controller of the class the bundle identifier selects (browsers get
    // a VEBrowserApplication); null when its application element does not answer.
    static std::shared_ptr<VEApplication> make(const std::string& bundleIdentifier, std::int32_t processIdentifier,
                                               const platform::RunningApplication& runningApplication, bool visible,
                                               Delegate delegate);
    // A controller of class T; null when its init() fails.
    template <class T, class... Args> static std::shared_ptr<T> create(Args&&... args) {
        std::shared_ptr<T> app(new T(std::forward<Args>(args)...));
        if (!app->init()) return nullptr;
        return app;
    }
    // Unsubscribes, orders the panels out and, when the application itself
    // quit, ends a recording of its meeting platform.
    virtual ~VEApplication();
    VEApplication(const VEApplication&) = delete;
    VEApplication& operator=(const VEApplication&) = delete;

    const std::string bundleIdentifier;
    const std::int32_t processIdentifier;
    const platform::RunningApplication runningApplication;
    const platform::AccessibilityElement axApplication;
    const zudevoz::AXElement axUIApplication;

    // The panel shown for the main window; none while no dot shows.
    Atomic<std::shared_ptr<VEWindow>> visibleWindow;
    // Every panel made, at most one per window number.
    Atomic<std::vector<std::shared_ptr<VEWindow>>> windows;
    // Whether the dot may show for this application.
    Atomic<bool> isVisible{true};
    Atomic<std::unordered_map<platform::AccessibilityElement, std::uint32_t>> windowElementToIdCache;

    DispatchQueue& dQ() const { return *dQ_; }
    DispatchQueue& subscribeQ() const { return *subscribeQ_; }
    DispatchQueue& zidozerivQ() const { return *zidozerivQ_; }
    DispatchQueue& highlighterQ() const { return *highlighterQ_; }

    // Returns at once; the change is made on dQ.
    void setIsVisible(bool visible);
    // Makes the panel of one window (main thread).
    virtual std::shared_ptr<VEWindow> makeWindow(std::uint32_t windowId, const platform::AccessibilityElement& element,
                                                 QRectF frame, Delegate delegate);
    // The window server's number of a window element; none for 0 or an error.
    std::optional<std::uint32_t> windowId(const platform::AccessibilityElement& element);
    // The panel with that window number.
    std::shared_ptr<VEWindow> window(std::uint32_t windowId) const;

    // Submits updateMainWindow() to dQ.
    void scheduleMainWindowUpdate();
    // The manager's record that the application quit, or that the user turned
    // its dot off: either way its meeting detection goes with the controller,
    // so the recording of its meeting ends with the controller too.
    void markTerminated() { terminated_.store(true); }
    void markTurnedOff() { turnedOff_.store(true); }
    // The application quit: marked so by the manager, or no longer running.
    bool hasQuit() const;

    // Controllers whose teardown (unsubscribing, on subscribeQ) has not finished yet.
    static int teardownsUnderWay();

    // Labels of the four queues, for the application's own bundle identifier `own`.
    static std::string dQLabel(const std::string& own, const std::string& bundleIdentifier);
    static std::string zidozerivQLabel(const std::string& own, const std::string& bundleIdentifier);
    static std::string highlighterQLabel(const std::string& own, const std::string& bundleIdentifier);
    static std::string subscribeQLabel(const std::string& own, const std::string& bundleIdentifier);

protected:
    VEApplication(std::string bundleIdentifier, std::int32_t processIdentifier, platform::RunningApplication runningApplication,
                  bool visible, Delegate delegate);
    // False when the application element answers no role (nothing else is made).
    virtual bool init();

    Delegate veWindowDelegate() const { return veWindowDelegate_; }

private:
    // Subscription ids live on subscribeQ only; the teardown hands them over.
    struct Subscriptions {
        std::optional<std::string> mainWindowSwitch;
        std::optional<std::string> windowMove;
        std::optional<std::string> textSelection;
        std::optional<std::string> zidozeriv;
        std::unordered_map<std::uint32_t, std::string> windowToSubscriptionIds;
    };

    // -- Main window (dQ)
    void updateMainWindow();
    // Assigns the shown panel and applies the change rule.
    void setVisibleWindow(std::shared_ptr<VEWindow> window);
    std::optional<platform::AccessibilityElement> mainWindowElement() const;
    void insertWindow(const platform::AccessibilityElement& element, std::uint32_t number, QRectF frame);
    void removeWindow(std::uint32_t number);
    void dropWindow(const std::shared_ptr<VEWindow>& window);

    // -- Observers
    void startMonitoring();
    void monitor();
    void monitorMainWindowSwitch();
    void monitorWindowMove();
    void attachTextSelectionObserver();
    void attachZidozerivObserver();
    void monitorWindowDestroy(const std::shared_ptr<VEWindow>& window);
    void mainWindowSwitched();
    void windowMovedOrResized(const zudevoz::AXElement& element);
    void handleWindowMove(const zudevoz::AXElement& element);
    void textSelectionChanged(const zudevoz::AXElement& element, const std::string& notification);
    void zidozerivElementChanged(const zudevoz::AXElement& element, const std::string& notification);

    Delegate veWindowDelegate_;
    std::shared_ptr<DispatchQueue> dQ_;
    std::shared_ptr<DispatchQueue> zidozerivQ_;
    std::shared_ptr<DispatchQueue> highlighterQ_;
    std::shared_ptr<DispatchQueue> subscribeQ_;
    std::shared_ptr<Subscriptions> subscriptions_ = std::make_shared<Subscriptions>();
    ClockTimer mainWindowSwitchDebounceTimer_;  // main thread, on the platform clock
    Atomic<bool> terminated_{false};
    Atomic<bool> turnedOff_{false};
    bool initialized_ = false;
};

} // namespace velmora::app
