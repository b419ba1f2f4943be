#pragma once
// The window-state model of the simulated desktop. Scenarios tell it of
// every change (an application launched, a window opened, minimised or
// closed, the frontmost application switched ...); it keeps one object per
// application and window and hands the notices to subscribers on a thread of
// its own, in order. Titles, focus and validity are read from the simulated
// accessibility trees.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/WindowModel.h"

namespace velmora::platform::sim {

class SimulatedWindowModel final : public WindowModel, public std::enable_shared_from_this<SimulatedWindowModel> {
public:
    static std::shared_ptr<SimulatedWindowModel> make();
    // Creates one, installs it as `WindowModel::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedWindowModel> install();
    // The simulated model in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedWindowModel> current();
    ~SimulatedWindowModel() override;

    std::vector<std::shared_ptr<ModelWindow>> knownWindows() const override;
    std::shared_ptr<ModelApplication> frontmostApplication() const override;
    void subscribe(NoticeKind kind, Handler handler) override;
    void whenReady(std::function<void()> ready) override;
    void whenReady(std::function<void()> ready, std::function<void(const std::string& reason)> failed) override;
    // While set, every later start fails with this reason.
    void setStartFailure(std::optional<std::string> reason);

    // -- Changes of the desktop; `notify` false changes the state silently.
    void applicationLaunched(std::int32_t pid, std::optional<std::string> bundleIdentifier, bool notify);
    void applicationTerminated(std::int32_t pid);
    void applicationHiddenChanged(std::int32_t pid, bool hidden);
    void windowCreated(std::int32_t pid, const AccessibilityElement& element, bool notify);
    void windowDestroyed(const AccessibilityElement& element);
    void windowMinimizedChanged(const AccessibilityElement& element, bool minimized);
    void frontmostApplicationChanged(std::optional<std::int32_t> previous, std::optional<std::int32_t> current);
    void focusedWindowChanged(std::int32_t pid);

    std::shared_ptr<ModelApplication> application(std::int32_t pid) const;
    std::shared_ptr<ModelWindow> window(const AccessibilityElement& element) const;
    // Waits until every notice posted so far has been handled.
    void waitUntilDelivered();
    // Forgets every application and window (they become invalid); subscribers stay.
    void reset();

    class App;
    class Window;

private:
    SimulatedWindowModel();
    void post(WindowModelNotice notice);
    void run();

    std::optional<std::string> startFailure_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<App>> apps_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::multimap<NoticeKind, Handler> handlers_;
    std::deque<std::function<void()>> pending_;
    bool delivering_ = false;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::thread thread_;
};

} // namespace velmora::platform::sim
