#include <gtest/gtest.h>

#include <fstream>

#include "DatabaseTesting.h"
#include "Zudevoz/databases/AddressesTable.h"
#include "Zudevoz/databases/MailboxTable.h"
#include "Zudevoz/databases/PropertiesTable.h"
#include "Zudevoz/databases/SubjectTable.h"

using namespace zudevoz;
using zudevoz::test::DatabaseTest;
using velmora::test::databaseFixture;
using velmora::test::makeDatabase;

namespace {

// Two subjects, three senders (two share a display name), four messages.
constexpr const char* rows = R"(
    INSERT INTO subjects VALUES (1, 'Quarterly plan', 'quarterly plan'), (2, ' Quarterly plan', 'quarterly plan');
    INSERT INTO addresses VALUES (10, 'ann@example.com', 'Ann Lee'), (11, 'ann.lee@work.example', 'Ann Lee'),
                                 (12, 'bob@example.com', 'Bob');
    INSERT INTO mailboxes VALUES (5, 'imap://ann%40example.com@imap.example.com/INBOX');
)";

std::vector<std::int64_t> ids(const std::vector<db::Row>& rows, const db::Column<std::int64_t>& column) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(*r.get(column));
    return out;
}

class MailTest : public DatabaseTest {
protected:
    void make(int version, const std::string& more) {
        makeDatabase(MailDB::location(version), databaseFixture(version == 8 ? "mail-v8.sql" : "mail-v9.sql") + rows + more);
    }
};

} // namespace

TEST_F(MailTest, TheVersion8FolderIsTriedFirstThenVersion9) {
    struct Case {
        std::vector<int> folders;
        std::optional<std::int64_t> opened;
    };
    const std::vector<Case> cases = {{{9}, 9}, {{8}, 8}, {{8, 9}, 8}, {{10}, std::nullopt}, {{}, std::nullopt}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(home / "Library");
        test::forgetSharedDatabases();
        velmora::Logger::shared().resetForTesting();
        for (int v : c.folders) {
            if (v == 10) makeDatabase(home / "Library/Mail/V10/MailData/Envelope Index", databaseFixture("mail-v9.sql"));
            else make(v, "");
        }
        auto mail = MailDB::shared();
        ASSERT_EQ(mail != nullptr, c.opened.has_value());
        if (mail) {
            EXPECT_EQ(mail->messagesTable.dbVersion, *c.opened);
        } else {
            EXPECT_EQ(timesLogged("no mail database on this desktop"), 1);
        }
    }
}

TEST_F(MailTest, AFileThatIsNotADatabaseIsLoggedOnceAndStaysUnavailableForTheRun) {
    std::filesystem::create_directories(MailDB::location(8).parent_path());
    std::ofstream(MailDB::location(8)) << std::string(2048, 'x');
    for (int i = 0; i < 5; ++i) EXPECT_EQ(MailDB::shared(), nullptr);
    EXPECT_EQ(timesLogged("Could not connect to the Mail Envelope Index"), 1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SubjectsTable::shared().rows("Quarterly plan").empty());
    EXPECT_EQ(timesLogged("Failed to secure connection to mail DB"), 3);

    // Access granted, or the file repaired, while the program runs: only a
    // new run opens it.
    std::filesystem::remove(MailDB::location(8));
    make(8, "");
    EXPECT_EQ(MailDB::shared(), nullptr);
    EXPECT_TRUE(SubjectsTable::shared().rows("Quarterly plan").empty());
    EXPECT_EQ(timesLogged("Could not connect to the Mail Envelope Index"), 1);
    test::forgetSharedDatabases();
    ASSERT_NE(MailDB::shared(), nullptr);
    EXPECT_EQ(SubjectsTable::shared().rows("Quarterly plan").size(), 1u);
}

