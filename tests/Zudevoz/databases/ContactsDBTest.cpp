#include <gtest/gtest.h>

#include <fstream>

#include "DatabaseTesting.h"
#include "Zudevoz/databases/ContactTables.h"

using namespace zudevoz;
using zudevoz::test::DatabaseTest;
using velmora::test::databaseFixture;
using velmora::test::makeDatabase;

namespace {

class ContactsTest : public DatabaseTest {
protected:
    std::filesystem::path sources() const { return home / "Library/Application Support/AddressBook/Sources"; }
    void make(const std::string& source, const std::string& rows) {
        makeDatabase(sources() / source / AddressBookDB::storeFileName, databaseFixture("addressbook.sql") + rows);
    }
};

constexpr const char* people = R"(
    INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME, ZUNIQUEID) VALUES
        (1, 'Ann', 'Lee', 'uuid-ann-1'), (2, 'Ann', 'Lee', 'uuid-ann-2'), (3, 'Cher', NULL, 'uuid-cher'),
        (4, NULL, 'Prince', 'uuid-prince'), (5, 'José', 'Núñez', 'uuid-jose'), (6, 'Nul', 'Id', NULL),
        (7, 'Gap', 'Number', 'uuid-gap');
    INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER) VALUES (1, 1, '+1 555 000 0001'), (2, 2, '+1 555 000 0002'),
        (3, 1, '(555) 000-0003'), (4, 3, '555 000 0004'), (5, 4, '555 000 0005'), (6, 5, '555 000 0006'),
        (7, 7, '555 000 0007'), (8, 7, NULL), (9, 7, '555 000 0009');
)";

} // namespace

TEST_F(ContactsTest, NumbersAndIdOfTheRecordsWithAName) {
    make("B-second", "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME, ZUNIQUEID) VALUES (1, 'Only', 'Elsewhere', 'uuid-x');");
    make("A-first", people);
    std::ofstream(sources() / ".hidden") << "x";
    EXPECT_EQ(ContactsDB::getContactsDirectory(), sources() / "A-first");

    struct Case {
        std::string name;
        std::vector<std::string> numbers;
        std::string uuid;
    };
    const std::vector<Case> cases = {
        {"Ann Lee", {"+1 555 000 0001", "+1 555 000 0002", "(555) 000-0003"}, "uuid-ann-1"},
        {"Cher", {"555 000 0004"}, "uuid-cher"},
        {"Cher ", {}, ""},
        {"Prince", {}, ""},
        {"ann lee", {}, ""},
        {"José Núñez", {"555 000 0006"}, "uuid-jose"},
        {"Jose\xCC\x81 Nu\xCC\x81n\xCC\x83" "ez", {"555 000 0006"}, "uuid-jose"},
        {"Only Elsewhere", {}, ""},
        {"Nobody", {}, ""},
    };
    for (const auto& c : cases) {
        auto numbers = PhoneTable::getPhoneNumbers(c.name);
        std::sort(numbers.begin(), numbers.end());
        auto expected = c.numbers;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(numbers, expected) << c.name;
        EXPECT_EQ(NameTable::getUUID(c.name), c.uuid) << c.name;
    }
    EXPECT_EQ(velmora::Log::recentMessages().size(), 0u);
}

TEST_F(ContactsTest, AnUnreadableValueEndsTheQueryWithALogLine) {
    make("A", people);
    // The record's second number is NULL: the numbers before it are answered.
    EXPECT_EQ(PhoneTable::getPhoneNumbers("Gap Number"), std::vector<std::string>{"555 000 0007"});
    EXPECT_EQ(timesLogged("Could not get phone numbers"), 1);
    EXPECT_EQ(NameTable::getUUID("Nul Id"), "");
    EXPECT_EQ(timesLogged("Could not read the unique id of a contact record"), 1);
}

TEST_F(ContactsTest, WithoutASourceEverythingIsEmptyAndASourceAddedLaterWaitsForTheNextRun) {
    EXPECT_EQ(ContactsDB::getContactsDirectory(), std::nullopt);
    EXPECT_TRUE(PhoneTable::getPhoneNumbers("Ann Lee").empty());
    EXPECT_EQ(NameTable::getUUID("Ann Lee"), "");
    EXPECT_EQ(velmora::Log::recentMessages().size(), 0u);

    make("A", people);
    EXPECT_EQ(NameTable::getUUID("Ann Lee"), "");
    test::forgetSharedDatabases();
    EXPECT_EQ(NameTable::getUUID("Ann Lee"), "uuid-ann-1");
}

TEST_F(ContactsTest, AStoreThatDoesNotOpenIsLoggedOnceAndStaysClosed) {
    std::filesystem::create_directories(sources() / "A");
    std::ofstream(sources() / "A" / AddressBookDB::storeFileName) << std::string(4096, 'x');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(NameTable::getUUID("Ann Lee"), "");
    make("A", people);
    EXPECT_EQ(NameTable::getUUID("Ann Lee"), "");
    EXPECT_EQ(timesLogged("Could not connect to the AddressBook Index"), 1);
}

TEST_F(ContactsTest, AStoreWithoutTheTablesLogsEachQuery) {
    makeDatabase(sources() / "A" / AddressBookDB::storeFileName, "CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY);");
    EXPECT_TRUE(PhoneTable::getPhoneNumbers("Ann Lee").empty());
    EXPECT_EQ(timesLogged("Could not get phone numbers"), 1);
    EXPECT_EQ(NameTable::getUUID("Ann Lee"), "");
    EXPECT_EQ(timesLogged("Could not read contact records: no such column: ZUNIQUEID (code 1)"), 1);
}
