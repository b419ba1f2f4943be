#include "Zudevoz/capture/DORCaptureBlocklist.h"

#include <set>

#include "VelmoraKit/core/Atomic.h"

namespace zudevoz {

namespace {
velmora::Atomic<std::set<std::string>>& captureBlocklist() {
    static velmora::Atomic<std::set<std::string>> set;
    return set;
}
} // namespace

void DORCaptureBlocklist::blocklist(const std::string& bid) {
    captureBlocklist().mutate([&](auto& s) { s.insert(bid); });
}
void DORCaptureBlocklist::allowlist(const std::string& bid) {
    captureBlocklist().mutate([&](auto& s) { s.erase(bid); });
}
bool DORCaptureBlocklist::blocklisted(const std::string& bid) {
    return captureBlocklist().mutate([&](auto& s) { return s.contains(bid); });
}

} // namespace zudevoz
