#include "Platform/Sndfile.h"

#include <dlfcn.h>
#include <mutex>

namespace velmora::platform {

namespace sndfile {
namespace {

std::string lastError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

struct Loaded {
    std::once_flag once;
    const Sndfile* table = nullptr;
    std::string reason;
};

Loaded& loaded() {
    // Kept for the life of the process: files may be closed during the
    // statics' destruction.
    static auto* l = new Loaded;
    return *l;
}

} // namespace
} // namespace sndfile

const char* Sndfile::builtAgainst() { return VELMORA_SNDFILE_SONAME; }

std::expected<std::unique_ptr<const Sndfile>, std::string> Sndfile::load(const char* library) {
    // A library that did load stays loaded: the loader counts its users.
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(std::string("could not load ") + library + ": " + sndfile::lastError());
    auto api = std::make_unique<Sndfile>();
#define VELMORA_SNDFILE_RESOLVE(name)                                                                            \
    api->name = reinterpret_cast<decltype(api->name)>(::dlsym(handle, #name));                                   \
    if (!api->name) return std::unexpected(std::string("could not find " #name " in ") + library + ": " + sndfile::lastError());
    VELMORA_SNDFILE_FUNCTIONS(VELMORA_SNDFILE_RESOLVE)
#undef VELMORA_SNDFILE_RESOLVE
    return api;
}

const Sndfile* Sndfile::get() {
    auto& l = sndfile::loaded();
    std::call_once(l.once, [&l] {
        auto table = load(builtAgainst());
        if (table) l.table = table->release();
        else l.reason = table.error();
    });
    return l.table;
}

std::string Sndfile::unavailableReason() {
    auto& l = sndfile::loaded();
    // Written once inside the call_once that get() waits on.
    return get() ? std::string() : l.reason;
}

} // namespace velmora::platform
