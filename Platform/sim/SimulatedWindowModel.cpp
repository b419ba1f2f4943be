#include "Platform/sim/SimulatedWindowModel.h"

#include "Platform/AccessibilityErrorLog.h"

#include <algorithm>
#include <atomic>
#include <fmt/format.h>

#include "Platform/Workspace.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/ThreadName.h"

namespace velmora::platform::sim {

class SimulatedWindowModel::App final : public ModelApplication {
public:
    App(std::weak_ptr<SimulatedWindowModel> model, std::int32_t pid, std::optional<std::string> bundle)
        : model_(std::move(model)), pid_(pid), bundle_(std::move(bundle)) {}
    std::int32_t processIdentifier() const override { return pid_; }
    std::optional<std::string> bundleIdentifier() const override { return bundle_; }
    bool isHidden() const override { return hidden.load(); }
    // Read from the application while it runs; once it has quit, the last
    // window it had focused, as the model keeps it.
    std::shared_ptr<ModelWindow> focusedWindow() const override {
        auto model = model_.lock();
        std::lock_guard guard(lock_);
        if (!model || gone) return lastFocused_;
        auto ax = Accessibility::shared();
        auto appElement = ax->applicationElement(pid_);
        if (!appElement) return nullptr;
        auto focused = ax->attribute(*appElement, "AXFocusedWindow");
        auto element = focused ? focused->get<AccessibilityElement>() : nullptr;
        lastFocused_ = element ? model->window(*element) : nullptr;
        return lastFocused_;
    }
    void markGone() {
        focusedWindow();
        std::lock_guard guard(lock_);
        gone = true;
    }
    std::atomic<bool> hidden{false};

private:
    mutable std::mutex lock_;
    bool gone = false;
    mutable std::shared_ptr<ModelWindow> lastFocused_;
    std::weak_ptr<SimulatedWindowModel> model_;
    std::int32_t pid_;
    std::optional<std::string> bundle_;
};

class SimulatedWindowModel::Window final : public ModelWindow {
public:
    Window(std::shared_ptr<App> app, AccessibilityElement element) : app_(std::move(app)), element_(element) {}
    bool isValid() const override {
        return valid.load() && Accessibility::shared()->attribute(element_, "AXRole").has_value();
    }
    std::optional<AccessibilityElement> element() const override {
        if (!isValid()) return std::nullopt;
        return element_;
    }
    std::shared_ptr<ModelApplication> application() const override { return app_; }
    // The last title the window had, once it is gone.
    std::string title() const override {
        std::lock_guard guard(lock_);
        if (!valid.load()) return lastTitle_;
        auto t = Accessibility::shared()->attribute(element_, "AXTitle");
        auto s = t ? t->get<std::string>() : nullptr;
        lastTitle_ = s ? *s : std::string();
        return lastTitle_;
    }
    void invalidate() {
        title();
        valid = false;
    }
    bool isMinimized() const override { return minimized.load(); }
    std::string description() const override {
        return fmt::format("<Window {} of {}: \"{}\">", element_.node(), app_->bundleIdentifier().value_or("(no bundle)"), title());
    }
    const AccessibilityElement& platformElement() const { return element_; }
    std::atomic<bool> valid{true};
    std::atomic<bool> minimized{false};

private:
    std::shared_ptr<App> app_;
    AccessibilityElement element_;
    mutable std::mutex lock_;
    mutable std::string lastTitle_;
};

SimulatedWindowModel::SimulatedWindowModel() = default;

std::shared_ptr<SimulatedWindowModel> SimulatedWindowModel::make() {
    std::shared_ptr<SimulatedWindowModel> model(new SimulatedWindowModel);
    model->thread_ = std::thread([raw = model.get()] {
        nameThisThread("SimulatedWindows");
        raw->run();
    });
    return model;
}

std::shared_ptr<SimulatedWindowModel> SimulatedWindowModel::install() {
    auto model = make();
    WindowModel::install(model);
    std::weak_ptr<SimulatedWindowModel> weak = model;
    SimulatedDesktop::shared().registerFacility("WindowModel", [weak] {
        if (auto m = weak.lock()) m->reset();
    });
    return model;
}

std::shared_ptr<SimulatedWindowModel> SimulatedWindowModel::current() {
    if (auto s = std::dynamic_pointer_cast<SimulatedWindowModel>(WindowModel::shared())) return s;
    return install();
}

SimulatedWindowModel::~SimulatedWindowModel() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
}

void SimulatedWindowModel::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;
        auto next = std::move(pending_.front());
        pending_.pop_front();
        delivering_ = true;
        guard.unlock();
        next();
        guard.lock();
        delivering_ = false;
        if (pending_.empty()) idle_.notify_all();
    }
}

void SimulatedWindowModel::post(WindowModelNotice notice) {
    std::lock_guard guard(lock_);
    if (stopping_) return;
    std::vector<Handler> handlers;
    auto [from, to] = handlers_.equal_range(kindOf(notice));
    for (auto it = from; it != to; ++it) handlers.push_back(it->second);
    if (handlers.empty()) return;
    pending_.push_back([handlers = std::move(handlers), notice = std::move(notice)] {
        for (const auto& h : handlers) h(notice);
    });
    wake_.notify_one();
}

void SimulatedWindowModel::whenReady(std::function<void()> ready) {
    std::lock_guard guard(lock_);
    pending_.push_back(std::move(ready));
    wake_.notify_one();
}

void SimulatedWindowModel::whenReady(std::function<void()> ready, std::function<void(const std::string& reason)> failed) {
    std::optional<std::string> failure;
    {
        std::lock_guard guard(lock_);
        failure = startFailure_;
    }
    if (!failure) return whenReady(std::move(ready));
    whenReady([failed = std::move(failed), reason = *failure] {
        if (failed) failed(reason);
    });
}

