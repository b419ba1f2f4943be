#pragma once
// The accessibility wrapper's own error log: what the window-state model and
// the element reads report under a key (a window of an application it does
// not know, an element that stopped answering ...). The application writes
// the entries into its log while a user is signed in.
#include <functional>
#include <string>

namespace velmora::platform {

struct AccessibilityLogEntry {
    std::string key;
    std::string message;
};

class AccessibilityErrorLog {
public:
    using Handler = std::function<void(const AccessibilityLogEntry&)>;
    // `handler` runs on the reporting thread for every later entry; the token
    // is for unsubscribe.
    static int subscribe(Handler handler);
    static void unsubscribe(int token);
    // Reports one entry to every subscriber.
    static void publish(const AccessibilityLogEntry& entry);
};

} // namespace velmora::platform
