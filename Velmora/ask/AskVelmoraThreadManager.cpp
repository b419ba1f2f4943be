#include "Velmora/ask/AskVelmoraThreadManager.h"

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

AskVelmoraThreadManager& AskVelmoraThreadManager::shared() {
    static auto* manager = new AskVelmoraThreadManager(); // answers may arrive while the process ends
    return *manager;
}

void AskVelmoraThreadManager::getThreads(std::optional<std::string> selectingThreadId, bool inBackground) {
    if (!inBackground) loading.send(true);
    fetch_ = Cloud::getThreads().callAsync([this, selectingThreadId](const Cloud::Request::Result& r) {
        DispatchQueue::main().async([this, selectingThreadId, r] {
            loading.send(false);
            if (!r) {
                Log::error("failGetThreads", [&] { return "failed to get threads: " + r.error().description(); });
                return;
            }
            threads.send(JSON((*r)["threads"].array().value_or(JSON::Array{})));
            if (selectingThreadId) selectedThreadId.send(selectingThreadId);
        });
    });
}

} // namespace velmora::app
