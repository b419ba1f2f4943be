#pragma once
// The capture engine's facade, as the frontmost-application tracking and the
// upload queue use it.
#include <functional>
#include <mutex>

#include "VelmoraKit/core/Atomic.h"

namespace zudevoz {

class Zudevoz {
public:
    // The process-wide facade, made on first use.
    static Zudevoz& shared();

    // Builds the document record of the frontmost window and hands it to the
    // registry; may block the calling queue while a sensor extracts. The
    // result tells whether a record was made; callers here ignore it.
    bool updateFrontmostDOR();

    // The step that builds and hands over the record; the capture pipeline
    // installs it. Without one an update does nothing and gives false.
    void setFrontmostDORUpdater(std::function<bool()> updater);

    // Whether the user paused capture; while paused the upload queue takes no
    // moments or event batches.
    bool paused() const { return paused_.load(); }
    void setPaused(bool paused) { paused_.store(paused); }

private:
    Zudevoz() = default;
    std::mutex lock_;
    std::function<bool()> updater_;
    velmora::Atomic<bool> paused_{false};
};

} // namespace zudevoz
