#include <gtest/gtest.h>

#include <fstream>
#include <atomic>
#include <thread>

#include <sqlite3.h>

#include "DatabaseTesting.h"
#include "support/MainQueue.h"
#include "Platform/sim/SimulatedKernelValues.h"

using namespace zudevoz;
using zudevoz::test::DatabaseTest;
using velmora::test::databaseFixture;
using velmora::test::makeDatabase;
using velmora::test::runSQL;
using namespace std::chrono_literals;

namespace {

class AddressBookTest : public DatabaseTest {
protected:
    AddressBookTest() { kernel->setText("kern.osrelease", {1, 2}, "23.1.0"); }

    std::filesystem::path folder() const { return home / "Library/Application Support/AddressBook"; }
    std::filesystem::path ownStore() const { return folder() / AddressBookDB::storeFileName; }
    std::filesystem::path sourceStore(const std::string& source) const { return folder() / "Sources" / source / AddressBookDB::storeFileName; }

    void make(const std::filesystem::path& store, const std::string& rows) { makeDatabase(store, databaseFixture("addressbook.sql") + rows); }

    std::shared_ptr<velmora::platform::sim::SimulatedKernelValues> kernel = velmora::platform::sim::SimulatedKernelValues::install();
};

} // namespace

TEST_F(AddressBookTest, APhoneRowMatchesByItsLastFourAndByOneTrimmedNumberEndingWithTheOther) {
    struct Case {
        std::string lookedUp;
        std::string stored;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"+1 (555) 123-4567", "(555) 123-4567", true},   // the query ends with the stored number
        {"+15551234567", "(555) 123-4567", false},       // the stored ")" stays inside
        {"1234567", "5551234567", true},                 // the stored number ends with the query
        {"555-1234-567", "5551234567", false},           // "-567" is not the last four
        {"4567", "5551234567", true},
        {"+1 555 123 4567", "5551234567", false},
        {"5551234567", "5551234567", true},
        {"5551234567", "4441234567", false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder());
        test::forgetSharedDatabases();
        make(ownStore(), "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Ann', 'Lee');"
                         "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (1, 1, '" +
                             c.stored + "', '4567');");
        EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber(c.lookedUp).has_value(), c.matches) << c.lookedUp << " / " << c.stored;
    }
}

TEST_F(AddressBookTest, TheFirstMatchingRowInRowOrderNamesTheNumber) {
    make(ownStore(), R"(
        INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Skipped', 'Row'), (2, 'Ada', 'Lovelace'), (3, 'Bob', 'Two');
        INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES
            (1, 1, '5551234567', NULL),
            (2, 2, '+44 20 7946 4567', '4567'),
            (3, 3, '5551234567', '4567');
    )");
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"+15551234567", "Bob Two"},
        {"1234567", "Bob Two"},
        {"4567", "Ada Lovelace"},
        {"555-1234-567", std::nullopt},
    };
    for (const auto& [number, name] : cases) EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber(number), name) << number;
}

