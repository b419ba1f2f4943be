#include "Platform/sim/SimulatedAppleEventManager.h"

#include <QJsonObject>

#include "Platform/sim/SimulatedScenario.h"

namespace velmora::platform::sim {

SimulatedAppleEventManager::SimulatedAppleEventManager() {
    static std::once_flag once;
    std::call_once(once, [] {
        SimulatedScenario::shared().registerEvent("openURL", [](const QJsonObject& event) -> SimulatedScenario::Result {
            AppleEvent e{kInternetEventClass, kAEGetURL, std::nullopt};
            if (event.contains("url")) {
                e.directObject = AppleEvent::Descriptor{};
                if (event["url"].isString()) e.directObject->stringValue = event["url"].toString().toStdString();
            }
            if (!current()->deliver(e)) return std::unexpected(std::string("nobody handles URL events"));
            return {};
        });
    });
}

std::shared_ptr<SimulatedAppleEventManager> SimulatedAppleEventManager::install() {
    auto manager = std::make_shared<SimulatedAppleEventManager>();
    AppleEventManager::install(manager);
    return manager;
}

std::shared_ptr<SimulatedAppleEventManager> SimulatedAppleEventManager::current() {
    if (auto m = std::dynamic_pointer_cast<SimulatedAppleEventManager>(AppleEventManager::shared())) return m;
    return install();
}

void SimulatedAppleEventManager::setEventHandler(Handler handler, std::uint32_t eventClass, std::uint32_t eventID) {
    std::lock_guard guard(lock_);
    handlers_[{eventClass, eventID}] = std::move(handler);
    ++registrations_[{eventClass, eventID}];
}

bool SimulatedAppleEventManager::deliver(const AppleEvent& event) {
    Handler handler;
    {
        std::lock_guard guard(lock_);
        auto it = handlers_.find({event.eventClass, event.eventID});
        if (it == handlers_.end()) return false;
        handler = it->second;
    }
    AppleEvent reply{event.eventClass, event.eventID, std::nullopt};
    handler(event, reply);
    return true;
}

int SimulatedAppleEventManager::registrations(std::uint32_t eventClass, std::uint32_t eventID) const {
    std::lock_guard guard(lock_);
    auto it = registrations_.find({eventClass, eventID});
    return it == registrations_.end() ? 0 : it->second;
}

} // namespace velmora::platform::sim
