#include "VelmoraKit/cloud/StreamedText.h"

#include <mutex>

#include <QDateTime>

#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::cloud {
namespace streamed_text {
namespace {

std::mutex& limitsLock() {
    static std::mutex lock;
    return lock;
}

StreamedText::Limits& sharedLimits() {
    static StreamedText::Limits limits;
    return limits;
}

// The longest prefix of `piece` within `room` bytes that ends at a character's end.
std::string_view fitting(std::string_view piece, std::size_t room) {
    if (piece.size() <= room) return piece;
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(piece[end]) & 0xC0) == 0x80) --end;
    return piece.substr(0, end);
}

} // namespace
} // namespace streamed_text

struct StreamedText::State : std::enable_shared_from_this<State> {
    std::function<void(const std::string&)> show;
    std::function<void(Stop)> stopped;
    Limits limits;
    std::string text;
    bool unshown = false;
    bool done = false;
    QDateTime lastEvent;
    ClockTimer merge, idle, total;

    void showNow() {
        if (!unshown) return;
        unshown = false;
        auto keep = shared_from_this(); // `show` may drop the owner
        if (show) show(text);
    }
    // Shows what came at once, then holds later pieces for one merge period.
    void showSoon() {
        unshown = true;
        if (merge.isValid()) return;
        showNow();
        if (done) return;
        std::weak_ptr<State> weak = weak_from_this();
        merge = ClockTimer::scheduled(limits.mergeSeconds, false, DispatchQueue::main(), [weak] {
            auto self = weak.lock();
            if (!self || self->done || !self->unshown) return;
            self->showSoon();
        });
    }
    void watchIdle(double seconds) {
        std::weak_ptr<State> weak = weak_from_this();
        idle = ClockTimer::scheduled(seconds, false, DispatchQueue::main(), [weak] {
            auto self = weak.lock();
            if (!self || self->done) return;
            const double quiet = double(self->lastEvent.msecsTo(clockNow())) / 1000.0;
            if (quiet >= self->limits.idleSeconds) {
                self->stop(Stop::quiet);
            } else {
                self->watchIdle(self->limits.idleSeconds - quiet);
            }
        });
    }
    void end() {
        done = true;
        merge.invalidate();
        idle.invalidate();
        total.invalidate();
    }
    void stop(Stop why) {
        if (done) return;
        auto keep = shared_from_this();
        end();
        showNow();
        if (stopped) stopped(why);
    }
};

StreamedText::Limits StreamedText::defaultLimits() {
    std::lock_guard guard(streamed_text::limitsLock());
    return streamed_text::sharedLimits();
}

void StreamedText::setDefaultLimits(const Limits& limits) {
    std::lock_guard guard(streamed_text::limitsLock());
    streamed_text::sharedLimits() = limits;
}

std::string StreamedText::describe(Stop why) {
    switch (why) {
    case Stop::tooLong:
        return "This answer is too long to show in full, so it stops here.";
    case Stop::quiet:
        return "The answer stopped arriving, so it ends here. Ask again for a full answer.";
    case Stop::overtime:
        return "The answer took too long, so it was stopped here. Ask again for a full answer.";
    }
    return {};
}

StreamedText::StreamedText(std::function<void(const std::string&)> show, std::function<void(Stop)> stopped, Limits limits)
    : state_(std::make_shared<State>()) {
    state_->show = std::move(show);
    state_->stopped = std::move(stopped);
    state_->limits = limits;
    state_->lastEvent = clockNow();
    state_->watchIdle(limits.idleSeconds);
    std::weak_ptr<State> weak = state_;
    state_->total = ClockTimer::scheduled(limits.totalSeconds, false, DispatchQueue::main(), [weak] {
        if (auto self = weak.lock()) self->stop(Stop::overtime);
    });
}

StreamedText::~StreamedText() { state_->end(); }

void StreamedText::add(std::string_view piece) {
    const auto keep = state_; // showing may drop this object
    State& s = *keep;
    if (s.done) return;
    s.lastEvent = clockNow();
    if (piece.empty()) return;
    const std::size_t room = s.limits.maxBytes - std::min(s.limits.maxBytes, s.text.size());
    const std::string_view kept = streamed_text::fitting(piece, room);
    s.text.append(kept);
    if (kept.size() < piece.size()) {
        s.unshown = true;
        s.stop(Stop::tooLong);
        return;
    }
    s.showSoon();
}

void StreamedText::finish() {
    if (state_->done) return;
    auto keep = state_;
    keep->end();
    keep->showNow();
}

void StreamedText::cut() {
    auto keep = state_; // `stopped` may drop this object
    keep->stop(Stop::tooLong);
}

const std::string& StreamedText::text() const { return state_->text; }

bool StreamedText::isStopped() const { return state_->done; }

} // namespace velmora::cloud