TEST_F(AddressBookTest, StoresAreAskedInOrderAndNamesComposedFromTheRecord) {
    make(ownStore(), R"(
        INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Ann', 'Lee'), (2, 'Cher', NULL), (3, NULL, 'Prince'),
                                                                  (4, NULL, NULL);
        INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (1, 1, '5550000001', '0001'),
            (2, 2, '5550000002', '0002'), (3, 3, '5550000003', '0003'), (4, 4, '5550000004', '0004'), (5, NULL, '5550000005', '0005'),
            (6, 1, NULL, '0006'), (7, 3, '5550000005', '0005');
        INSERT INTO ZABCDEMAILADDRESS (Z_PK, ZOWNER, ZADDRESS, ZADDRESSNORMALIZED) VALUES (1, 1, 'Ann@Example.com', 'ann@example.com');
    )");
    make(sourceStore("A1B2"), R"(
        INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (7, 'Ann', 'Other-Store'), (8, 'Nameless', 'Fallback'),
                                                                  (9, 'Only', 'In-Source');
        INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (1, 7, '5550000001', '0001'),
            (2, 8, '5550000004', '0004'), (3, 8, '5550000005', '0005'), (4, 9, '5550000009', '0009'), (5, 9, '5550000006', '0006');
        INSERT INTO ZABCDEMAILADDRESS (Z_PK, ZOWNER, ZADDRESS, ZADDRESSNORMALIZED) VALUES (1, 9, 'only@example.com', 'only@example.com');
    )");
    // Entries that are no store are passed over.
    std::ofstream(folder() / "Sources" / "stray-file") << "x";
    std::filesystem::create_directories(folder() / "Sources" / "empty-source");

    const std::vector<std::pair<std::string, std::optional<std::string>>> phones = {
        {"+15550000001", "Ann Lee"},             // both stores: the folder's own first
        {"(555) 000-0002", std::nullopt},        // the looked-up ")" stays inside
        {"555-000-0002", std::nullopt},
        {"15550000002", "Cher "},                // first name alone keeps its space
        {"5550000003", "Prince"},                // last name alone
        {"5550000004", "Nameless Fallback"},     // no name in the first store: the next is asked
        {"5550000005", "Nameless Fallback"},     // first matching row has no owner: that store gives up
        {"5550000006", "Only In-Source"},        // a row without a full number is skipped
        {"5550000009", "Only In-Source"},
        {"5550000010", std::nullopt},
    };
    for (const auto& [number, name] : phones) EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber(number), name) << number;

    EXPECT_EQ(AddressBookDB::getFullNameForEmailAddress("ann@example.com"), "Ann Lee");
    EXPECT_EQ(AddressBookDB::getFullNameForEmailAddress("Ann@Example.com"), std::nullopt);
    EXPECT_EQ(AddressBookDB::getFullNameForEmailAddress("only@example.com"), "Only In-Source");
    EXPECT_EQ(AddressBookDB::shared()->addressBooks.size(), 2u);
    EXPECT_EQ(velmora::Log::recentMessages().size(), 0u);
}

TEST_F(AddressBookTest, FoundNamesAreKeptWhileUnknownNumbersAreSearchedForEachTime) {
    make(ownStore(), "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Ann', 'Lee');"
                     "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (1, 1, '5550000001', '0001');");
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000001"), "Ann Lee");
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000002"), std::nullopt);

    // The person renamed and a second number added, both after the first look-ups:
    // the new number is found once the change is noticed, the found name stays.
    // The write keeps the store's size and, as within one tick of a coarse
    // file clock, its time: neither tells the change.
    const auto time = std::filesystem::last_write_time(ownStore());
    const auto size = std::filesystem::file_size(ownStore());
    runSQL(ownStore(), "UPDATE ZABCDRECORD SET ZFIRSTNAME = 'Anne' WHERE Z_PK = 1;"
                       "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (2, 1, '5550000002', '0002');");
    ASSERT_EQ(std::filesystem::file_size(ownStore()), size);
    std::filesystem::last_write_time(ownStore(), time);
    EXPECT_TRUE(velmora::test::drainMainQueue([] { return AddressBookDB::getFullNameForPhoneNumber("5550000002").has_value(); }, 20s));
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000002"), "Anne Lee");
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000001"), "Ann Lee");
}

TEST_F(AddressBookTest, NumbersAddedInAWriteAheadLogAreFound) {
    make(ownStore(), "PRAGMA journal_mode = WAL;"
                     "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Ann', 'Lee'), (2, 'Bo', 'Ek');"
                     "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (1, 1, '5550000001', '0001');");
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000001"), "Ann Lee");
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000002"), std::nullopt);
    // Kept open, so the new row stays in the log and the store itself is unchanged.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(ownStore().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_autocheckpoint = 0;"
                                   "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (2, 2, '5550000002', '0002');",
                           nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(velmora::test::drainMainQueue([] { return AddressBookDB::getFullNameForPhoneNumber("5550000002") == "Bo Ek"; }, 20s));
    sqlite3_close(writer);
}

