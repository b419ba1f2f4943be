#pragma once
// What a recording session needs of its recorder: start, stop (leaving the
// finished recording at the destination) and discard. Each may fail.
#include <expected>
#include <functional>

#include "ZevizizIvovivaz/Basics.h"

namespace velmora::app {

class RecordingSessionProtocol {
public:
    virtual ~RecordingSessionProtocol() = default;
    // A failure means nothing is being recorded.
    virtual std::expected<void, audio::Error> start() = 0;
    // A failure means there is no finished recording to hand on.
    virtual std::expected<void, audio::Error> stop() = 0;
    virtual std::expected<void, audio::Error> discard() = 0;
    // Called at most once, on a thread of the recorder's, when it stops taking
    // sound on its own (its file can take no more); what it recorded until then
    // stays for stop(). Set before start(); a recorder that cannot stop so ignores it.
    virtual void setOnInterrupted(std::function<void(const audio::Error&)>) {}
};

} // namespace velmora::app
