#pragma once
// Events that the desktop sends to the application, such as "open this URL"
// (event class and ID both 'GURL'). One handler per class and ID; the desktop
// delivers on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::platform {

// Four-character codes: 'GURL' is 0x4755524C.
inline constexpr std::uint32_t kInternetEventClass = 0x4755524C;
inline constexpr std::uint32_t kAEGetURL = 0x4755524C;

struct AppleEvent {
    // The direct-object parameter (keyword '----').
    struct Descriptor {
        std::optional<std::string> stringValue; // absent when it holds no text
    };

    std::uint32_t eventClass = 0;
    std::uint32_t eventID = 0;
    std::optional<Descriptor> directObject;

    // A readable form for the log, e.g. "<GURL/GURL '----':"velmora://memory">".
    std::string description() const;
};

class AppleEventManager {
public:
    using Handler = std::function<void(const AppleEvent& event, AppleEvent& reply)>;

    virtual ~AppleEventManager() = default;

    // Replaces the handler of that class and ID.
    virtual void setEventHandler(Handler handler, std::uint32_t eventClass, std::uint32_t eventID) = 0;

    // The manager in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<AppleEventManager> shared();
    static void install(std::shared_ptr<AppleEventManager> manager);
};

} // namespace velmora::platform