TEST_F(AddressBookTest, ANumberReadBeforeIsStillFoundOnceTheOwnerLetsGoOfAStoreItLockedDuringAReread) {
    make(ownStore(), "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Ann', 'Lee'), (2, 'Bo', 'Ek');"
                     "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (1, 1, '5550000001', '0001'),"
                     "    (2, 2, '5550000002', '0002');");
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000001"), "Ann Lee");

    // The owner adds a number, one long enough to grow the store so that the
    // change shows whatever the clock's granularity, and then holds it locked.
    runSQL(ownStore(), "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS, ZLABEL) VALUES (3, 1, '5550000003',"
                       " '0003', '" + std::string(3 * 4096, 'x') + "');");
    const std::string failure = "exception: database is locked (code 5)";
    {
        velmora::test::WriteLock lock(ownStore());
        EXPECT_TRUE(velmora::test::drainMainQueue([&] {
            AddressBookDB::getFullNameForPhoneNumber("5550000009");
            return timesLogged(failure) > 0;
        }, 20s));
    }
    // Before the next check: a number read before the failed reread, never looked up yet.
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000002"), "Bo Ek");
    // The rows are read again at the next check.
    EXPECT_TRUE(velmora::test::drainMainQueue([] { return AddressBookDB::getFullNameForPhoneNumber("5550000003").has_value(); }, 20s));
    EXPECT_EQ(timesLogged(failure), 1);
}

TEST_F(AddressBookTest, WithoutTheFolderOneErrorAndNoNameForTheRestOfTheRun) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000001"), std::nullopt);
        EXPECT_EQ(AddressBookDB::getFullNameForEmailAddress("ann@example.com"), std::nullopt);
    }
    make(ownStore(), "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Ann', 'Lee');"
                     "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (1, 1, '5550000001', '0001');");
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000001"), std::nullopt);
    const auto recent = velmora::Log::recentMessages();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_TRUE(recent[0].starts_with("<failConnectAddressBookDB:23.1.0> fileDoesNotExist(url: "));

    test::forgetSharedDatabases();
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000001"), "Ann Lee");
}

TEST_F(AddressBookTest, WhenNoStoreOpensTheAddressBookHasNoneAndAnswersNothingSilently) {
    std::filesystem::create_directories(folder() / "Sources" / "S1");
    std::ofstream(ownStore()) << std::string(4096, 'x');
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000001"), std::nullopt);
    ASSERT_NE(AddressBookDB::shared(), nullptr);
    EXPECT_TRUE(AddressBookDB::shared()->addressBooks.empty());

    // A source's store made later is not seen in this run.
    make(sourceStore("S1"), "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Bo', NULL);"
                            "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (1, 1, '5550000001', '0001');");
    EXPECT_EQ(AddressBookDB::getFullNameForPhoneNumber("5550000001"), std::nullopt);
    EXPECT_EQ(velmora::Log::recentMessages().size(), 0u);
}

TEST_F(AddressBookTest, LookupsFromSeveralThreadsAgree) {
    std::string rows = "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES ";
    std::string phones = "INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES ";
    for (int i = 1; i <= 50; ++i) {
        rows += (i > 1 ? ", " : "") + std::string("(") + std::to_string(i) + ", 'P" + std::to_string(i) + "', 'Q')";
        phones += (i > 1 ? ", " : "") + std::string("(") + std::to_string(i) + ", " + std::to_string(i) + ", '555100" +
                  std::to_string(1000 + i) + "', '" + std::to_string(1000 + i) + "')";
    }
    make(ownStore(), rows + ";" + phones + ";");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 1; i <= 50; ++i) {
                    const int n = (i + t * 13) % 50 + 1;
                    if (AddressBookDB::getFullNameForPhoneNumber("555100" + std::to_string(1000 + n)) != "P" + std::to_string(n) + " Q") ++wrong;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
