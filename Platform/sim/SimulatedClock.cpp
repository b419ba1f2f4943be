#include "Platform/sim/SimulatedClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

#include <QJsonValue>

#include "Platform/sim/SimulatedScenario.h"
#include "Platform/ThreadName.h"

namespace velmora::platform::sim {

namespace {

std::int64_t wallMilliseconds() { return QDateTime::currentMSecsSinceEpoch(); }

std::int64_t intervalMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 1;
    return std::max<std::int64_t>(1, std::llround(seconds * 1000.0));
}

SimulatedScenario::Result applyToCurrent(const QJsonObject& request) { return SimulatedClock::current()->apply(request); }

} // namespace

class SimulatedClock::TimerImpl final : public Clock::Timer {
public:
    TimerImpl(std::weak_ptr<SimulatedClock> clock, std::int64_t interval, bool repeats, std::function<void()> fire)
        : clock_(std::move(clock)), interval(interval), repeats(repeats), fire(std::move(fire)) {}

    void cancel() override {
        if (!valid_.exchange(false)) return;
        if (auto clock = clock_.lock()) clock->removeTimer(this);
    }
    bool isValid() const override { return valid_.load(); }
    // The last call of a one-off timer.
    void spend() { valid_.store(false); }

    const std::weak_ptr<SimulatedClock> clock_;
    const std::int64_t interval;
    const bool repeats;
    const std::function<void()> fire;

private:
    std::atomic<bool> valid_{true};
};

SimulatedClock::SimulatedClock() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& scenario = SimulatedScenario::shared();
        scenario.registerEvent("clock", applyToCurrent);
        scenario.registerSection("clock", [](const QJsonValue& section) -> SimulatedScenario::Result {
            if (!section.isObject()) return std::unexpected("\"clock\" must be an object");
            return applyToCurrent(section.toObject());
        });
    });
    worker_ = std::thread([this] {
        nameThisThread("SimulatedClock");
        run();
    });
}

SimulatedClock::~SimulatedClock() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::shared_ptr<SimulatedClock> SimulatedClock::current() {
    if (auto c = std::dynamic_pointer_cast<SimulatedClock>(Clock::shared())) return c;
    auto clock = std::make_shared<SimulatedClock>();
    Clock::install(clock);
    return clock;
}

std::int64_t SimulatedClock::nowLocked() const { return frozen_ ? frozenAt_ : wallMilliseconds() + offset_; }

void SimulatedClock::setNowLocked(std::int64_t ms) {
    if (frozen_) frozenAt_ = ms;
    else offset_ = ms - wallMilliseconds();
}

QDateTime SimulatedClock::now() const {
    std::lock_guard guard(lock_);
    return QDateTime::fromMSecsSinceEpoch(nowLocked(), Qt::UTC);
}

std::shared_ptr<Clock::Timer> SimulatedClock::schedule(double seconds, bool repeats, std::function<void()> fire) {
    const auto interval = intervalMilliseconds(seconds);
    auto timer = std::make_shared<TimerImpl>(weak_from_this(), interval, repeats, std::move(fire));
    {
        std::lock_guard guard(lock_);
        timers_.emplace(Key{nowLocked() + interval, nextOrder_++}, timer);
    }
    wake_.notify_all();
    return timer;
}

void SimulatedClock::removeTimer(const TimerImpl* timer) {
    std::lock_guard guard(lock_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.get() == timer) {
            timers_.erase(it);
            return;
        }
    }
}

void SimulatedClock::moveTo(std::int64_t target, std::unique_lock<std::mutex>& guard) {
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto entry = timers_.extract(timers_.begin());
        const auto deadline = entry.key().first;
        auto timer = std::move(entry.mapped());
        if (deadline > nowLocked()) setNowLocked(deadline);
        if (timer->repeats) timers_.emplace(Key{deadline + timer->interval, nextOrder_++}, timer);
        else timer->spend();
        guard.unlock();
        if (timer->repeats ? timer->isValid() : true) timer->fire();
        guard.lock();
    }
    if (target > nowLocked()) setNowLocked(target);
}

void SimulatedClock::freeze() {
    std::lock_guard guard(lock_);
    if (frozen_) return;
    frozenAt_ = nowLocked();
    frozen_ = true;
}

void SimulatedClock::resume() {
    {
        std::lock_guard guard(lock_);
        if (!frozen_) return;
        offset_ = frozenAt_ - wallMilliseconds();
        frozen_ = false;
    }
    wake_.notify_all();
}

bool SimulatedClock::isFrozen() const {
    std::lock_guard guard(lock_);
    return frozen_;
}

void SimulatedClock::set(const QDateTime& date) {
    std::lock_guard moving(moving_);
    std::unique_lock guard(lock_);
    const auto target = date.toMSecsSinceEpoch();
    const auto delta = target - nowLocked();
    if (delta >= 0) {
        moveTo(target, guard);
    } else {
        // Back in time: every timer keeps what it had left to wait.
        std::map<Key, std::shared_ptr<TimerImpl>> shifted;
        for (auto& [key, timer] : timers_) shifted.emplace(Key{key.first + delta, key.second}, std::move(timer));
        timers_ = std::move(shifted);
        setNowLocked(target);
    }
    guard.unlock();
    wake_.notify_all();
}

void SimulatedClock::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return;
    std::lock_guard moving(moving_);
    std::unique_lock guard(lock_);
    moveTo(nowLocked() + std::llround(seconds * 1000.0), guard);
    guard.unlock();
    wake_.notify_all();
}

std::size_t SimulatedClock::pendingTimers() const {
    std::lock_guard guard(lock_);
    return timers_.size();
}

void SimulatedClock::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (frozen_ || timers_.empty()) {
            wake_.wait(guard);
            continue;
        }
        const auto wait = timers_.begin()->first.first - nowLocked();
        if (wait > 0) {
            wake_.wait_for(guard, std::chrono::milliseconds(std::min<std::int64_t>(wait, 60'000)));
            continue;
        }
        // Due by the machine's time: fire what is due, as a move to now would.
        guard.unlock();
        {
            std::lock_guard moving(moving_);
            std::unique_lock again(lock_);
            if (!frozen_ && !stopping_) moveTo(nowLocked(), again);
        }
        guard.lock();
    }
}

std::expected<void, std::string> SimulatedClock::apply(const QJsonObject& request) {
    const auto frozen = request["frozen"];
    if (!frozen.isUndefined() && !frozen.isBool()) return std::unexpected("\"frozen\" must be true or false");
    std::optional<QDateTime> date;
    if (request.contains("set")) {
        date = QDateTime::fromString(request["set"].toString(), Qt::ISODateWithMs);
        if (!date->isValid()) return std::unexpected("\"set\" must be an ISO 8601 date and time");
    }
    std::optional<double> seconds;
    if (request.contains("advance")) {
        if (!request["advance"].isDouble() || request["advance"].toDouble() < 0)
            return std::unexpected("\"advance\" must be a number of seconds, 0 or more");
        seconds = request["advance"].toDouble();
    }
    if (frozen.toBool(false)) freeze();
    if (date) set(*date);
    if (seconds) advance(*seconds);
    if (frozen.isBool() && !frozen.toBool()) resume();
    return {};
}

} // namespace velmora::platform::sim
