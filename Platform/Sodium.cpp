#include "Platform/Sodium.h"

#include "Platform/OnDemandLibrary.h"

namespace velmora::platform {

namespace sodium {
namespace {

on_demand::Once<Sodium>& loaded() {
    // Kept for the life of the process: a check may run during the statics' destruction.
    static auto* l = new on_demand::Once<Sodium>;
    return *l;
}

} // namespace
} // namespace sodium

const char* Sodium::builtAgainst() { return VELMORA_SODIUM_SONAME; }

std::expected<std::unique_ptr<const Sodium>, std::string> Sodium::load(const char* library) {
    auto api = std::make_unique<Sodium>();
#define VELMORA_SODIUM_SLOT(name) {#name, reinterpret_cast<void**>(&api->name)},
    auto resolved = on_demand::resolve(library, {VELMORA_SODIUM_FUNCTIONS(VELMORA_SODIUM_SLOT)});
#undef VELMORA_SODIUM_SLOT
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return api;
}

const Sodium* Sodium::get() { return sodium::loaded().get(); }

std::string Sodium::unavailableReason() { return sodium::loaded().reason(); }

} // namespace velmora::platform
