#pragma once
// The in-memory desktop that stands in for the platform's facilities on this
// machine. Tests and fixtures drive it; each facility registers its state here
// so that one reset returns the whole desktop to empty.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::platform::sim {

class SimulatedDesktop {
public:
    static SimulatedDesktop& shared();

    // Called by every simulated facility once, with how to clear its state.
    void registerFacility(std::string name, std::function<void()> reset);
    std::vector<std::string> facilities() const;

    // Back to an empty desktop: every registered facility clears its state.
    void reset();

private:
    SimulatedDesktop() = default;
    struct Facility {
        std::string name;
        std::function<void()> reset;
    };
    mutable std::mutex lock_;
    std::vector<Facility> facilities_;
};

} // namespace velmora::platform::sim
