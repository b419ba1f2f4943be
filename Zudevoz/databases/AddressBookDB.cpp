#include "Zudevoz/databases/AddressBookDB.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <QUrl>

#include "VelmoraKit/core/VelmoraError.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"

namespace zudevoz {

namespace fs = std::filesystem;

namespace address_book_db {
namespace {

constexpr const char* logFile = "Zudevoz/AddressBookDB";

db::SharedInstance<AddressBookDB>& instance() {
    static db::SharedInstance<AddressBookDB> shared;
    return shared;
}

std::string urlText(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString(); }

// Direct, visible entries of the sources folder, by name.
std::vector<fs::path> sourceEntries(const fs::path& sources) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(sources, ec);
    // No sources folder: the address book has only its own store.
    if (ec == std::errc::no_such_file_or_directory) return entries;
    if (ec) {
        velmora::Log::error(std::nullopt, "directoryEnumerator error at " + urlText(sources) + ": " + ec.message(), logFile);
        return entries;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            velmora::Log::error(std::nullopt, "directoryEnumerator error at " + urlText(it->path()) + ": " + ec.message(), logFile);
            break;
        }
        if (it->path().filename().string().starts_with(".")) continue;
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::shared_ptr<AddressBookDB> open() {
    const auto folder = AddressBookDB::addressBookDirectory();
    if (!velmora::Persister::fileExists(folder.string())) {
        const std::string key = "failConnectAddressBookDB:" + velmora::System::osRelease();
        velmora::Log::error(key, velmora::VelmoraError::fileDoesNotExist(folder).description(), logFile);
        return nullptr;
    }
    std::vector<fs::path> stores{folder / AddressBookDB::storeFileName};
    for (const auto& entry : sourceEntries(folder / "Sources")) stores.push_back(entry / AddressBookDB::storeFileName);
    std::vector<std::shared_ptr<db::Connection>> connections;
    for (const auto& store : stores) {
        if (auto c = db::Connection::openReadOnly(store)) connections.push_back(std::move(*c));
    }
    // Made even with no store open: every look-up then answers none.
    return std::make_shared<AddressBookDB>(connections);
}

// SQLite's count of the commits other connections made, as this connection
// sees it. It tells a change the file's time and size can miss: a write of
// the same size within the same tick of a coarse file clock. None when it
// cannot be read (the store locked by its owner).
std::optional<std::int64_t> dataVersion(const db::Connection& connection) {
    static const db::Table pragma{"pragma_data_version"};
    static const db::Column<std::int64_t> version{"data_version"};
    auto row = connection.firstRow(db::Query(pragma).select({version}));
    if (!row || !*row) return std::nullopt;
    return (*row)->optional(version);
}

} // namespace
} // namespace address_book_db

fs::path AddressBookDB::addressBookDirectory() { return db::applicationSupportDirectory() / "AddressBook"; }

std::shared_ptr<AddressBookDB> AddressBookDB::shared() { return address_book_db::instance().get(address_book_db::open); }

void AddressBookDB::resetForTesting() { address_book_db::instance().reset(); }

AddressBookDB::AddressBookDB(const std::vector<std::shared_ptr<db::Connection>>& connections) {
    addressBooks.reserve(connections.size());
    for (const auto& c : connections) addressBooks.emplace_back(c);
}

std::string_view AddressBookDB::trimmedNumber(std::string_view number) {
    const auto first = number.find_first_of("0123456789");
    if (first == std::string_view::npos) return {};
    const auto last = number.find_last_of("0123456789");
    return number.substr(first, last - first + 1);
}

bool AddressBookDB::numberMatches(std::string_view lookedUp, std::string_view storedNumber, std::string_view storedLastFour) {
    const auto query = trimmedNumber(lookedUp);
    const auto lastFour = query.size() > 4 ? query.substr(query.size() - 4) : query;
    if (storedLastFour != lastFour) return false;
    const auto stored = trimmedNumber(storedNumber);
    return stored.ends_with(query) || query.ends_with(stored);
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
    {
        std::shared_lock guard(cacheLock_);
        if (auto it = cachedMapping_.find(key); it != cachedMapping_.end()) return it->second;
    }
    for (auto& book : addressBooks) {
        const auto id = owner(book, key);
        if (!id) continue;
        if (auto name = book.recordTable.getFullName(*id)) {
            std::unique_lock guard(cacheLock_);
            // A name another thread found first stays: names are kept once found.
            return cachedMapping_.emplace(key, *name).first->second;
        }
    }
    return std::nullopt;
}

AddressBookDB::PhoneNumberTable::FileStamp AddressBookDB::PhoneNumberTable::stampOf(const fs::path& path) {
    std::error_code ec;
    FileStamp stamp;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return stamp;
    const auto size = fs::file_size(path, ec);
    stamp.time = time;
    stamp.size = ec ? 0 : size;
    return stamp;
}

std::shared_ptr<const AddressBookDB::PhoneNumberTable::Index> AddressBookDB::PhoneNumberTable::currentIndex() const {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<Clock::duration>(freshnessInterval).count();
    const auto due = [&](std::int64_t now) {
        const auto checked = state_->checkedAt.load(std::memory_order_acquire);
        return checked == std::numeric_limits<std::int64_t>::min() || now - checked >= interval;
    };
    // The index is loaded only after the check is found not due: one loaded
    // first may predate that check, and the null from before the first read
    // would then pass for the read's outcome.
    if (!due(Clock::now().time_since_epoch().count())) return state_->index.load();

    // Whoever finds the check due makes it; the others go on with the index
    // they have, or wait when there is none yet.
    auto index = state_->index.load();
    std::unique_lock guard(state_->refreshing, std::defer_lock);
    if (index) {
        if (!guard.try_lock()) return index;
    } else {
        guard.lock();
    }
    const auto now = Clock::now().time_since_epoch().count();
    if (!due(now)) return state_->index.load();
    index = state_->index.load();

    const auto& path = connection->path();
    // Stamped before reading: a change made while the rows are read is seen next time.
    const auto store = stampOf(path);
    const auto wal = stampOf(fs::path(path.string() + "-wal"));
    const auto version = address_book_db::dataVersion(*connection);
    if (!index || index->store != store || index->wal != wal || (version && index->dataVersion != version)) {
        auto rows = connection->rows(db::Query(table).select({colFullNumber, colLastFourDigits, colOwnerId}));
        if (!rows) {
            // A store its owner holds locked fails only for the moment: the
            // previous index keeps answering, and the rows are read again at
            // the next check since its stamps still differ.
            db::logQueryFailure(rows.error(), address_book_db::logFile);
        } else {
            auto fresh = std::make_shared<Index>();
            fresh->store = store;
            fresh->wal = wal;
            fresh->dataVersion = version;
            for (const auto& row : *rows) {
                const auto number = row.optional(colFullNumber);
                const auto lastFour = row.optional(colLastFourDigits);
                if (!number || !lastFour) continue;
                fresh->byLastFour[*lastFour].push_back({std::string(trimmedNumber(*number)), row.optional(colOwnerId)});
            }
            index = std::move(fresh);
            state_->index.store(index);
        }
    }
    state_->checkedAt.store(now, std::memory_order_release);
    return index;
}

std::optional<std::int64_t> AddressBookDB::PhoneNumberTable::getOwnerId(const std::string& phoneNumber) const {
    const auto index = currentIndex();
    if (!index) return std::nullopt;
    const auto query = trimmedNumber(phoneNumber);
    const auto lastFour = query.size() > 4 ? query.substr(query.size() - 4) : query;
    // Only rows whose last four digits equal the query's can match, so the
    // first match in the bucket is the first in row order.
    const auto bucket = index->byLastFour.find(std::string(lastFour));
    if (bucket == index->byLastFour.end()) return std::nullopt;
    for (const auto& entry : bucket->second) {
        // The first matching row decides, with or without an owner.
        if (numberMatches(query, entry.trimmedNumber, bucket->first)) return entry.owner;
    }
    return std::nullopt;
}

std::optional<std::int64_t> AddressBookDB::EmailAddressTable::getOwnerId(const std::string& emailAddress) const {
    auto rows = connection->rows(db::Query(table).select({colOwnerId}).filter(db::equals(colNormalizedAddress, emailAddress)));
    if (!rows) {
        db::logQueryFailure(rows.error(), address_book_db::logFile);
        return std::nullopt;
    }
    if (rows->empty()) return std::nullopt;
    return rows->front().optional(colOwnerId);
}

std::optional<std::string> AddressBookDB::RecordTable::getFullName(std::int64_t id) const {
    auto rows = connection->rows(db::Query(table).select({colFirstName, colLastName}).filter(db::equals(colPrimaryKey, id)));
    if (!rows) {
        db::logQueryFailure(rows.error(), address_book_db::logFile);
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
