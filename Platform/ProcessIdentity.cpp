#include "Platform/ProcessIdentity.h"

#include <fstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::platform {

std::int32_t ProcessIdentity::pid() {
    return static_cast<std::int32_t>(::getpid());
}

const std::string& ProcessIdentity::processName() {
    static const std::string name = [] {
        std::ifstream comm("/proc/self/comm");
        std::string n;
        std::getline(comm, n);
        return n.empty() ? std::string("velmora") : n;
    }();
    return name;
}

std::uint64_t ProcessIdentity::threadNumber() {
    thread_local const std::uint64_t tid = static_cast<std::uint64_t>(::syscall(SYS_gettid));
    return tid;
}

bool ProcessIdentity::isTraced() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::stol(line.substr(10)) != 0;
        }
    }
    return false;
}

} // namespace velmora::platform
