#include "VelmoraKit/system/Spaces.h"

#include "Platform/WindowServer.h"

namespace velmora {

using platform::WindowServer;

std::int32_t Spaces::cgsConnectionMain() {
    static const std::int32_t connection = WindowServer::shared()->mainConnectionID();
    return connection;
}

std::int64_t Spaces::activeSpace() { return WindowServer::shared()->activeSpace(cgsConnectionMain()); }

std::vector<std::int64_t> Spaces::otherSpaces() {
    auto server = WindowServer::shared();
    const auto all = server->copySpaces(cgsConnectionMain(), WindowServer::kSpaceMaskCurrent |
                                                                 WindowServer::kSpaceMaskOthers |
                                                                 WindowServer::kSpaceMaskUser);
    std::vector<std::int64_t> others;
    if (!all) return others;
    for (auto id : *all) {
        // The active Space is read per entry: a switch during the walk is seen.
        if (id != server->activeSpace(cgsConnectionMain())) others.push_back(id);
    }
    return others;
}

std::vector<std::uint32_t> Spaces::windowsInSpaces(const std::vector<std::int64_t>& spaces) {
    auto server = WindowServer::shared();
    std::uint64_t setTags = 0;
    std::uint64_t clearTags = 0;
    auto windows = server->copyWindowsWithOptionsAndTags(server->mainConnectionID(), 0, spaces, 2, setTags, clearTags);
    return windows.value_or(std::vector<std::uint32_t>{});
}

} // namespace velmora
