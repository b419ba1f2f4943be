#pragma once
// Whether the screen blends see-through windows with what lies behind them: a
// compositing manager runs. Without one, the parts of a window left
// transparent show black, so floating surfaces are drawn opaque instead.
#include <functional>
#include <memory>

namespace velmora::platform {

class Compositing {
public:
    virtual ~Compositing() = default;

    virtual bool isActive() const = 0;
    // Calls `changed` with the new answer on the thread that learns of it
    // (the main thread for the display's own), until the token is given back.
    virtual int observeChanges(std::function<void(bool active)> changed) = 0;
    virtual void removeObserver(int token) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<Compositing> shared();
    static void install(std::shared_ptr<Compositing> compositing);
};

// The answer of the display the application's windows are on: on X11 whether
// the screen's compositing-manager selection has an owner, followed as
// managers start and stop; every other display blends. Main thread, after the
// application object exists.
std::shared_ptr<Compositing> makeDisplayCompositing();

} // namespace velmora::platform
