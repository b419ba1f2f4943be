#include "Platform/MediaModule.h"

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#define VELMORA_MEDIA_STRINGIFY_(x) #x
#define VELMORA_MEDIA_STRINGIFY(x) VELMORA_MEDIA_STRINGIFY_(x)

namespace velmora::platform {

namespace media_module {
namespace {

struct Modules {
    std::mutex lock;
    std::optional<std::string> location;
    // By file; a module that loaded stays loaded, and so does the answer.
    std::map<std::string, std::expected<MediaModule*, std::string>> loaded;
};

Modules& modules() {
    // Players may outlive the statics' destruction; so does this.
    static auto* m = new Modules;
    return *m;
}

std::string lastError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

// Beside the program when it was installed with it, else where the build made it.
std::string defaultLocation() {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = program.parent_path() / VELMORA_MEDIA_MODULE_NAME;
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return VELMORA_MEDIA_MODULE_FILE;
}

std::expected<MediaModule*, std::string> loadFile(const std::string& file) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected("could not load the media module: " + lastError());
    auto entry = reinterpret_cast<VelmoraMediaEntry>(::dlsym(handle, VELMORA_MEDIA_STRINGIFY(VELMORA_MEDIA_ENTRY)));
    if (!entry) return std::unexpected("could not find the media module's entry in " + file + ": " + lastError());
    MediaModule* module = entry();
    if (!module) return std::unexpected("the media module at " + file + " gave no players");
    return module;
}

} // namespace
} // namespace media_module

std::expected<MediaModule*, std::string> MediaModule::load(const std::string& file) {
    auto& m = media_module::modules();
    std::lock_guard guard(m.lock);
    auto found = m.loaded.find(file);
    if (found == m.loaded.end()) found = m.loaded.emplace(file, media_module::loadFile(file)).first;
    return found->second;
}

std::expected<MediaModule*, std::string> MediaModule::shared() {
    std::optional<std::string> location;
    {
        auto& m = media_module::modules();
        std::lock_guard guard(m.lock);
        location = m.location;
    }
    static const std::string byDefault = media_module::defaultLocation();
    return load(location ? *location : byDefault);
}

void MediaModule::setLocation(std::optional<std::string> file) {
    auto& m = media_module::modules();
    std::lock_guard guard(m.lock);
    m.location = std::move(file);
}

} // namespace velmora::platform
