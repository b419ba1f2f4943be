#pragma once
// The machine's audio devices, as the audio system lists them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

struct AudioDevice {
    std::optional<std::string> uniqueIdentifier; // some devices have none
    std::string name;
    bool operator==(const AudioDevice&) const = default;
};

class AudioDevices {
public:
    virtual ~AudioDevices() = default;

    // Every device that can record, in the audio system's order.
    virtual std::vector<AudioDevice> allInputDevices() const = 0;

    // A new view of the devices; null when the audio system cannot be reached.
    static std::shared_ptr<AudioDevices> create();
    // Replaces how `create` makes one (the simulated desktop's by default).
    static void installFactory(std::function<std::shared_ptr<AudioDevices>()> factory);
};

} // namespace velmora::platform
