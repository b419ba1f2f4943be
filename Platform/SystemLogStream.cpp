#include "Platform/SystemLogStream.h"

#include <mutex>

#include "Platform/sim/SimulatedSystemLog.h"

namespace velmora::platform {
namespace system_log_stream {
namespace {

std::mutex factoryLock;
std::function<std::shared_ptr<SystemLogStream>()>& factory() {
    static std::function<std::shared_ptr<SystemLogStream>()> f;
    return f;
}

} // namespace
} // namespace system_log_stream

std::shared_ptr<SystemLogStream> SystemLogStream::make() {
    std::function<std::shared_ptr<SystemLogStream>()> make;
    {
        std::lock_guard guard(system_log_stream::factoryLock);
        make = system_log_stream::factory();
    }
    return make ? make() : sim::SimulatedSystemLog::shared().makeStream();
}

void SystemLogStream::installFactory(std::function<std::shared_ptr<SystemLogStream>()> f) {
    std::lock_guard guard(system_log_stream::factoryLock);
    system_log_stream::factory() = std::move(f);
}

} // namespace velmora::platform
