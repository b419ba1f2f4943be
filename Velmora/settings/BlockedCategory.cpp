#include "Velmora/settings/BlockedCategory.h"

#include <QVariantMap>
#include <algorithm>

#include "Platform/UserDefaults.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/events/Blocklist.h"

namespace velmora::app {

namespace {

using Type = BlockedCategory::Type;

constexpr const char* kDefaultsKey = "blocklist_categories";
constexpr Type kAllTypes[] = {Type::nsfw, Type::banking, Type::health, Type::games, Type::dating, Type::incognito, Type::legal, Type::passwords};
constexpr Type kDefaultOrder[] = {Type::nsfw, Type::banking, Type::dating, Type::games, Type::health, Type::passwords, Type::incognito, Type::legal};

std::string newId() { return VelmoraKit::Util::generateBase62(12); }

} // namespace

std::string BlockedCategory::title(Type type) {
    switch (type) {
    case Type::nsfw: return "NSFW";
    case Type::banking: return "Banking";
    case Type::health: return "Health";
    case Type::games: return "Games";
    case Type::dating: return "Dating";
    case Type::incognito: return "Incognito";
    case Type::legal: return "Legal";
    case Type::passwords: return "Passwords";
    }
    return {};
}

std::string BlockedCategory::summary(Type type) {
    switch (type) {
    case Type::nsfw: return "Not safe for work content";
    case Type::banking: return "Banking websites, finance portals.";
    case Type::health: return "Healthcare records, medical history.";
    case Type::games: return "Video games, gambling.";
    case Type::dating: return "Dating websites.";
    case Type::incognito: return "Incognito browser windows.";
    case Type::legal: return "Legal and government websites.";
    case Type::passwords: return "Password manager apps, password fields and contents.";
    }
    return {};
}

std::string BlockedCategory::key(Type type) {
    switch (type) {
    case Type::nsfw: return "nsfw";
    case Type::banking: return "banking";
    case Type::health: return "health";
    case Type::games: return "games";
    case Type::dating: return "dating";
    case Type::incognito: return "incognito";
    case Type::legal: return "legal";
    case Type::passwords: return "passwords";
    }
    return {};
}

std::vector<BlockedCategory> BlockedCategory::defaultList() {
    std::vector<BlockedCategory> list;
    for (Type t : kDefaultOrder) list.push_back({newId(), t, true});
    return list;
}

std::vector<BlockedCategory> BlockedCategory::storedList() {
    auto list = defaultList();
    const auto stored = VelmoraDefaults::shared()->object(kDefaultsKey);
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
    VelmoraDefaults::shared()->set(kDefaultsKey, map);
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
    const auto it = std::find_if(std::begin(kAllTypes), std::end(kAllTypes), [&](Type t) { return key(t) == name; });
    if (it == std::end(kAllTypes)) return std::unexpected("Invalid number of keys found, expected one.");
    return BlockedCategory{*id, *it, *blocked};
}

} // namespace velmora::app
