#include "Platform/KernelValues.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace velmora::platform {
namespace kernel_values {
namespace {

using Bytes = std::vector<std::int8_t>;
using Result = std::expected<Bytes, int>;

Bytes textBytes(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

template <class T> Bytes rawBytes(const T& value) {
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &value, sizeof(T));
    return b;
}

std::optional<std::string> firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

std::expected<utsname, int> uname() {
    utsname u{};
    if (::uname(&u) != 0) return std::unexpected(errno);
    return u;
}

template <class F> Result unameField(F field) {
    auto u = uname();
    if (!u) return std::unexpected(u.error());
    return textBytes(field(*u));
}

// "6.1.0-18-amd64" as one number, major << 16 | minor << 8 | patch.
Result osRevision() {
    auto u = uname();
    if (!u) return std::unexpected(u.error());
    int major = 0, minor = 0, patch = 0;
    std::sscanf(u->release, "%d.%d.%d", &major, &minor, &patch);
    const std::int32_t revision = (major << 16) | (std::min(minor, 255) << 8) | std::min(patch, 255);
    return rawBytes(revision);
}

Result kernelVersion() {
    if (auto line = firstLine("/proc/version")) return textBytes(*line);
    auto u = uname();
    if (!u) return std::unexpected(u.error());
    return textBytes(std::string(u->sysname) + " " + u->version);
}

Result model() {
    if (auto product = firstLine("/sys/devices/virtual/dmi/id/product_name")) return textBytes(*product);
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos && colon + 2 <= line.size()) return textBytes(line.substr(colon + 2));
        }
    }
    return unameField([](const utsname& u) { return u.machine; });
}

Result bootTime() {
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.rfind("btime ", 0) == 0) {
            timeval tv{};
            tv.tv_sec = static_cast<time_t>(std::stoll(line.substr(6)));
            return rawBytes(tv);
        }
    }
    return std::unexpected(ENOENT);
}

Result memSize() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize < 0) return std::unexpected(errno ? errno : EINVAL);
    return rawBytes(static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize));
}

Result activeCPUs() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 0) return std::unexpected(errno ? errno : EINVAL);
    return rawBytes(static_cast<std::int32_t>(n));
}

struct Variable {
    std::string_view name;
    std::vector<std::int32_t> keys;
    std::function<Result()> read;
};

const std::vector<Variable>& variables() {
    static const std::vector<Variable> table = {
        {"kern.ostype", {1, 1}, [] { return unameField([](const utsname& u) { return u.sysname; }); }},
        {"kern.osrelease", {1, 2}, [] { return unameField([](const utsname& u) { return u.release; }); }},
        {"kern.osrevision", {1, 3}, osRevision},
        {"kern.version", {1, 4}, kernelVersion},
        {"kern.hostname", {1, 10}, [] { return unameField([](const utsname& u) { return u.nodename; }); }},
        {"kern.boottime", {1, 21}, bootTime},
        {"kern.osversion", {1, 65}, [] { return unameField([](const utsname& u) { return u.version; }); }},
        {"hw.machine", {6, 1}, [] { return unameField([](const utsname& u) { return u.machine; }); }},
        {"hw.model", {6, 2}, model},
        {"hw.memsize", {6, 24}, memSize},
        {"hw.activecpu", {6, 25}, activeCPUs},
    };
    return table;
}

// This machine's kernel, answering the variables the system asks for from
// uname, sysconf and /proc.
class LinuxKernelValues final : public KernelValues {
public:
    std::expected<Bytes, int> data(std::span<const std::int32_t> keys) override {
        if (keys.empty() || keys.size() > maxKeyLength) return std::unexpected(EINVAL);
        for (const auto& v : variables()) {
            if (std::equal(v.keys.begin(), v.keys.end(), keys.begin(), keys.end())) return v.read();
        }
        return std::unexpected(ENOENT);
    }

    std::expected<std::vector<std::int32_t>, int> keys(std::string_view name) override {
        for (const auto& v : variables()) {
            if (v.name == name) return v.keys;
        }
        return std::unexpected(ENOENT);
    }
};

std::mutex installLock;
std::shared_ptr<KernelValues>& installed() {
    static auto* values = new std::shared_ptr<KernelValues>; // never destroyed: used by workers during exit
    return *values;
}

} // namespace
} // namespace kernel_values

std::shared_ptr<KernelValues> KernelValues::shared() {
    std::lock_guard guard(kernel_values::installLock);
    auto& current = kernel_values::installed();
    if (!current) current = std::make_shared<kernel_values::LinuxKernelValues>();
    return current;
}

void KernelValues::install(std::shared_ptr<KernelValues> values) {
    std::lock_guard guard(kernel_values::installLock);
    kernel_values::installed() = std::move(values);
}

} // namespace velmora::platform
