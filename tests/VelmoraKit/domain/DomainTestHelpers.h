#pragma once
#include <algorithm>
#include <string>
#include <string_view>

#include "VelmoraKit/core/Log.h"
#include "support/RecentLog.h"

namespace velmora::test {

// Logged messages written under `key`.
inline int countLogged(std::string_view key) {
    const std::string prefix = "<" + std::string(key) + "> ";
    const auto logged = loggedMessages();
    return static_cast<int>(std::count_if(logged.begin(), logged.end(),
                                          [&](const std::string& m) { return m.starts_with(prefix); }));
}

} // namespace velmora::test
