#include "Platform/Lottie.h"

#include <dlfcn.h>
#include <mutex>

namespace velmora::platform {

namespace lottie {
namespace {

std::string lastError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

struct Loaded {
    std::once_flag once;
    const Lottie* table = nullptr;
    std::string reason;
};

Loaded& loaded() {
    // Kept for the life of the process: cached animations are freed during
    // the statics' destruction.
    static auto* l = new Loaded;
    return *l;
}

} // namespace
} // namespace lottie

const char* Lottie::builtAgainst() { return VELMORA_LOTTIE_SONAME; }

std::expected<std::unique_ptr<const Lottie>, std::string> Lottie::load(const char* library) {
    // A library that did load stays loaded: the loader counts its users.
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(std::string("could not load ") + library + ": " + lottie::lastError());
    auto api = std::make_unique<Lottie>();
#define VELMORA_LOTTIE_RESOLVE(name)                                                                             \
    api->name = reinterpret_cast<decltype(api->name)>(::dlsym(handle, #name));                                   \
    if (!api->name) return std::unexpected(std::string("could not find " #name " in ") + library + ": " + lottie::lastError());
    VELMORA_LOTTIE_FUNCTIONS(VELMORA_LOTTIE_RESOLVE)
#undef VELMORA_LOTTIE_RESOLVE
    return api;
}

const Lottie* Lottie::get() {
    auto& l = lottie::loaded();
    std::call_once(l.once, [&l] {
        auto table = load(builtAgainst());
        if (table) l.table = table->release();
        else l.reason = table.error();
    });
    return l.table;
}

std::string Lottie::unavailableReason() {
    auto& l = lottie::loaded();
    // Written once inside the call_once that get() waits on.
    return get() ? std::string() : l.reason;
}

} // namespace velmora::platform
