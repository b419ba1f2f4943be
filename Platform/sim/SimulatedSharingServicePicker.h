#pragma once
// The simulated sharing picker: a list of services by title; a test (or the
// simulated desktop) answers the picker shown last by choosing a service or
// dismissing it, then lets the service finish or fail. Shared texts are kept.
#include <mutex>

#include "Platform/SharingServicePicker.h"

namespace velmora::platform::sim {

class SimulatedSharingServicePicker final : public SharingServicePicker {
public:
    explicit SimulatedSharingServicePicker(std::vector<std::string> services = {"Mail", "Messages", "Notes"});
    // Creates one and installs it as the facility.
    static std::shared_ptr<SimulatedSharingServicePicker> install(std::vector<std::string> services = {"Mail", "Messages", "Notes"});

    void show(std::vector<QString> items, QPoint globalPosition, std::function<void(std::optional<Service>)> chosen,
              std::function<void(const Service&)> shared) override;

    const std::vector<std::string>& services() const { return services_; }
    bool isShowing() const;
    int timesShown() const;
    std::vector<QString> shownItems() const;
    // Picks a service of the picker on screen; false when none is shown or the title is unknown.
    bool choose(const std::string& title);
    void dismiss();
    // The chosen service ends: on success its texts are kept and reported.
    bool finish(bool success);
    // Every text a service has shared, in order.
    std::vector<QString> sharedTexts() const;

private:
    std::vector<std::string> services_;
    mutable std::mutex lock_;
    bool showing_ = false;
    int shown_ = 0;
    std::vector<QString> items_;
    std::function<void(std::optional<Service>)> chosen_;
    std::function<void(const Service&)> shared_;
    std::optional<Service> pending_;
    std::vector<QString> sharedTexts_;
};

} // namespace velmora::platform::sim
