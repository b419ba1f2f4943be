#pragma once
// The window-state model: the running applications and their windows as the
// accessibility interface shows them, with typed notices of their changes.
//
// One object stands for one application or one window for as long as the
// model knows it, so objects compare by identity. Notices reach subscribers
// in the order the changes happened, on the model's own thread (never the
// main thread), one at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Accessibility.h"

namespace velmora::platform {

class ModelWindow;

class ModelApplication {
public:
    virtual ~ModelApplication() = default;
    virtual std::int32_t processIdentifier() const = 0;
    // Absent for helpers and tools.
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual bool isHidden() const = 0;
    // The current value, read anew.
    virtual std::shared_ptr<ModelWindow> focusedWindow() const = 0;
};

class ModelWindow {
public:
    virtual ~ModelWindow() = default;
    // False once the window is gone.
    virtual bool isValid() const = 0;
    // Only while the window is valid.
    virtual std::optional<AccessibilityElement> element() const = 0;
    virtual std::shared_ptr<ModelApplication> application() const = 0;
    // The current title; empty when it has none.
    virtual std::string title() const = 0;
    virtual bool isMinimized() const = 0;
    // A text for log lines.
    virtual std::string description() const = 0;
};

struct WindowModelNotice {
    struct ApplicationLaunched {
        std::shared_ptr<ModelApplication> application;
    };
    struct ApplicationTerminated {
        std::shared_ptr<ModelApplication> application;
    };
    struct ApplicationHiddenChanged {
        std::shared_ptr<ModelApplication> application;
        bool hidden = false;
    };
    struct WindowCreated {
        std::shared_ptr<ModelWindow> window;
    };
    struct WindowDestroyed {
        std::shared_ptr<ModelWindow> window;
    };
    struct WindowMinimizedChanged {
        std::shared_ptr<ModelWindow> window;
        bool minimized = false;
    };
    struct FrontmostApplicationChanged {
        std::shared_ptr<ModelApplication> previous;  // null when none was
        std::shared_ptr<ModelApplication> current;   // null when none is
    };
    struct ApplicationFocusedWindowChanged {
        std::shared_ptr<ModelApplication> application;
    };
    using Value = std::variant<ApplicationLaunched, ApplicationTerminated, ApplicationHiddenChanged, WindowCreated, WindowDestroyed,
                               WindowMinimizedChanged, FrontmostApplicationChanged, ApplicationFocusedWindowChanged>;
    Value value;
};

class WindowModel {
public:
    // One per alternative of WindowModelNotice::Value, in the same order.
    enum class NoticeKind {
        applicationLaunched,
        applicationTerminated,
        applicationHiddenChanged,
        windowCreated,
        windowDestroyed,
        windowMinimizedChanged,
        frontmostApplicationChanged,
        applicationFocusedWindowChanged,
    };
    using Handler = std::function<void(const WindowModelNotice&)>;

    virtual ~WindowModel() = default;

    // Every window of every application the model follows, applications in
    // the workspace's order.
    virtual std::vector<std::shared_ptr<ModelWindow>> knownWindows() const = 0;
    virtual std::shared_ptr<ModelApplication> frontmostApplication() const = 0;
    // The model keeps the handler for its own life.
    virtual void subscribe(NoticeKind kind, Handler handler) = 0;
    // Runs `ready` on the model's thread once it knows the applications and
    // windows open now.
    virtual void whenReady(std::function<void()> ready) = 0;
    // The same, or `failed` with the reason when the model cannot start (no
    // access to the windows of other applications).
    virtual void whenReady(std::function<void()> ready, std::function<void(const std::string& reason)> failed) {
        (void)failed;
        whenReady(std::move(ready));
    }

    static NoticeKind kindOf(const WindowModelNotice& notice) { return static_cast<NoticeKind>(notice.value.index()); }

    // The model in use, handed to `ready` once it is ready, or the reason it
    // cannot start handed to `failed` (see whenReady).
    static void initialize(std::function<void(std::shared_ptr<WindowModel>)> ready,
                           std::function<void(const std::string& reason)> failed);
    // The model in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<WindowModel> shared();
    // Null brings the default back on next use.
    static void install(std::shared_ptr<WindowModel> model);
};

} // namespace velmora::platform
