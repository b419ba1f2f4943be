#include "Platform/sim/SimulatedLauncher.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedLauncher> SimulatedLauncher::install() {
    auto launcher = std::make_shared<SimulatedLauncher>();
    Launcher::install(launcher);
    std::weak_ptr<SimulatedLauncher> weak = launcher;
    SimulatedDesktop::shared().registerFacility("launcher", [weak] {
        if (auto l = weak.lock()) l->reset();
    });
    return launcher;
}

bool SimulatedLauncher::startDetached(const std::string& program, const std::vector<std::string>& arguments) {
    Launch launch{program, arguments};
    std::function<void(const Launch&)> observer;
    bool ok;
    {
        std::lock_guard guard(lock_);
        launches_.push_back(launch);
        observer = observer_;
        ok = !failing_;
    }
    if (observer) observer(launch);
    return ok;
}

std::vector<SimulatedLauncher::Launch> SimulatedLauncher::launches() const {
    std::lock_guard guard(lock_);
    return launches_;
}

void SimulatedLauncher::setFailing(bool failing) {
    std::lock_guard guard(lock_);
    failing_ = failing;
}

void SimulatedLauncher::setObserver(std::function<void(const Launch&)> observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

void SimulatedLauncher::reset() {
    std::lock_guard guard(lock_);
    launches_.clear();
    failing_ = false;
    observer_ = nullptr;
}

} // namespace velmora::platform::sim
