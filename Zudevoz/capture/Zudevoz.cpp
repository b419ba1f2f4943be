#include "Zudevoz/capture/Zudevoz.h"

namespace zudevoz {

Zudevoz& Zudevoz::shared() {
    static Zudevoz facade;
    return facade;
}

bool Zudevoz::updateFrontmostDOR() {
    std::function<bool()> updater;
    {
        std::lock_guard guard(lock_);
        updater = updater_;
    }
    return updater ? updater() : false;
}

void Zudevoz::setFrontmostDORUpdater(std::function<bool()> updater) {
    std::lock_guard guard(lock_);
    updater_ = std::move(updater);
}

} // namespace zudevoz
