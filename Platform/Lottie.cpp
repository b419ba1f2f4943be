#include "Platform/Lottie.h"

#include "Platform/OnDemandLibrary.h"

namespace velmora::platform {

namespace lottie {
namespace {

on_demand::Once<Lottie>& loaded() {
    // Kept for the life of the process: cached animations are freed during the statics' destruction.
    static auto* l = new on_demand::Once<Lottie>;
    return *l;
}

} // namespace
} // namespace lottie

const char* Lottie::builtAgainst() { return VELMORA_LOTTIE_SONAME; }

std::expected<std::unique_ptr<const Lottie>, std::string> Lottie::load(const char* library) {
    auto api = std::make_unique<Lottie>();
#define VELMORA_LOTTIE_SLOT(name) {#name, reinterpret_cast<void**>(&api->name)},
    auto resolved = on_demand::resolve(library, {VELMORA_LOTTIE_FUNCTIONS(VELMORA_LOTTIE_SLOT)});
#undef VELMORA_LOTTIE_SLOT
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return api;
}

const Lottie* Lottie::get() { return lottie::loaded().get(); }

std::string Lottie::unavailableReason() { return lottie::loaded().reason(); }

} // namespace velmora::platform
