#pragma once
// Text that came from outside the program (a request, a link, a file) on its
// way into a log line: it may carry line breaks that forge lines, or be huge.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora {

// Control characters and bytes that are not UTF-8 become "\n", "\r", "\t" or
// "\xNN"; past `max` bytes the text is cut on a character boundary and ends
// with "... (N bytes)", N being the whole text's size.
std::string outsideText(std::string_view text, std::size_t max = 256);

// The same escaping, without a cap; text without anything to escape is left
// in `text` and false is answered, so a plain message costs one scan.
bool escapeControlCharacters(std::string_view text, std::string& out);

// At most `lines` lines per `window`: what one caller (a flood of requests)
// can add to the log is bounded. Thread-safe.
class LogRateLimit {
public:
    using Clock = std::chrono::steady_clock;
    LogRateLimit(std::size_t lines, Clock::duration window, std::function<Clock::time_point()> now = Clock::now);

    // True when a line may be written now. `heldBack` takes the number of
    // lines refused since the last admitted one, to be told with this one.
    bool admit(std::size_t* heldBack = nullptr);

private:
    const std::size_t lines_;
    const Clock::duration window_;
    const std::function<Clock::time_point()> now_;
    std::mutex lock_;
    Clock::time_point windowStart_{};
    bool started_ = false;
    std::size_t used_ = 0;
    std::size_t refused_ = 0;
};

} // namespace velmora