TEST_F(MailTest, WithoutAMailDatabaseEveryLookupAnswersEmpty) {
    EXPECT_TRUE(SubjectsTable::shared().rows("Quarterly plan").empty());
    EXPECT_TRUE(AddressesTable::shared().rows("Ann Lee").empty());
    EXPECT_FALSE(AddressesTable::shared().row(10));
    EXPECT_FALSE(PropertiesTable::shared().uuid());
    EXPECT_FALSE(MailboxTable::shared().row(5));
    EXPECT_EQ(timesLogged("Failed to secure connection to mail DB"), 5);
    EXPECT_EQ(timesLogged("no mail database on this desktop"), 1);
    EXPECT_FALSE(std::filesystem::exists(home / "Library"));
}

TEST_F(MailTest, SubjectsAndSendersAreFoundByExactText) {
    make(9, "");
    const auto& subjects = SubjectsTable::shared();
    const auto& addresses = AddressesTable::shared();
    EXPECT_EQ(ids(subjects.rows("Quarterly plan"), subjects.colRowId), std::vector<std::int64_t>{1});
    EXPECT_EQ(ids(subjects.rows(" Quarterly plan"), subjects.colRowId), std::vector<std::int64_t>{2});
    EXPECT_TRUE(subjects.rows("quarterly plan").empty());
    EXPECT_TRUE(subjects.rows("Quarterly plan ").empty());
    // Only "ROWID" is selected.
    EXPECT_EQ(subjects.rows("Quarterly plan").front().values().size(), 1u);

    EXPECT_EQ(ids(addresses.rows("Ann Lee"), addresses.colRowId), (std::vector<std::int64_t>{10, 11}));
    EXPECT_EQ(ids(addresses.rows("bob@example.com"), addresses.colRowId), std::vector<std::int64_t>{12});
    EXPECT_TRUE(addresses.rows("BOB@example.com").empty());
    auto bob = addresses.row(12);
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->get(addresses.colComment), "Bob");
    EXPECT_EQ(bob->get(addresses.colAddress), "bob@example.com");
    EXPECT_FALSE(addresses.row(99));
    EXPECT_EQ(velmora::Log::recentMessages().size(), 0u);
}

TEST_F(MailTest, MessagesOfOneSenderAndSubjectInEachVersion) {
    struct Case {
        int version;
        std::string messages;
        std::vector<std::optional<std::string>> snippets;
    };
    const std::vector<Case> cases = {
        {8,
         R"(INSERT INTO messages VALUES (100, 0, 10, 1, NULL, 'Numbers attached', 700000000, NULL, 5, 42),
                                        (101, 0, 10, 1, NULL, NULL, 700000100, 700000200, 5, 42),
                                        (102, 0, 11, 1, NULL, 'Other sender', 700000300, NULL, 5, 43),
                                        (103, 0, 10, 2, NULL, 'Other subject', 700000400, NULL, 5, 44);)",
         {"Numbers attached", std::nullopt}},
        {9,
         R"(INSERT INTO summaries VALUES (7, 'Numbers attached'), (100, 'A summary whose ROWID is a message''s');
            INSERT INTO messages VALUES (100, 0, 10, 1, 7, 700000000, NULL, 5, 42),
                                        (101, 0, 10, 1, NULL, 700000100, 700000200, 5, 42),
                                        (102, 0, 11, 1, NULL, 700000300, NULL, 5, 43),
                                        (103, 0, 10, 2, NULL, 700000400, NULL, 5, 44);)",
         {"Numbers attached", std::nullopt}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(home / "Library");
        test::forgetSharedDatabases();
        make(c.version, c.messages);
        auto mail = MailDB::shared();
        ASSERT_TRUE(mail);
        const auto& table = mail->messagesTable;
        auto found = table.rows(10, 1);
        ASSERT_EQ(ids(found, table.colRowId), (std::vector<std::int64_t>{100, 101})) << c.version;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].get(table.colSnippet).value(), c.snippets[i]) << c.version;
            EXPECT_EQ(found[i].get(table.colSender), 10);
            EXPECT_EQ(found[i].get(table.colMailbox), 5);
            EXPECT_EQ(found[i].get(table.colConversationId), 42);
        }
        EXPECT_EQ(found[0].get(table.colDateReceived), 700000000);
        EXPECT_EQ(found[0].get(table.colDateLastViewed).value(), std::nullopt);
        EXPECT_EQ(found[1].get(table.colDateLastViewed).value(), 700000200);
        EXPECT_TRUE(table.rows(12, 1).empty());
    }
}

