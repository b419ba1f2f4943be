#pragma once
// The one entry through which the system listens to other applications'
// accessibility notifications. Each call runs on a fresh serial queue while
// the caller waits a bounded time; failures end in an empty result and a
// debug line, never in an error. Call off the main thread: making an element
// observer waits for the main queue.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zudevoz/accessibility/AXApplicationObserver.h"

namespace zudevoz {

class AXObserver {
public:
    using Callback = AXCallback;

    // The subscription id, or none. With no element, the application element
    // of the first running application with that bundle identifier is used.
    // Waits up to about 3 seconds for the element, then at most 5 for the work;
    // a subscription that completes after the caller gave up is removed at once.
    static std::optional<std::string> subscribe(const std::string& bundleIdentifier, const std::vector<std::string>& notifications,
                                                std::optional<AXElement> element, bool listenWhenBackground, Callback callback);
    // True when the subscription was found and removed within 5 seconds.
    static bool unsubscribe(const std::string& bundleIdentifier, const std::string& subscriptionId);

    // The application observer of a bundle identifier, if any.
    static std::shared_ptr<AXApplicationObserver> applicationObserver(const std::string& bundleIdentifier);

    // "<own bundle id>SubThrowawayQ_<4 base-62>)" and "...UnsubThrowawayQ_...".
    static std::string throwawayLabel(bool subscribe);
};

} // namespace zudevoz
