#include <gtest/gtest.h>

#include <set>

#include "DatabaseTesting.h"
#include "Zudevoz/databases/ChatTable.h"
#include "Zudevoz/databases/HandleTable.h"

using namespace zudevoz;
using zudevoz::test::DatabaseTest;
using velmora::test::databaseFixture;
using velmora::test::makeDatabase;

namespace {

// Handles: Ann by phone (1) and e-mail (2), Bob (3), Cy (4), Dee (5).
// Chats: 10 Ann+Bob+Cy "Trip", 11 Ann+Bob+Cy+Dee, 12 Bob alone, 13 Ann(mail)+Bob+Cy, 14 no name.
constexpr const char* chats = R"(
    INSERT INTO handle (ROWID, id, service) VALUES (1, '+15551230001', 'iMessage'), (2, 'ann@example.com', 'iMessage'),
        (3, '+15551230003', 'iMessage'), (4, '+15551230004', 'SMS'), (5, '+15551230005', 'iMessage'),
        (6, '+15551230003', 'SMS');
    INSERT INTO chat (ROWID, guid, chat_identifier, display_name) VALUES
        (10, 'g10', 'chat100', 'Trip'), (11, 'g11', 'chat101', 'Trip'), (12, 'g12', '+15551230003', ''),
        (13, 'g13', 'chat103', NULL), (14, 'g14', 'chat104', NULL);
    INSERT INTO chat_handle_join VALUES (10, 1), (10, 3), (10, 4), (11, 1), (11, 3), (11, 4), (11, 5), (12, 3),
        (13, 2), (13, 3), (13, 4), (NULL, 5);
)";

class MessagesTest : public DatabaseTest {
protected:
    void make(const std::string& more = "") { makeDatabase(MessagesDB::location(), databaseFixture("chat.sql") + chats + more); }

    std::vector<std::int64_t> chatIds(const std::optional<std::vector<db::Row>>& rows) {
        std::vector<std::int64_t> out;
        for (const auto& r : *rows) out.push_back(*r.get(ChatTable::shared().colId));
        return out;
    }
};

} // namespace

TEST_F(MessagesTest, WithoutTheFileTheConnectionStaysEmptyAndNothingIsCreated) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(MessagesDB::shared().connection(), nullptr);
    EXPECT_EQ(timesLogged("Could not connect to the Messages Chat DB"), 1);
    EXPECT_FALSE(std::filesystem::exists(MessagesDB::location()));
    EXPECT_FALSE(std::filesystem::exists(MessagesDB::location().parent_path()));

    // Full disk access granted later: this run keeps no connection, the next opens it.
    make();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(MessagesDB::shared().connection(), nullptr);
    EXPECT_EQ(timesLogged("Could not connect to the Messages Chat DB"), 1);
    test::forgetSharedDatabases();
    ASSERT_NE(MessagesDB::shared().connection(), nullptr);
    EXPECT_EQ(MessagesDB::shared().connection()->path(), home / "Library/Messages/chat.db");
}

TEST_F(MessagesTest, EveryLookupAnswersNoneWithoutAConnection) {
    const auto& chat = ChatTable::shared();
    const auto& handle = HandleTable::shared();
    EXPECT_EQ(chat.rowForDisplayName("Trip"), std::nullopt);
    EXPECT_EQ(chat.rowForChatIdentifier("chat100"), std::nullopt);
    EXPECT_EQ(chat.chatIdFor({{"ann", {1}}}), std::nullopt);
    EXPECT_EQ(timesLogged("<appleMessagesFailedToConnectToDB> Failed to secure connection to messages DB"), 3);
    EXPECT_EQ(handle.rows("+15551230001"), std::nullopt);
    EXPECT_EQ(handle.getPersonIdentifierFor(1), std::nullopt);
    EXPECT_EQ(timesLogged("Failed to secure connection to messages DB"), 2);
}

