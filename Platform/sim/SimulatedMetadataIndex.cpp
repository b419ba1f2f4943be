#include "Platform/sim/SimulatedMetadataIndex.h"

#include <chrono>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedMetadataIndex> SimulatedMetadataIndex::install() {
    auto index = std::make_shared<SimulatedMetadataIndex>();
    MetadataIndex::install(index);
    std::weak_ptr<SimulatedMetadataIndex> weak = index;
    SimulatedDesktop::shared().registerFacility("MetadataIndex", [weak] {
        if (auto s = weak.lock()) s->reset();
    });
    return index;
}

SimulatedMetadataIndex::~SimulatedMetadataIndex() { finishPending(); }

std::optional<std::map<std::string, MetadataIndex::Value>> SimulatedMetadataIndex::attributes(const std::string& path) const {
    std::lock_guard guard(lock_);
    auto it = attributes_.find(path);
    if (it == attributes_.end()) return std::nullopt;
    return it->second;
}

void SimulatedMetadataIndex::textContents(const std::string& path, std::function<void(std::optional<std::string>)> done) {
    std::lock_guard guard(lock_);
    std::optional<std::string> text;
    if (auto it = texts_.find(path); it != texts_.end()) text = it->second;
    const double delay = delay_;
    pending_.emplace_back([text = std::move(text), delay, done = std::move(done)] {
        if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        done(text);
    });
}

void SimulatedMetadataIndex::setAttributes(const std::string& path, std::optional<std::map<std::string, Value>> attributes) {
    std::lock_guard guard(lock_);
    if (attributes) attributes_[path] = std::move(*attributes);
    else attributes_.erase(path);
}

void SimulatedMetadataIndex::setText(const std::string& path, std::optional<std::string> text) {
    std::lock_guard guard(lock_);
    if (text) texts_[path] = std::move(*text);
    else texts_.erase(path);
}

void SimulatedMetadataIndex::setTextDelay(double seconds) {
    std::lock_guard guard(lock_);
    delay_ = seconds;
}

void SimulatedMetadataIndex::finishPending() {
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(lock_);
        threads.swap(pending_);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

void SimulatedMetadataIndex::reset() {
    finishPending();
    std::lock_guard guard(lock_);
    attributes_.clear();
    texts_.clear();
    delay_ = 0;
}

} // namespace velmora::platform::sim