void SimulatedWindowModel::setStartFailure(std::optional<std::string> reason) {
    std::lock_guard guard(lock_);
    startFailure_ = std::move(reason);
}

void SimulatedWindowModel::waitUntilDelivered() {
    std::unique_lock guard(lock_);
    if (thread_.get_id() == std::this_thread::get_id()) return;
    idle_.wait(guard, [&] { return stopping_ || (pending_.empty() && !delivering_); });
}

void SimulatedWindowModel::subscribe(NoticeKind kind, Handler handler) {
    std::lock_guard guard(lock_);
    handlers_.emplace(kind, std::move(handler));
}

std::vector<std::shared_ptr<ModelWindow>> SimulatedWindowModel::knownWindows() const {
    std::lock_guard guard(lock_);
    // Applications in the workspace's order, each with its windows in the order they opened.
    const auto running = Workspace::shared()->runningApplications();
    std::vector<std::shared_ptr<ModelWindow>> out;
    std::vector<bool> taken(windows_.size(), false);
    for (const auto& r : running) {
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            if (!taken[i] && windows_[i]->application()->processIdentifier() == r.processIdentifier) {
                out.push_back(windows_[i]);
                taken[i] = true;
            }
        }
    }
    for (std::size_t i = 0; i < windows_.size(); ++i)
        if (!taken[i]) out.push_back(windows_[i]);
    return out;
}

std::shared_ptr<ModelApplication> SimulatedWindowModel::frontmostApplication() const {
    auto front = Workspace::shared()->frontmostApplication();
    return front ? application(front->processIdentifier) : nullptr;
}

std::shared_ptr<ModelApplication> SimulatedWindowModel::application(std::int32_t pid) const {
    std::lock_guard guard(lock_);
    for (const auto& a : apps_)
        if (a->processIdentifier() == pid) return a;
    return nullptr;
}

std::shared_ptr<ModelWindow> SimulatedWindowModel::window(const AccessibilityElement& element) const {
    std::lock_guard guard(lock_);
    for (const auto& w : windows_)
        if (w->platformElement() == element) return w;
    return nullptr;
}

void SimulatedWindowModel::applicationLaunched(std::int32_t pid, std::optional<std::string> bundleIdentifier, bool notify) {
    std::shared_ptr<App> app;
    {
        std::lock_guard guard(lock_);
        std::erase_if(apps_, [&](const auto& a) { return a->processIdentifier() == pid; });
        app = std::make_shared<App>(weak_from_this(), pid, std::move(bundleIdentifier));
        apps_.push_back(app);
    }
    if (notify) post({WindowModelNotice::ApplicationLaunched{app}});
}

void SimulatedWindowModel::applicationTerminated(std::int32_t pid) {
    auto app = std::static_pointer_cast<App>(application(pid));
    if (!app) return;
    // Remembers its focused window while the application can still say.
    app->markGone();
    {
        std::lock_guard guard(lock_);
        std::erase(apps_, app);
        for (auto& w : windows_)
            if (w->application() == app) w->invalidate();
        std::erase_if(windows_, [&](const auto& w) { return w->application() == app; });
    }
    post({WindowModelNotice::ApplicationTerminated{app}});
}

void SimulatedWindowModel::applicationHiddenChanged(std::int32_t pid, bool hidden) {
    auto app = std::static_pointer_cast<App>(application(pid));
    if (!app || app->hidden.exchange(hidden) == hidden) return;
    post({WindowModelNotice::ApplicationHiddenChanged{app, hidden}});
}

void SimulatedWindowModel::windowCreated(std::int32_t pid, const AccessibilityElement& element, bool notify) {
    std::shared_ptr<Window> window;
    {
        std::lock_guard guard(lock_);
        auto it = std::find_if(apps_.begin(), apps_.end(), [&](const auto& a) { return a->processIdentifier() == pid; });
        if (it != apps_.end()) {
            window = std::make_shared<Window>(*it, element);
            windows_.push_back(window);
        }
    }
    if (!window) {
        AccessibilityErrorLog::publish({"windowOfUnknownApplication", "window created for unknown process " + std::to_string(pid)});
        return;
    }
    if (notify) post({WindowModelNotice::WindowCreated{window}});
}

void SimulatedWindowModel::windowDestroyed(const AccessibilityElement& element) {
    std::shared_ptr<Window> window;
    {
        std::lock_guard guard(lock_);
        auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->platformElement() == element; });
        if (it == windows_.end()) return;
        window = *it;
        windows_.erase(it);
    }
    window->invalidate();
    post({WindowModelNotice::WindowDestroyed{window}});
}

void SimulatedWindowModel::windowMinimizedChanged(const AccessibilityElement& element, bool minimized) {
    auto window = std::static_pointer_cast<Window>(this->window(element));
    if (!window || window->minimized.exchange(minimized) == minimized) return;
    post({WindowModelNotice::WindowMinimizedChanged{window, minimized}});
}

void SimulatedWindowModel::frontmostApplicationChanged(std::optional<std::int32_t> previous, std::optional<std::int32_t> current) {
    auto before = previous ? application(*previous) : nullptr;
    auto now = current ? application(*current) : nullptr;
    if (before == now) return;
    post({WindowModelNotice::FrontmostApplicationChanged{before, now}});
}

void SimulatedWindowModel::focusedWindowChanged(std::int32_t pid) {
    if (auto app = application(pid)) post({WindowModelNotice::ApplicationFocusedWindowChanged{app}});
}

void SimulatedWindowModel::reset() {
    std::lock_guard guard(lock_);
    for (auto& w : windows_) w->valid = false;
    windows_.clear();
    apps_.clear();
    startFailure_.reset();
}

} // namespace velmora::platform::sim
