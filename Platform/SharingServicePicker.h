#pragma once
// The system's picker of sharing services (mail, messages, notes...): shown
// for some texts at a point of the screen, it reports the service the user
// chose (or none), and later whether that service shared the items.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QString>

namespace velmora::platform {

class SharingServicePicker {
public:
    struct Service {
        std::string title; // "Mail", "Messages"
    };

    virtual ~SharingServicePicker() = default;

    // Main thread; returns at once. `chosen` runs once, on the main thread,
    // with the service picked or none when the picker was dismissed;
    // `shared` runs later only when that service has shared the items.
    virtual void show(std::vector<QString> items, QPoint globalPosition, std::function<void(std::optional<Service>)> chosen,
                      std::function<void(const Service&)> shared) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<SharingServicePicker> shared();
    static void install(std::shared_ptr<SharingServicePicker> picker);
};

} // namespace velmora::platform
