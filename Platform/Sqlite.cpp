#include "Platform/Sqlite.h"

#include "Platform/OnDemandLibrary.h"

namespace velmora::platform {

namespace sqlite {
namespace {

on_demand::Once<Sqlite>& loaded() {
    // Kept for the life of the process: connections may be closed during the statics' destruction.
    static auto* l = new on_demand::Once<Sqlite>;
    return *l;
}

} // namespace
} // namespace sqlite

const char* Sqlite::builtAgainst() { return VELMORA_SQLITE_SONAME; }

std::expected<std::unique_ptr<const Sqlite>, std::string> Sqlite::load(const char* library) {
    auto api = std::make_unique<Sqlite>();
#define VELMORA_SQLITE_SLOT(name) {#name, reinterpret_cast<void**>(&api->name)},
    auto resolved = on_demand::resolve(library, {VELMORA_SQLITE_FUNCTIONS(VELMORA_SQLITE_SLOT)});
#undef VELMORA_SQLITE_SLOT
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return api;
}

const Sqlite* Sqlite::get() { return sqlite::loaded().get(); }

std::string Sqlite::unavailableReason() { return sqlite::loaded().reason(); }

} // namespace velmora::platform
