#include "Platform/LaunchArguments.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace velmora::platform {
namespace {
std::mutex replaceLock;
std::optional<std::vector<std::string>> replaced;
} // namespace

std::vector<std::string> LaunchArguments::current() {
    {
        std::lock_guard guard(replaceLock);
        if (replaced) return *replaced;
    }
    // NUL-separated, works before (and without) a Qt application object.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string::size_type start = 0;
    while (start < raw.size()) {
        auto end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

void LaunchArguments::replace(std::optional<std::vector<std::string>> arguments) {
    std::lock_guard guard(replaceLock);
    replaced = std::move(arguments);
}

} // namespace velmora::platform
