#pragma once
// File-event tests: a temporary home folder installed as the user's, streams
// that deliver quickly, and waiting for what they deliver.
#include <algorithm>
#include <condition_variable>
#include <thread>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/sim/SimulatedUserLibrary.h"
#include "Zudevoz/sensors/FilesystemMonitor.h"
#include "support/FixtureDatabase.h"

namespace zudevoz::test {

using namespace std::chrono_literals;

// What listeners received: (path, type), in order.
class Deliveries {
public:
    FilesystemMonitor::Callback callback(std::string name = {}) {
        return [this, name](std::uint64_t, const std::string& path, const std::string& type) {
            std::lock_guard g(lock_);
            received_.push_back({name, path, type});
            arrived_.notify_all();
        };
    }
    struct Delivery {
        std::string listener;
        std::string path;
        std::string type;
        bool operator==(const Delivery&) const = default;
    };
    // Waits until `count` deliveries arrived or `timeout` passed.
    std::vector<Delivery> await(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock g(lock_);
        arrived_.wait_for(g, timeout, [&] { return received_.size() >= count; });
        return received_;
    }
    // Waits until a delivery for `path` arrived or `timeout` passed.
    bool awaitPath(const std::string& path, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock g(lock_);
        return arrived_.wait_for(g, timeout, [&] {
            return std::any_of(received_.begin(), received_.end(), [&](const Delivery& d) { return d.path == path; });
        });
    }
    std::vector<Delivery> now() {
        std::lock_guard g(lock_);
        return received_;
    }
    void clear() {
        std::lock_guard g(lock_);
        received_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Delivery> received_;
};

// A home folder of its own, streams with a tenth of a second's latency, and
// the monitor's registry forgotten before and after.
class FileEventTest : public ::testing::Test {
protected:
    FileEventTest() {
        FilesystemMonitor::latency = 0.1;
        FilesystemMonitor::resetForTesting();
    }
    ~FileEventTest() override {
        FilesystemMonitor::resetForTesting();
        FilesystemMonitor::latency = 1.0;
    }
    // Loading a scenario resets the simulated home: point it back at ours.
    void rehome() { velmora::platform::sim::SimulatedUserLibrary::current()->setHomeDirectory(home.path()); }
    std::filesystem::path write(const std::string& relative, const std::string& text = "x") const {
        const auto path = home / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    // Long enough for a stream to have delivered anything it was going to.
    static void settle() { std::this_thread::sleep_for(400ms); }

    velmora::test::SimulatedHome home;
};

} // namespace zudevoz::test