TEST_F(MailTest, RecipientsUseEachVersionsColumnNames) {
    struct Case {
        int version;
        std::string recipients;
    };
    const std::vector<Case> cases = {
        {8, "INSERT INTO recipients VALUES (1, 100, 11, 0, 0), (2, 100, 12, 1, 1), (3, 101, 10, 0, 0);"},
        {9, "INSERT INTO recipients VALUES (1, 100, 11, 0, 0), (2, 100, 12, 1, 1), (3, 101, 10, 0, 0);"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(home / "Library");
        test::forgetSharedDatabases();
        make(c.version, c.recipients);
        auto mail = MailDB::shared();
        ASSERT_TRUE(mail);
        const auto& table = mail->recipientsTable;
        auto found = table.rows(100);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].columnNames().names(),
                  (std::vector<std::string>{c.version == 8 ? R"("address_id")" : R"("address")", R"("type")"}));
        EXPECT_EQ(found[0].get(table.colAddressId), 11);
        EXPECT_EQ(found[0].get(table.colType), 0);
        EXPECT_EQ(found[1].get(table.colAddressId), 12);
        EXPECT_EQ(found[1].get(table.colType), 1);
        EXPECT_TRUE(table.rows(999).empty());
    }
}

TEST_F(MailTest, StoreUUIDAndMailboxURL) {
    struct Case {
        std::string properties;
        std::optional<std::string> uuid;
    };
    const std::vector<Case> cases = {
        {"INSERT INTO properties VALUES (1, 'UUID', 'C1A6D1B0-55D4-4C51-8A7F-2E0B5A3B9F10');", "C1A6D1B0-55D4-4C51-8A7F-2E0B5A3B9F10"},
        {"INSERT INTO properties VALUES (1, 'OtherKey', 'x');", std::nullopt},
        {"INSERT INTO properties VALUES (1, 'UUID', NULL);", std::nullopt},
        {"INSERT INTO properties VALUES (1, 'UUID', x'00ff');", std::nullopt},
        {"INSERT INTO properties VALUES (1, 'uuid', 'lower-case key');", std::nullopt},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(home / "Library");
        test::forgetSharedDatabases();
        velmora::Logger::shared().resetForTesting();
        make(8, c.properties);
        EXPECT_EQ(PropertiesTable::shared().uuid(), c.uuid) << c.properties;
        EXPECT_EQ(velmora::Log::recentMessages().size(), 0u);
    }
    auto mailbox = MailboxTable::shared().row(5);
    ASSERT_TRUE(mailbox);
    EXPECT_EQ(mailbox->get(MailboxTable::shared().colURL), "imap://ann%40example.com@imap.example.com/INBOX");
    EXPECT_FALSE(MailboxTable::shared().row(6));
}

TEST_F(MailTest, ASchemaNeitherVersionFitsFailsEachQueryWithALogLine) {
    // A version 9 folder whose database lacks the summaries table.
    makeDatabase(MailDB::location(9), "CREATE TABLE messages (ROWID INTEGER PRIMARY KEY, sender INTEGER, subject INTEGER, summary INTEGER);"
                                      "CREATE TABLE subjects (ROWID INTEGER PRIMARY KEY, subject TEXT);");
    auto mail = MailDB::shared();
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->messagesTable.rows(1, 1).empty());
    EXPECT_EQ(timesLogged("exception: no such table: summaries (code 1)"), 1);
    EXPECT_TRUE(mail->recipientsTable.rows(1).empty());
    EXPECT_EQ(timesLogged("exception: no such table: recipients (code 1)"), 1);
    EXPECT_TRUE(SubjectsTable::shared().rows("x").empty());
    EXPECT_EQ(velmora::Log::recentMessages().size(), 2u);
}
