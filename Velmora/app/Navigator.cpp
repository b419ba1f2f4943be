#include "Velmora/app/Navigator.h"

#include <atomic>

namespace velmora::app {
namespace navigator {
namespace {

std::atomic<Navigator*> registered{nullptr};

} // namespace
} // namespace navigator

Navigator* Navigator::shared() { return navigator::registered.load(); }

void Navigator::enter(Navigator* navigator) { navigator::registered.store(navigator); }

void Navigator::leave(Navigator* navigator) { navigator::registered.compare_exchange_strong(navigator, nullptr); }

} // namespace velmora::app