TEST_F(MessagesTest, ChatsByDisplayNameAndIdentifier) {
    make();
    const auto& chat = ChatTable::shared();
    EXPECT_EQ(chatIds(chat.rowForDisplayName("Trip")), (std::vector<std::int64_t>{10, 11}));
    EXPECT_EQ(chatIds(chat.rowForDisplayName("")), std::vector<std::int64_t>{12});
    EXPECT_EQ(chatIds(chat.rowForDisplayName("trip")), std::vector<std::int64_t>{});
    EXPECT_EQ(chatIds(chat.rowForChatIdentifier("+15551230003")), std::vector<std::int64_t>{12});
    EXPECT_EQ(chatIds(chat.rowForChatIdentifier("nothing")), std::vector<std::int64_t>{});
    auto trip = chat.rowForDisplayName("Trip");
    EXPECT_EQ(trip->front().get(chat.colChatIdentifier).value(), "chat100");
    EXPECT_EQ(velmora::Log::recentMessages().size(), 0u);
}

TEST_F(MessagesTest, ChatsWhoseParticipantsAreExactlyThePeople) {
    make();
    struct Case {
        std::string name;
        ChatTable::People people;
        std::vector<std::int64_t> chats;
    };
    const std::vector<Case> cases = {
        {"three people, Ann by either handle", {{"ann", {1, 2}}, {"bob", {3, 6}}, {"cy", {4}}}, {10, 13}},
        {"Ann by phone only", {{"ann", {1}}, {"bob", {3}}, {"cy", {4}}}, {10}},
        {"a fourth person", {{"ann", {1}}, {"bob", {3}}, {"cy", {4}}, {"dee", {5}}}, {11}},
        {"one person", {{"bob", {3}}}, {12}},
        {"two of three", {{"ann", {1}}, {"bob", {3}}}, {}},
        {"a person without handles", {{"ann", {1}}, {"bob", {3}}, {"nobody", {}}}, {}},
        {"no people", {}, {}},
        {"one person named twice", {{"bob", {3}}, {"robert", {3}}}, {}},
        {"people in another order", {{"a-cy", {4}}, {"b-ann", {1}}, {"c-bob", {3}}}, {10}},
        // Ann's handle also belongs to "x": taking it for "x" first would
        // leave Ann without one, yet Cy's handle fits "x".
        {"a handle shared by two people", {{"a-x", {1, 4}}, {"b-ann", {1}}, {"c-bob", {3}}}, {10}},
    };
    for (const auto& c : cases) {
        auto found = ChatTable::shared().chatIdFor(c.people);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(*found, c.chats) << c.name;
    }
    EXPECT_EQ(velmora::Log::recentMessages().size(), 0u);
}

TEST_F(MessagesTest, HandlesByAddressAndTheAddressOfAHandle) {
    make();
    const auto& handle = HandleTable::shared();
    auto bob = handle.rows("+15551230003");
    ASSERT_TRUE(bob);
    std::vector<std::int64_t> ids;
    std::set<std::string> services;
    for (const auto& r : *bob) {
        ids.push_back(*r.get(handle.colId));
        services.insert(*r.get(handle.colService));
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 6}));
    EXPECT_EQ(services, (std::set<std::string>{"SMS", "iMessage"}));
    EXPECT_EQ(handle.rows("15551230003")->size(), 0u);
    EXPECT_EQ(handle.getPersonIdentifierFor(2), "ann@example.com");
    EXPECT_EQ(handle.getPersonIdentifierFor(99), std::nullopt);
}

TEST_F(MessagesTest, AnotherSchemaFailsTheQueryWithTheOperationsKey) {
    makeDatabase(MessagesDB::location(), "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT);"
                                         "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, address TEXT);");
    const auto& chat = ChatTable::shared();
    EXPECT_EQ(chat.rowForDisplayName("Trip"), std::nullopt);
    EXPECT_EQ(timesLogged("<appleMessagesFailedToGetRowFromDBWithDisplayName> exception: no such column: display_name (code 1)"), 1);
    EXPECT_EQ(chat.rowForChatIdentifier("x"), std::nullopt);
    EXPECT_EQ(timesLogged("<appleMessagesFailedToGetRowFromDBWithChatId> exception: no such column: chat_identifier (code 1)"), 1);
    EXPECT_EQ(chat.chatIdFor({{"a", {1}}}), std::nullopt);
    EXPECT_EQ(timesLogged("exception: no such table: chat_handle_join (code 1)"), 1);
    EXPECT_EQ(HandleTable::shared().getPersonIdentifierFor(1), std::nullopt);
    EXPECT_EQ(timesLogged("exception: no such column: id (code 1)"), 1);
}
