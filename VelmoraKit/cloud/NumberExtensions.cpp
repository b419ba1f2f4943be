#include "VelmoraKit/cloud/NumberExtensions.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace velmora {

std::string prettyDescription(double seconds) {
    long long s = 0;
    if (std::isfinite(seconds)) {
        const double t = std::trunc(seconds);
        // 2^63 is exactly representable; anything at or past it saturates.
        if (t >= 9223372036854775808.0) {
            s = std::numeric_limits<long long>::max();
        } else if (t < -9223372036854775808.0) {
            s = std::numeric_limits<long long>::min();
        } else {
            s = static_cast<long long>(t);
        }
    }
    const long long m = (s / 60) % 60;
    const long long r = s % 60;
    char buffer[64];
    if (s >= -3599 && s <= 3599) {
        std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld", m, r);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld", s / 3600, m, r);
    }
    return buffer;
}

void times(std::int64_t count, const std::function<void()>& action) {
    for (std::int64_t i = 0; i < count; ++i) action();
}

} // namespace velmora
