#include "Platform/Module.h"

#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace velmora::platform::module_detail {

namespace {

std::string lastError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

} // namespace

std::expected<void*, std::string> open(const std::string& file, const char* entry, const std::string& what) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected("could not load " + what + ": " + lastError());
    void* function = ::dlsym(handle, entry);
    if (!function) return std::unexpected("could not find " + what + "'s entry in " + file + ": " + lastError());
    return function;
}

std::string locate(const std::string& name, const std::string& built) {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = program.parent_path() / name;
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return built;
}

} // namespace velmora::platform::module_detail
