#include "Platform/sim/SimulatedMetadataIndex.h"

#include <chrono>
#include <cstdio>

#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/ThreadName.h"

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

namespace {

// A quoted string of an old-style property list.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

} // namespace

bool SimulatedMetadataIndex::runImporter(const std::vector<std::string>& arguments, const std::string& outputPath,
                                         std::function<void()> finished) {
    std::lock_guard guard(lock_);
    runs_.push_back(arguments);
    if (!importerAvailable_) return false;
    const std::string path = arguments.empty() ? std::string() : arguments.back();
    std::optional<std::string> text;
    if (auto it = texts_.find(path); it != texts_.end()) text = it->second;
    const double delay = delay_;
    pending_.emplace_back([path, text = std::move(text), delay, outputPath, finished = std::move(finished)] {
        nameThisThread("SimulatedIndex");
        if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        std::string dump = "Imported '" + path + "' of type 'public.data' with plugIn (null).\n";
        dump += std::string(text ? "2" : "1") + " attributes returned\n{\n";
        if (text) dump += "    kMDItemTextContent = " + quoted(*text) + ";\n";
        dump += "    \"_kMDItemImporterCrashed\" = 0;\n}\n";
        if (std::FILE* f = std::fopen(outputPath.c_str(), "wb")) {
            std::fwrite(dump.data(), 1, dump.size(), f);
            std::fclose(f);
        }
        finished();
    });
    return true;
}

void SimulatedMetadataIndex::setImporterAvailable(bool available) {
    std::lock_guard guard(lock_);
    importerAvailable_ = available;
}

std::vector<std::vector<std::string>> SimulatedMetadataIndex::importerRuns() const {
    std::lock_guard guard(lock_);
    return runs_;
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
    importerAvailable_ = true;
    runs_.clear();
}

} // namespace velmora::platform::sim
