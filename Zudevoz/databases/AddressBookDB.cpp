#include "Zudevoz/databases/AddressBookDB.h"

#include <algorithm>
#include <system_error>

#include <QUrl>

#include "VelmoraKit/core/VelmoraError.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"

namespace zudevoz {

namespace fs = std::filesystem;

namespace {

constexpr const char* logFile = "Zudevoz/AddressBookDB";

db::SharedInstance<AddressBookDB>& instance() {
    static db::SharedInstance<AddressBookDB> shared;
    return shared;
}

std::string urlText(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString(); }

// Direct, visible entries of the sources folder, by name.
std::vector<fs::path> sourceEntries(const fs::path& sources, velmora::Log::Level level) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(sources, ec);
    // No sources folder: the address book has only its own store.
    if (ec == std::errc::no_such_file_or_directory) return entries;
    if (ec) {
        velmora::Log::log(level, "directoryEnumerator error at " + urlText(sources) + ": " + ec.message(), logFile);
        return entries;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            velmora::Log::log(level, "directoryEnumerator error at " + urlText(it->path()) + ": " + ec.message(), logFile);
            break;
        }
        if (it->path().filename().string().starts_with(".")) continue;
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::shared_ptr<AddressBookDB> open(bool firstAttempt) {
    const auto level = db::openFailureLevel(firstAttempt);
    const auto folder = AddressBookDB::addressBookDirectory();
    if (!velmora::Persister::fileExists(folder.string())) {
        const std::string key = "failConnectAddressBookDB:" + velmora::System::osRelease();
        velmora::Log::log(level, velmora::VelmoraError::fileDoesNotExist(folder).description(), logFile, key);
        return nullptr;
    }
    std::vector<fs::path> stores{folder / AddressBookDB::storeFileName};
    for (const auto& entry : sourceEntries(folder / "Sources", level)) stores.push_back(entry / AddressBookDB::storeFileName);
    std::vector<std::shared_ptr<db::Connection>> connections;
    for (const auto& store : stores) {
        if (auto c = db::Connection::openReadOnly(store)) connections.push_back(std::move(*c));
    }
    // Nothing to read yet (the stores may become readable later).
    if (connections.empty()) return nullptr;
    return std::make_shared<AddressBookDB>(connections);
}

fs::file_time_type modified(const fs::path& path) {
    std::error_code ec;
    auto t = fs::last_write_time(path, ec);
    return ec ? fs::file_time_type::min() : t;
}

fs::path walOf(const fs::path& store) { return fs::path(store.string() + "-wal"); }

} // namespace

fs::path AddressBookDB::addressBookDirectory() { return db::applicationSupportDirectory() / "AddressBook"; }

std::shared_ptr<AddressBookDB> AddressBookDB::shared() { return instance().get(open); }

void AddressBookDB::resetForTesting() { instance().reset(); }

AddressBookDB::AddressBookDB(const std::vector<std::shared_ptr<db::Connection>>& connections) {
    addressBooks.reserve(connections.size());
    for (const auto& c : connections) addressBooks.emplace_back(c);
}

std::string AddressBookDB::digits(std::string_view number) {
    std::string out;
    for (char c : number) {
        if (c >= '0' && c <= '9') out.push_back(c);
    }
    return out;
}

bool AddressBookDB::numbersMatch(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    const auto& shorter = a.size() < b.size() ? a : b;
    const auto& longer = a.size() < b.size() ? b : a;
    return shorter.size() >= minimumMatchingDigits && longer.ends_with(shorter);
}

std::optional<std::string> AddressBookDB::getFullNameForPhoneNumber(const std::string& phoneNumber) {
    auto book = shared();
    if (!book) return std::nullopt;
    return book->lookUp(phoneNumber, [](AddressBook& b, const std::string& key) { return b.phoneNumberTable.getOwnerId(key); });
}

std::optional<std::string> AddressBookDB::getFullNameForEmailAddress(const std::string& emailAddress) {
    auto book = shared();
    if (!book) return std::nullopt;
    return book->lookUp(emailAddress, [](AddressBook& b, const std::string& key) { return b.emailAddressTable.getOwnerId(key); });
}

template <class Owner> std::optional<std::string> AddressBookDB::lookUp(const std::string& key, Owner owner) {
    std::lock_guard guard(lock_);
    if (auto it = cachedMapping_.find(key); it != cachedMapping_.end()) return it->second;
    for (auto& book : addressBooks) {
        const auto id = owner(book, key);
        if (!id) continue;
        if (auto name = book.recordTable.getFullName(*id)) {
            cachedMapping_.emplace(key, *name);
            return name;
        }
    }
    return std::nullopt;
}

bool AddressBookDB::PhoneNumberTable::indexIsCurrent() const {
    return index_ && index_->storeTime == modified(connection->path()) && index_->walTime == modified(walOf(connection->path()));
}

void AddressBookDB::PhoneNumberTable::rebuildIndex() {
    index_.reset();
    Index index;
    // Taken before reading, so that a change made meanwhile is read next time.
    index.storeTime = modified(connection->path());
    index.walTime = modified(walOf(connection->path()));
    auto rows = connection->rows(db::Query(table).select({colFullNumber, colOwnerId}));
    if (!rows) {
        db::logQueryFailure(rows.error(), logFile);
        return;
    }
    index.entries.reserve(rows->size());
    for (const auto& row : *rows) {
        auto number = row.optional(colFullNumber);
        if (!number) continue;
        auto d = digits(*number);
        if (d.empty()) continue;
        const auto position = index.entries.size();
        if (d.size() >= minimumMatchingDigits) {
            index.byLastDigits[d.substr(d.size() - minimumMatchingDigits)].push_back(position);
        } else {
            index.shortNumbers[d].push_back(position);
        }
        index.entries.push_back({std::move(d), row.optional(colOwnerId)});
    }
    index_ = std::move(index);
}

std::optional<std::int64_t> AddressBookDB::PhoneNumberTable::getOwnerId(const std::string& phoneNumber) {
    if (!indexIsCurrent()) rebuildIndex();
    if (!index_) return std::nullopt;
    const auto query = digits(phoneNumber);
    if (query.empty()) return std::nullopt;
    const auto& buckets = query.size() >= minimumMatchingDigits ? index_->byLastDigits : index_->shortNumbers;
    const auto key = query.size() >= minimumMatchingDigits ? query.substr(query.size() - minimumMatchingDigits) : query;
    auto it = buckets.find(key);
    if (it == buckets.end()) return std::nullopt;
    for (auto position : it->second) {
        const auto& entry = index_->entries[position];
        // The first matching row decides, with or without an owner.
        if (numbersMatch(entry.digits, query)) return entry.owner;
    }
    return std::nullopt;
}

std::optional<std::int64_t> AddressBookDB::EmailAddressTable::getOwnerId(const std::string& emailAddress) const {
    auto rows = connection->rows(db::Query(table).select({colOwnerId}).filter(db::equals(colNormalizedAddress, emailAddress)));
    if (!rows) {
        db::logQueryFailure(rows.error(), logFile);
        return std::nullopt;
    }
    if (rows->empty()) return std::nullopt;
    return rows->front().optional(colOwnerId);
}

std::optional<std::string> AddressBookDB::RecordTable::getFullName(std::int64_t id) const {
    auto rows = connection->rows(db::Query(table).select({colFirstName, colLastName}).filter(db::equals(colPrimaryKey, id)));
    if (!rows) {
        db::logQueryFailure(rows.error(), logFile);
        return std::nullopt;
    }
    if (rows->empty()) return std::nullopt;
    std::string name;
    if (auto first = rows->front().optional(colFirstName)) name += *first + " ";
    if (auto last = rows->front().optional(colLastName)) name += *last;
    if (name.empty()) return std::nullopt;
    return name;
}

} // namespace zudevoz
