#include "Platform/sim/SimulatedPasteboard.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedPasteboard> SimulatedPasteboard::install() {
    auto pasteboard = std::make_shared<SimulatedPasteboard>();
    Pasteboard::install(pasteboard);
    std::weak_ptr<SimulatedPasteboard> weak = pasteboard;
    SimulatedDesktop::shared().registerFacility("Pasteboard", [weak] {
        if (auto p = weak.lock()) p->reset();
    });
    return pasteboard;
}

void SimulatedPasteboard::declareTypes(const std::vector<std::string>& types) {
    std::lock_guard guard(lock_);
    items_.clear();
    PasteboardItem item;
    for (const auto& t : types) item.addType(t);
    items_.push_back(std::move(item));
    ++changeCount_;
}

bool SimulatedPasteboard::setData(const QByteArray& data, const std::string& type) {
    std::lock_guard guard(lock_);
    if (items_.empty()) return false;
    const auto declared = items_.front().types();
    if (std::find(declared.begin(), declared.end(), type) == declared.end()) return false;
    items_.front().setData(data, type);
    return true;
}

std::vector<PasteboardItem> SimulatedPasteboard::items() const {
    std::lock_guard guard(lock_);
    return items_;
}

void SimulatedPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
    std::lock_guard guard(lock_);
    items_ = items;
    ++changeCount_;
}

int SimulatedPasteboard::changeCount() const {
    std::lock_guard guard(lock_);
    return changeCount_;
}

void SimulatedPasteboard::reset() {
    std::lock_guard guard(lock_);
    items_.clear();
    changeCount_ = 0;
}

} // namespace velmora::platform::sim
