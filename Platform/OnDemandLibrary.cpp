#include "Platform/OnDemandLibrary.h"

#include <dlfcn.h>

namespace velmora::platform::on_demand {

namespace on_demand_library {
namespace {

std::string lastError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

} // namespace
} // namespace on_demand_library

std::expected<void, std::string> resolve(const char* library, std::initializer_list<Symbol> symbols) {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(std::string("could not load ") + library + ": " + on_demand_library::lastError());
    for (const auto& symbol : symbols) {
        *symbol.slot = ::dlsym(handle, symbol.name);
        if (!*symbol.slot)
            return std::unexpected(std::string("could not find ") + symbol.name + " in " + library + ": " +
                                   on_demand_library::lastError());
    }
    return {};
}

} // namespace velmora::platform::on_demand
