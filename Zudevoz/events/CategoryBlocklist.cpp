#include "Zudevoz/events/CategoryBlocklist.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include <QVariantMap>

#include "Platform/Bundle.h"
#include "Platform/UserDefaults.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace zudevoz {

using velmora::JSON;
using velmora::Log;

namespace {
constexpr const char* kDefaultsKey = "blocklist_categories";
std::mutex gSharedLock;
std::shared_ptr<CategoryBlocklist> gShared;

void logCast() { Log::error("categoryBlocklistCast", "JSON file was in unexpected format"); }
} // namespace

CategoryBlocklist& CategoryBlocklist::shared() { return *sharedInstance(); }

std::shared_ptr<CategoryBlocklist> CategoryBlocklist::sharedInstance() {
    std::lock_guard g(gSharedLock);
    if (!gShared) gShared.reset(new CategoryBlocklist());
    return gShared;
}

void CategoryBlocklist::resetForTesting() {
    std::lock_guard g(gSharedLock);
    gShared.reset();
}

std::pair<std::string, std::string> CategoryBlocklist::splitEntry(const std::string& entry) {
    const auto start = entry.find_first_not_of('/');
    if (start != std::string::npos) {
        const auto slash = entry.find('/', start);
        if (slash != std::string::npos && slash + 1 < entry.size())
            return {entry.substr(start, slash - start), entry.substr(slash + 1)};
    }
    return {entry, ""};
}

std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>> CategoryBlocklist::loadCategoryTable() {
    auto dir = velmora::platform::Bundle::resourcesDirectory();
    const auto file = dir ? *dir / "category_blocklist.json" : std::filesystem::path();
    std::error_code ec;
    if (!dir || !std::filesystem::is_regular_file(file, ec)) {
        Log::error("categoryBlocklistMissing", "Could not find category_blocklist.yml");
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!in.good() && !in.eof()) {
        Log::error("categoryBlocklistNoData", "Could not read data");
        return std::nullopt;
    }
    auto json = JSON::fromData(buffer.str());
    if (!json) {
        Log::error("categoryBlocklistParsing", "Could not parse JSON");
        return std::nullopt;
    }
    if (json->type() != JSON::Type::dictionary) {
        logCast();
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> table;
    bool ok = true;
    json->forEachMember([&](std::string_view category, const JSON& entries) {
        if (entries.type() != JSON::Type::array) {
            ok = false;
            return;
        }
        std::vector<std::string> list;
        for (const JSON& e : entries.arrayValue()) {
            auto s = e.string();
            if (!s) {
                ok = false;
                return;
            }
            list.push_back(*s);
        }
        table.emplace_back(std::string(category), std::move(list));
    });
    if (!ok) {
        logCast();
        return std::nullopt;
    }
    return table;
}

CategoryBlocklist::CategoryBlocklist() {
    auto table = loadCategoryTable();
    if (!table) {
        logCast();
    } else {
        hasTable_ = true;
        Log::debug([&] {
            std::string names;
            for (const auto& [c, _] : *table) names += (names.empty() ? "" : ", ") + c;
            return "blocked categories are: [" + names + "]";
        });
        for (const auto& [category, entries] : *table)
            for (const auto& entry : entries) {
                auto [host, path] = splitEntry(entry);
                hostToPathCategories[host][path].push_back(category);
            }
        // Another category of the same entry is the better report than "nsfw".
        for (auto& [host, paths] : hostToPathCategories)
            for (auto& [path, list] : paths)
                if (!list.empty() && list.front() == "nsfw") std::reverse(list.begin(), list.end());
    }
    updateCategories();
}

std::vector<std::string> CategoryBlocklist::blockedCategories(const std::string& host, const std::string& path) const {
    return blockedCategories(host, path, categories);
}

std::vector<std::string> CategoryBlocklist::blockedCategories(const std::string& host, const std::string& path,
                                                              const std::map<std::string, bool>& chosen) const {
    auto h = hostToPathCategories.find(host);
    if (h == hostToPathCategories.end()) return {};
    // The longest stored path that is a prefix decides, so the answer does not
    // depend on the order of the table.
    const std::vector<std::string>* decided = nullptr;
    std::size_t longest = 0;
    for (const auto& [stored, list] : h->second)
        if (path.starts_with(stored) && (!decided || stored.size() > longest)) {
            decided = &list;
            longest = stored.size();
        }
    if (!decided) return {};
    std::vector<std::string> out;
    for (const auto& c : *decided) {
        auto it = chosen.find(c);
        if (it != chosen.end() && it->second) out.push_back(c);
    }
    return out;
}

void CategoryBlocklist::updateCategories() {
    auto table = loadCategoryTable();
    if (!table) {
        logCast();
        return;
    }
    auto store = velmora::VelmoraDefaults::shared();
    std::map<std::string, bool> stored;
    if (auto object = store->object(kDefaultsKey); object && object->typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = object->toMap();
        bool allBooleans = true;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.value().typeId() != QMetaType::Bool) allBooleans = false;
            else stored[it.key().toStdString()] = it.value().toBool();
        }
        if (!allBooleans) stored.clear();
    }
    std::map<std::string, bool> result;
    for (const auto& [category, _] : *table) {
        auto it = stored.find(category);
        result[category] = stored.empty() || it == stored.end() ? true : it->second;
    }
    QVariantMap out;
    for (const auto& [k, v] : result) out.insert(QString::fromStdString(k), v);
    store->set(kDefaultsKey, out);
    categories = std::move(result);
}

} // namespace zudevoz
