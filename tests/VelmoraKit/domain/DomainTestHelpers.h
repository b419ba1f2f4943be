#pragma once
#include <algorithm>
#include <string>
#include <string_view>

#include "VelmoraKit/core/Log.h"

namespace velmora::test {

// Recent log messages written under `key`.
inline int countLogged(std::string_view key) {
    const std::string prefix = "<" + std::string(key) + "> ";
    const auto recent = Log::recentMessages();
    return static_cast<int>(std::count_if(recent.begin(), recent.end(),
                                          [&](const std::string& m) { return m.starts_with(prefix); }));
}

} // namespace velmora::test
