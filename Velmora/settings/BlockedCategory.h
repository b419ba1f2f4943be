#pragma once
// A privacy category the capture framework keeps out of what it captures,
// and whether the user has it blocked. The user's choices are stored under
// "blocklist_categories" keyed by the capture framework's own lower-case
// category names, and read back from there.
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace velmora::app {

struct BlockedCategory {
    enum class Type { nsfw, banking, health, games, dating, incognito, legal, passwords };

    std::string id;
    Type type;
    bool isBlocked = true;

    static std::string title(Type type);
    static std::string summary(Type type);
    // The capture framework's name of the category ("nsfw", "banking", ...).
    static std::string key(Type type);

    // Eight entries, all blocked, each with a new id, in the order shown.
    static std::vector<BlockedCategory> defaultList();
    // The default list with the stored choices applied (blocked when none is stored).
    static std::vector<BlockedCategory> storedList();
    // Replaces the stored choices with the list's and tells the capture framework.
    static void store(const std::vector<BlockedCategory>& list);
    static int blockedCount(const std::vector<BlockedCategory>& list);

    // {"id": ..., "type": {"<case>": {}}, "isBlocked": ...}
    JSON toJSON() const;
    static std::expected<BlockedCategory, std::string> fromJSON(const JSON& json);
};

} // namespace velmora::app
