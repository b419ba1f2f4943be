#pragma once
// The window server's Spaces: the active one, the others, and the windows
// that lie in some of them.
#include <cstdint>
#include <vector>

namespace velmora {

class Spaces {
public:
    Spaces() = delete;

    // The process's main connection to the window server, fetched once.
    static std::int32_t cgsConnectionMain();
    // Read anew on every call.
    static std::int64_t activeSpace();
    // Every user Space except the active one, in the window server's order;
    // empty when the server gives no answer.
    static std::vector<std::int64_t> otherSpaces();
    // The windows in any of `spaces`; empty when the server gives no answer.
    static std::vector<std::uint32_t> windowsInSpaces(const std::vector<std::int64_t>& spaces);
};

} // namespace velmora
