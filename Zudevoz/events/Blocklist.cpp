#include "Zudevoz/events/Blocklist.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/core/Locks.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/URLHelpers.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/capture/Session.h"
#include "Zudevoz/events/CategoryBlocklist.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/PersistedDate.h"
#include "Zudevoz/events/Snapshot.h"

namespace zudevoz {

using velmora::JSON;
using velmora::Log;
using velmora::Persister;

namespace blocklist_impl {
namespace {

std::string text(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

// The file's form: {"values": [...], "last_modified": date}.
struct BlocklistFile {
    std::vector<std::string> values;
    std::optional<QDateTime> lastModified;
    JSON toJSON() const {
        JSON j = JSON::makeDictionary({{"values", velmora::encode(values)}});
        if (lastModified) j.set({"last_modified"}, encodeDate(*lastModified));
        return j;
    }
};

std::optional<QUrl> parsedURL(const std::string& s) {
    QUrl u(QString::fromStdString(s));
    if (s.empty() || !u.isValid()) return std::nullopt;
    return u;
}

} // namespace
} // namespace blocklist_impl

struct Blocklist::State {
    std::optional<std::filesystem::path> file;
    std::vector<QUrl> values; // each once, in the order added
    std::optional<QDateTime> lastModified;
    // Bumped on every change of user; work started for an earlier user is dropped.
    std::uint64_t generation = 0;
    std::shared_ptr<void> sessionToken;
};

namespace blocklist_impl {
namespace {

// What the filters read: made whole by a writer, under the lock, and then
// published; readers never take the lock.
struct Filters {
    std::unordered_set<std::string> applications; // the entries' texts
    std::unordered_map<std::string, std::vector<std::string>> blockedHostToPaths;
    std::shared_ptr<const CategoryBlocklist> table;
    std::map<std::string, bool> chosen; // the user's category choices
};

std::recursive_mutex& lock() {
    static auto* l = new std::recursive_mutex;
    return *l;
}
std::unique_ptr<Blocklist::State> gState;

// The filters readers see. `lock` guards only the pointer, so a reader never
// waits for a writer's work; `version` moves after each change, and a reader
// takes `lock` only then, to copy the newer pointer once. Never destroyed:
// queue workers may still read at exit.
struct Published {
    std::mutex lock;
    std::shared_ptr<const Filters> filters;
    std::atomic<std::uint64_t> version{0};
};
Published& published() {
    static auto* p = new Published;
    return *p;
}

std::shared_ptr<const Filters> publishedFilters() {
    auto& p = published();
    std::lock_guard g(p.lock);
    return p.filters;
}

void setPublishedFilters(std::shared_ptr<const Filters> filters) {
    auto& p = published();
    {
        std::lock_guard g(p.lock);
        p.filters.swap(filters);
    }
    p.version.fetch_add(1, std::memory_order_release);
    // `filters` now holds the previous ones, released outside the lock.
}

std::mutex gLookupLock;
Blocklist::DORLookup gLookup;

velmora::DispatchQueue& uploadQueue() {
    static velmora::DispatchQueue q(".Blocklist");
    return q;
}

void loadFile(Blocklist::State& s) {
    s.values.clear();
    s.lastModified.reset();
    s.file = velmora::System::blocklistFile();
    if (!s.file) return;
    const std::string where = Persister::absoluteText(*s.file);
    std::error_code ec;
    if (!std::filesystem::exists(*s.file, ec)) {
        // A profile has none until its user first blocks something.
        Log::infoFormat("no privacy config at %@ yet: nothing is blocked", where);
        return;
    }
    auto contents = Persister::read(*s.file);
    if (!contents) {
        Log::errorFormat("failed to read privacy config at %@", where);
        return;
    }
    const JSON json = JSON::parse(*contents);
    auto values = velmora::decode<std::vector<std::string>>(json["values"]);
    std::vector<QUrl> urls;
    bool ok = values.has_value();
    if (ok)
        for (const auto& v : *values) {
            auto u = parsedURL(v);
            if (!u) {
                ok = false;
                break;
            }
            if (std::find(urls.begin(), urls.end(), *u) == urls.end()) urls.push_back(*u);
        }
    if (!ok) {
        Log::errorFormat("failed to decode privacy config at %@ - %@", where, *contents);
        return;
    }
    s.values = std::move(urls);
    s.lastModified = decodeDate(json["last_modified"]);
}

// Builds the filters from the state and the category choices and puts them
// in place of the ones readers see. Called under the lock after every change.
void publish(const Blocklist::State& s) {
    auto made = std::make_shared<Filters>();
    for (const auto& v : s.values) {
        made->applications.insert(text(v));
        if (auto hp = velmora::normalizedHostAndPath(v)) made->blockedHostToPaths[hp->first].push_back(hp->second);
    }
    auto table = CategoryBlocklist::sharedInstance();
    made->chosen = table->categories;
    made->table = std::move(table);
    setPublishedFilters(std::move(made));
}

void onSessionChange(bool signedIn);

Blocklist::State& state() {
    if (!gState) {
        gState = std::make_unique<Blocklist::State>();
        loadFile(*gState);
        gState->sessionToken = session::observe(onSessionChange);
        publish(*gState);
    }
    return *gState;
}

// The filters as last published. Each thread keeps the ones it read until a
// newer version is out, so a look-up costs one shared load.
const Filters& filters() {
    thread_local std::uint64_t seen = 0;
    thread_local std::shared_ptr<const Filters> held;
    const std::uint64_t version = published().version.load(std::memory_order_acquire);
    if (version != seen || !held) {
        held = publishedFilters();
        if (!held) {
            std::lock_guard g(lock());
            state();
            held = publishedFilters();
        }
        seen = version;
    }
    return *held;
}

void onSessionChange(bool signedIn) {
    std::lock_guard g(lock());
    auto& s = state();
    ++s.generation;
    if (signedIn) {
        loadFile(s);
        publish(s);
        return;
    }
    // The list is the signed-out user's: nothing of it may filter or reach the next user.
    s.values.clear();
    s.lastModified.reset();
    publish(s);
    if (s.file) {
        std::error_code ec;
        std::filesystem::remove(*s.file, ec);
    }
}

std::vector<std::string> valueTexts(const Blocklist::State& s) {
    std::vector<std::string> out;
    out.reserve(s.values.size());
    for (const auto& v : s.values) out.push_back(text(v));
    return out;
}

// Hands the list to the backend later, on the upload queue, never under the lock.
void uploadValues(const Blocklist::State& s) {
    uploadQueue().async([values = valueTexts(s), generation = s.generation] {
        {
            std::lock_guard g(lock());
            if (!gState || gState->generation != generation || !session::isSignedIn()) return;
        }
        auto result = velmora::Cloud::uploadBlocklist(values).callSync();
        if (!result)
            Log::error("blocklistUploadFailed", [&] { return "unable to upload the blocklist: " + result.error().description(); });
    });
}

void persist(Blocklist::State& s) {
    if (!s.file) return;
    Persister::persist(BlocklistFile{valueTexts(s), s.lastModified}, *s.file);
}

void save(Blocklist::State& s) {
    if (!session::isSignedIn()) return;
    s.lastModified = QDateTime::currentDateTimeUtc();
    persist(s);
    uploadValues(s);
}

std::optional<std::string> userOrCategory(const Filters& s, const std::string& host, const std::string& path) {
    if (auto it = s.blockedHostToPaths.find(host); it != s.blockedHostToPaths.end())
        for (const auto& stored : it->second)
            if (path.starts_with(stored)) return std::string(Blocklist::USER_BLOCKED_CATEGORY);
    auto categories = s.table->blockedCategories(host, path, s.chosen);
    if (categories.empty()) return std::nullopt;
    return categories.front();
}

std::optional<std::string> blockedCategory(const Filters& s, const QUrl& url) {
    auto hp = velmora::normalizedHostAndPath(url);
    if (!hp) return std::nullopt;
    const auto& [host, path] = *hp;
    std::vector<std::string> labels;
    std::size_t start = 0;
    while (start <= host.size()) {
        auto dot = host.find('.', start);
        if (dot == std::string::npos) dot = host.size();
        if (dot > start) labels.push_back(host.substr(start, dot - start));
        start = dot + 1;
    }
    if (labels.size() <= 2) return userOrCategory(s, host, path);
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        std::string candidate;
        for (std::size_t j = i; j < labels.size(); ++j) candidate += (j > i ? "." : "") + labels[j];
        if (auto r = userOrCategory(s, candidate, path)) return r;
    }
    return std::nullopt;
}

// Without the category table nothing on the web can be classified: refuse web addresses.
bool urlKept(const Filters& s, const QUrl& url) {
    if (blockedCategory(s, url)) return false;
    if (!s.table->hasTable() && velmora::isWebURL(url)) return false;
    return true;
}

bool keepApplication(const Filters& s, const std::string& bundleIdentifier) { return !s.applications.contains(bundleIdentifier); }

bool keepRecord(const Filters& s, const std::string& application, const QUrl& deepLink) {
    return keepApplication(s, application) && urlKept(s, deepLink);
}

} // namespace
} // namespace blocklist_impl

const std::vector<std::string>& Blocklist::SNAPSHOT_BLOCKLIST() {
    static const std::vector<std::string> ids{
        std::string(VELMORA_BUNDLE_ID),
        std::string(VELMORA_BUNDLE_ID) + "-dev",
        "com.apple.Terminal",
        "com.apple.notificationcenterui",
        "com.apple.UserNotificationCenter",
        "com.apple.loginwindow",
        "com.apple.WebKit.WebContent",
        "com.1password.1password",
        "com.agilebits.onepassword7",
        "com.lastpass.LastPass",
        "com.dashlane.dashlanephonefinal",
        "com.apple.LocalAuthentication.UIAgent",
        "com.apple.keychainaccess",
        "com.tunnelbear.remembear.RememBearOSX",
        "com.tunnelbear.remembear.RememBearHelper",
        "com.stickypassword.Sticky-Password",
        "com.stickypassword.Sticky-Password-Shell",
        "in.sinew.Enpass-Desktop",
        "com.sibersystems.RoboFormMac",
        "com.apple.systempreferences",
        "com.apple.dock",
    };
    return ids;
}

void Blocklist::add(const QUrl& url) {
    std::lock_guard g(blocklist_impl::lock());
    auto& s = blocklist_impl::state();
    Log::debug([&] { return "adding " + blocklist_impl::text(url) + " to blocklist"; });
    if (std::find(s.values.begin(), s.values.end(), url) == s.values.end()) s.values.push_back(url);
    blocklist_impl::publish(s);
    blocklist_impl::save(s);
}

void Blocklist::remove(const QUrl& url) {
    std::lock_guard g(blocklist_impl::lock());
    auto& s = blocklist_impl::state();
    Log::debug([&] { return "deleting " + blocklist_impl::text(url) + " from blocklist"; });
    std::erase(s.values, url);
    blocklist_impl::publish(s);
    blocklist_impl::save(s);
}

std::vector<QUrl> Blocklist::read() {
    std::lock_guard g(blocklist_impl::lock());
    auto values = blocklist_impl::state().values;
    std::sort(values.begin(), values.end(), [](const QUrl& a, const QUrl& b) { return blocklist_impl::text(a) > blocklist_impl::text(b); });
    return values;
}

void Blocklist::sync() {
    std::uint64_t generation;
    {
        std::lock_guard g(blocklist_impl::lock());
        auto& s = blocklist_impl::state();
        Log::debug("syncing");
        generation = s.generation;
    }
    // The download runs without the lock, so filters on the capture path never wait for it.
    auto answer = velmora::Cloud::downloadBlocklist().callSync();
    if (!answer) {
        Log::error(std::nullopt, "unable to fetch from server");
        return;
    }
    // An answer that cannot be read changes nothing: it must never stand for "no entries".
    const JSON blocklist = (*answer)["blocklist"];
    std::optional<QDateTime> serverDate;
    std::vector<QUrl> serverValues;
    bool readable = blocklist.type() == JSON::Type::dictionary || (blocklist.isNull() || !blocklist.exists());
    if (readable && blocklist.type() == JSON::Type::dictionary) {
        const JSON date = blocklist["last_modified"];
        if (date.exists() && !date.isNull()) {
            serverDate = velmora::createDate(date.stringValue());
            if (!serverDate) readable = false;
        }
        const JSON data = blocklist["data"];
        if (data.exists() && !data.isNull()) {
            auto strings = velmora::decode<std::vector<std::string>>(data);
            if (!strings) readable = false;
            else
                for (const auto& v : *strings)
                    if (auto u = blocklist_impl::parsedURL(v); u && std::find(serverValues.begin(), serverValues.end(), *u) == serverValues.end())
                        serverValues.push_back(*u);
        }
    }
    if (!readable) {
        Log::error(std::nullopt, "unable to interpret server's version");
        return;
    }

    std::lock_guard g(blocklist_impl::lock());
    auto& s = blocklist_impl::state();
    if (s.generation != generation) return; // another user by now
    auto takeServer = [&] {
        s.values = serverValues;
        s.lastModified = serverDate;
        blocklist_impl::publish(s);
        blocklist_impl::persist(s);
    };
    if (!s.lastModified && !serverDate) {
        Log::debug("creating new");
        s.values.clear();
        blocklist_impl::publish(s);
        blocklist_impl::save(s);
    } else if (!s.lastModified) {
        Log::debug("syncing from server");
        takeServer();
    } else if (!serverDate) {
        Log::debug("syncing to server");
        blocklist_impl::uploadValues(s);
    } else {
        const bool sameSecond = s.lastModified->toSecsSinceEpoch() == serverDate->toSecsSinceEpoch();
        Log::debugFormat("local %@ <(%@)> server %@", persistedDateText(*s.lastModified), sameSecond ? "true" : "false",
                         persistedDateText(*serverDate));
        if (sameSecond) {
            Log::info("in sync");
        } else if (*s.lastModified < *serverDate) {
            Log::info("syncing local from server");
            takeServer();
        } else {
            Log::info("syncing local to server");
            blocklist_impl::uploadValues(s);
        }
    }
}

void Blocklist::updateBlockedCategories() {
    std::lock_guard g(blocklist_impl::lock());
    auto& s = blocklist_impl::state();
    CategoryBlocklist::shared().updateCategories();
    blocklist_impl::publish(s);
}

std::map<std::string, bool> Blocklist::getBlocklistCategories() {
    std::lock_guard g(blocklist_impl::lock());
    auto& s = blocklist_impl::state();
    auto& c = CategoryBlocklist::shared();
    c.updateCategories();
    blocklist_impl::publish(s);
    return c.categories;
}

bool Blocklist::keep(const QUrl& url) {
    if (!session::isSignedIn()) return false;
    return blocklist_impl::urlKept(blocklist_impl::filters(), url);
}

bool Blocklist::keepBundleIdentifier(const std::string& bundleIdentifier) {
    if (!session::isSignedIn()) return false;
    return blocklist_impl::keepApplication(blocklist_impl::filters(), bundleIdentifier);
}

bool Blocklist::keep(const DOR& dor) {
    if (!session::isSignedIn()) return false;
    return blocklist_impl::keepRecord(blocklist_impl::filters(), dor.application, dor.deepLink());
}

bool Blocklist::keep(const Snapshot& snapshot) {
    return blocklist_impl::keepRecord(blocklist_impl::filters(), snapshot.application, snapshot.deepLink.load());
}

bool Blocklist::keep(const Event& event) {
    if (!session::isSignedIn()) return false;
    // Records are found before the lock is taken: the registry's queue may be
    // waiting on a filter itself.
    std::vector<std::shared_ptr<DOR>> records;
    {
        DORLookup lookup;
        {
            std::lock_guard g(blocklist_impl::gLookupLock);
            lookup = blocklist_impl::gLookup;
        }
        const JSON meta = event.metadata.load();
        std::vector<std::string> ids;
        if (event.dorId) ids.push_back(*event.dorId);
        for (const char* key : {"fromDor", "toDor"})
            if (auto id = meta[key].string()) ids.push_back(*id);
        if (lookup)
            for (const auto& id : ids)
                if (auto dor = lookup(id)) records.push_back(std::move(dor));
    }
    const auto snap = event.snapshot.load();
    const JSON meta = event.metadata.load();

    const blocklist_impl::Filters& s = blocklist_impl::filters();
    if (meta["blocked"].boolValue()) return false;
    if (auto link = meta["deepLink"].string())
        if (auto u = blocklist_impl::parsedURL(*link); u && !blocklist_impl::urlKept(s, *u)) return false;
    for (const auto& dor : records)
        if (!blocklist_impl::keepRecord(s, dor->application, dor->deepLink())) return false;
    if (snap && !blocklist_impl::keepRecord(s, snap->application, snap->deepLink.load())) return false;
    for (const char* key : {"app", "fromApp"})
        if (auto app = meta[key].string(); app && !blocklist_impl::keepApplication(s, *app)) return false;
    if (auto app = meta["toApp"].string()) return blocklist_impl::keepApplication(s, *app);
    return true;
}

std::optional<std::string> Blocklist::getBlockedCategory(const QUrl& url) { return blocklist_impl::blockedCategory(blocklist_impl::filters(), url); }

void Blocklist::setDORLookup(DORLookup lookup) {
    std::lock_guard g(blocklist_impl::gLookupLock);
    blocklist_impl::gLookup = std::move(lookup);
}

void Blocklist::waitForUploads() {
    blocklist_impl::uploadQueue().sync([] {});
}

void Blocklist::resetForTesting() {
    waitForUploads();
    std::lock_guard g(blocklist_impl::lock());
    blocklist_impl::gState.reset();
    blocklist_impl::setPublishedFilters(nullptr);
}

} // namespace zudevoz
