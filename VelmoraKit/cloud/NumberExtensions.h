#pragma once
// Small number helpers used by views that show durations.
#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

// Whole seconds as a clock text: "mm:ss" below an hour either way, else
// "hh:mm:ss" ("01:02:05"). The fraction is dropped toward zero; parts keep
// their sign ("00:-05"). Not finite gives "00:00"; beyond 64 bits saturates.
std::string prettyDescription(double seconds);

// Runs `action` `count` times on the caller's thread; nothing for 0 or less.
void times(std::int64_t count, const std::function<void()>& action);

} // namespace velmora
