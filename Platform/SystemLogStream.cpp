#include "Platform/SystemLogStream.h"

#include <mutex>

#include "Platform/sim/SimulatedSystemLog.h"

namespace velmora::platform {
namespace {

std::mutex factoryLock;
std::function<std::shared_ptr<SystemLogStream>()>& factory() {
    static std::function<std::shared_ptr<SystemLogStream>()> f;
    return f;
}

} // namespace

std::shared_ptr<SystemLogStream> SystemLogStream::make() {
    std::function<std::shared_ptr<SystemLogStream>()> make;
    {
        std::lock_guard guard(factoryLock);
        make = factory();
    }
    return make ? make() : sim::SimulatedSystemLog::shared().makeStream();
}

void SystemLogStream::installFactory(std::function<std::shared_ptr<SystemLogStream>()> f) {
    std::lock_guard guard(factoryLock);
    factory() = std::move(f);
}

} // namespace velmora::platform
