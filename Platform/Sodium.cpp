#include "Platform/Sodium.h"

#include <dlfcn.h>
#include <mutex>

namespace velmora::platform {

namespace sodium {
namespace {

std::string lastError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

struct Loaded {
    std::once_flag once;
    const Sodium* table = nullptr;
    std::string reason;
};

Loaded& loaded() {
    // Kept for the life of the process: a check may run during the
    // statics' destruction.
    static auto* l = new Loaded;
    return *l;
}

} // namespace
} // namespace sodium

const char* Sodium::builtAgainst() { return VELMORA_SODIUM_SONAME; }

std::expected<std::unique_ptr<const Sodium>, std::string> Sodium::load(const char* library) {
    // A library that did load stays loaded: the loader counts its users.
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(std::string("could not load ") + library + ": " + sodium::lastError());
    auto api = std::make_unique<Sodium>();
#define VELMORA_SODIUM_RESOLVE(name)                                                                             \
    api->name = reinterpret_cast<decltype(api->name)>(::dlsym(handle, #name));                                   \
    if (!api->name) return std::unexpected(std::string("could not find " #name " in ") + library + ": " + sodium::lastError());
    VELMORA_SODIUM_FUNCTIONS(VELMORA_SODIUM_RESOLVE)
#undef VELMORA_SODIUM_RESOLVE
    return api;
}

const Sodium* Sodium::get() {
    auto& l = sodium::loaded();
    std::call_once(l.once, [&l] {
        auto table = load(builtAgainst());
        if (table) l.table = table->release();
        else l.reason = table.error();
    });
    return l.table;
}

std::string Sodium::unavailableReason() {
    auto& l = sodium::loaded();
    // Written once inside the call_once that get() waits on.
    return get() ? std::string() : l.reason;
}

} // namespace velmora::platform
