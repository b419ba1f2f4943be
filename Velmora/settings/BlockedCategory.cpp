#include "Velmora/settings/BlockedCategory.h"

#include <QVariantMap>
#include <algorithm>

#include "Platform/UserDefaults.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/events/Blocklist.h"

namespace velmora::app {

namespace blocked_category {
namespace {

using Type = BlockedCategory::Type;

constexpr const char* kDefaultsKey = "blocklist_categories";
constexpr Type kAllTypes[] = {Type::nsfw, Type::banking, Type::health, Type::games, Type::dating, Type::incognito, Type::legal, Type::passwords};
constexpr Type kDefaultOrder[] = {Type::nsfw, Type::banking, Type::dating, Type::games, Type::health, Type::passwords, Type::incognito, Type::legal};

std::string newId() { return VelmoraKit::Util::generateBase62(12); }

} // namespace
} // namespace blocked_category

std::string BlockedCategory::title(blocked_category::Type type) {
    switch (type) {
    case blocked_category::Type::nsfw: return "NSFW";
    case blocked_category::Type::banking: return "Banking";
    case blocked_category::Type::health: return "Health";
    case blocked_category::Type::games: return "Games";
    case blocked_category::Type::dating: return "Dating";
    case blocked_category::Type::incognito: return "Incognito";
    case blocked_category::Type::legal: return "Legal";
    case blocked_category::Type::passwords: return "Passwords";
    }
    return {};
}

std::string BlockedCategory::summary(blocked_category::Type type) {
    switch (type) {
    case blocked_category::Type::nsfw: return "Not safe for work content";
    case blocked_category::Type::banking: return "Banking websites, finance portals.";
    case blocked_category::Type::health: return "Healthcare records, medical history.";
    case blocked_category::Type::games: return "Video games, gambling.";
    case blocked_category::Type::dating: return "Dating websites.";
    case blocked_category::Type::incognito: return "Incognito browser windows.";
    case blocked_category::Type::legal: return "Legal and government websites.";
    case blocked_category::Type::passwords: return "Password manager apps, password fields and contents.";
    }
    return {};
}

std::string BlockedCategory::key(blocked_category::Type type) {
    switch (type) {
    case blocked_category::Type::nsfw: return "nsfw";
    case blocked_category::Type::banking: return "banking";
    case blocked_category::Type::health: return "health";
    case blocked_category::Type::games: return "games";
    case blocked_category::Type::dating: return "dating";
    case blocked_category::Type::incognito: return "incognito";
    case blocked_category::Type::legal: return "legal";
    case blocked_category::Type::passwords: return "passwords";
    }
    return {};
}

std::vector<BlockedCategory> BlockedCategory::defaultList() {
    std::vector<BlockedCategory> list;
    for (blocked_category::Type t : blocked_category::kDefaultOrder) list.push_back({blocked_category::newId(), t, true});
    return list;
}

std::vector<BlockedCategory> BlockedCategory::storedList() {
    auto list = defaultList();
    const auto stored = VelmoraDefaults::shared()->object(blocked_category::kDefaultsKey);
    if (!stored || stored->typeId() != QMetaType::QVariantMap) return list;
    const QVariantMap map = stored->toMap();
    for (auto& entry : list) {
        const auto it = map.find(QString::fromStdString(key(entry.type)));
        if (it != map.end() && it->typeId() == QMetaType::Bool) entry.isBlocked = it->toBool();
    }
    return list;
}

void BlockedCategory::store(const std::vector<BlockedCategory>& list) {
    QVariantMap map;
    for (const auto& entry : list) map.insert(QString::fromStdString(key(entry.type)), entry.isBlocked);
    VelmoraDefaults::shared()->set(blocked_category::kDefaultsKey, map);
    zudevoz::Blocklist::updateBlockedCategories();
}

int BlockedCategory::blockedCount(const std::vector<BlockedCategory>& list) {
    return int(std::count_if(list.begin(), list.end(), [](const BlockedCategory& c) { return c.isBlocked; }));
}

JSON BlockedCategory::toJSON() const {
    return JSON::makeDictionary({{"id", JSON(id)},
                                 {"type", JSON::makeDictionary({{key(type), JSON(JSON::Dictionary{})}})},
                                 {"isBlocked", JSON(isBlocked)}});
}

std::expected<BlockedCategory, std::string> BlockedCategory::fromJSON(const JSON& json) {
    const auto id = json["id"].string();
    const auto blocked = json["isBlocked"].boolean();
    const auto typeObject = json["type"].dictionary();
    if (!id) return std::unexpected("keyNotFound: id");
    if (!typeObject) return std::unexpected("keyNotFound: type");
    if (!blocked) return std::unexpected("keyNotFound: isBlocked");
    if (typeObject->size() != 1) return std::unexpected("Invalid number of keys found, expected one.");
    const std::string& name = typeObject->begin()->first;
    const auto it = std::find_if(std::begin(blocked_category::kAllTypes), std::end(blocked_category::kAllTypes), [&](blocked_category::Type t) { return key(t) == name; });
    if (it == std::end(blocked_category::kAllTypes)) return std::unexpected("Invalid number of keys found, expected one.");
    return BlockedCategory{*id, *it, *blocked};
}

} // namespace velmora::app
