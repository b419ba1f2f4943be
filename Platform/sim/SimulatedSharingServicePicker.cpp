#include "Platform/sim/SimulatedSharingServicePicker.h"

#include <algorithm>

namespace velmora::platform::sim {

SimulatedSharingServicePicker::SimulatedSharingServicePicker(std::vector<std::string> services) : services_(std::move(services)) {}

std::shared_ptr<SimulatedSharingServicePicker> SimulatedSharingServicePicker::install(std::vector<std::string> services) {
    auto picker = std::make_shared<SimulatedSharingServicePicker>(std::move(services));
    SharingServicePicker::install(picker);
    return picker;
}

void SimulatedSharingServicePicker::show(std::vector<QString> items, QPoint, std::function<void(std::optional<Service>)> chosen,
                                         std::function<void(const Service&)> shared) {
    std::lock_guard guard(lock_);
    showing_ = true;
    ++shown_;
    items_ = std::move(items);
    chosen_ = std::move(chosen);
    shared_ = std::move(shared);
    pending_.reset();
}

bool SimulatedSharingServicePicker::isShowing() const {
    std::lock_guard guard(lock_);
    return showing_;
}

int SimulatedSharingServicePicker::timesShown() const {
    std::lock_guard guard(lock_);
    return shown_;
}

std::vector<QString> SimulatedSharingServicePicker::shownItems() const {
    std::lock_guard guard(lock_);
    return items_;
}

bool SimulatedSharingServicePicker::choose(const std::string& title) {
    std::function<void(std::optional<Service>)> chosen;
    {
        std::lock_guard guard(lock_);
        if (!showing_ || std::find(services_.begin(), services_.end(), title) == services_.end()) return false;
        showing_ = false;
        pending_ = Service{title};
        chosen = std::move(chosen_);
    }
    if (chosen) chosen(Service{title});
    return true;
}

void SimulatedSharingServicePicker::dismiss() {
    std::function<void(std::optional<Service>)> chosen;
    {
        std::lock_guard guard(lock_);
        if (!showing_) return;
        showing_ = false;
        shared_ = nullptr;
        chosen = std::move(chosen_);
    }
    if (chosen) chosen(std::nullopt);
}

bool SimulatedSharingServicePicker::finish(bool success) {
    std::function<void(const Service&)> shared;
    std::optional<Service> service;
    {
        std::lock_guard guard(lock_);
        if (!pending_) return false;
        service = std::exchange(pending_, std::nullopt);
        shared = std::move(shared_);
        if (success) sharedTexts_.insert(sharedTexts_.end(), items_.begin(), items_.end());
    }
    if (success && shared) shared(*service);
    return true;
}

std::vector<QString> SimulatedSharingServicePicker::sharedTexts() const {
    std::lock_guard guard(lock_);
    return sharedTexts_;
}

} // namespace velmora::platform::sim
