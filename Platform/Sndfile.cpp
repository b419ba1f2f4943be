#include "Platform/Sndfile.h"

#include "Platform/OnDemandLibrary.h"

namespace velmora::platform {

namespace sndfile {
namespace {

on_demand::Once<Sndfile>& loaded() {
    // Kept for the life of the process: files may be closed during the statics' destruction.
    static auto* l = new on_demand::Once<Sndfile>;
    return *l;
}

} // namespace
} // namespace sndfile

const char* Sndfile::builtAgainst() { return VELMORA_SNDFILE_SONAME; }

std::expected<std::unique_ptr<const Sndfile>, std::string> Sndfile::load(const char* library) {
    auto api = std::make_unique<Sndfile>();
#define VELMORA_SNDFILE_SLOT(name) {#name, reinterpret_cast<void**>(&api->name)},
    auto resolved = on_demand::resolve(library, {VELMORA_SNDFILE_FUNCTIONS(VELMORA_SNDFILE_SLOT)});
#undef VELMORA_SNDFILE_SLOT
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return api;
}

const Sndfile* Sndfile::get() { return sndfile::loaded().get(); }

std::string Sndfile::unavailableReason() { return sndfile::loaded().reason(); }

} // namespace velmora::platform
