#include "VelmoraKit/cloud/NetworkModule.h"

#include <atomic>
#include <mutex>

#include "Platform/Module.h"
#include "VelmoraKit/core/Log.h"

#define VELMORA_NETWORK_STRINGIFY_(x) #x
#define VELMORA_NETWORK_STRINGIFY(x) VELMORA_NETWORK_STRINGIFY_(x)

namespace velmora::cloud {

namespace network_module {
namespace {

platform::Module<NetworkModule>& network() {
    // Transfers may still end while the statics are destroyed; so does this.
    static auto* m = new platform::Module<NetworkModule>({"the network module", VELMORA_NETWORK_MODULE_NAME, VELMORA_NETWORK_MODULE_FILE,
                                                         VELMORA_NETWORK_STRINGIFY(VELMORA_NETWORK_ENTRY), "gave no network"});
    return *m;
}

std::atomic<NetworkModule*> current{nullptr};

} // namespace
} // namespace network_module

std::expected<NetworkModule*, std::string> NetworkModule::shared() {
    if (auto* m = network_module::current.load(std::memory_order_acquire)) return m;
    auto m = network_module::network().shared();
    if (m) {
        network_module::current.store(*m, std::memory_order_release);
    } else {
        static std::once_flag logged;
        std::call_once(logged, [&] { Log::error("networkModuleUnavailable", [&] { return m.error(); }); });
    }
    return m;
}

NetworkModule* NetworkModule::loaded() { return network_module::current.load(std::memory_order_acquire); }

void NetworkModule::setLocation(std::optional<std::string> file) { network_module::network().setLocation(std::move(file)); }

std::expected<NetworkModule*, std::string> NetworkModule::load(const std::string& file) { return network_module::network().load(file); }

} // namespace velmora::cloud
