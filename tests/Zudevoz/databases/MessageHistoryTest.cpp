#include <gtest/gtest.h>

#include "DatabaseTesting.h"
#include "VelmoraKit/accounts/Profile.h"
#include "Zudevoz/databases/AppleMessagesTable.h"
#include "support/AccountsEnvironment.h"
#include "support/TypedStreamArchive.h"

using namespace zudevoz;
using zudevoz::test::DatabaseTest;
using velmora::JSON;
using velmora::test::databaseFixture;
using velmora::test::makeDatabase;
using velmora::test::TypedStreamArchive;

namespace {

std::string hex(const TypedStreamArchive::Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "X'";
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out + "'";
}

class MessageHistoryTest : public DatabaseTest {
protected:
    MessageHistoryTest() {
        const auto formatted = hex(TypedStreamArchive::attributedString("Formatted 👋"));
        const auto broken = hex(TypedStreamArchive::Bytes{0x04, 0x0B, 's', 't'});
        makeDatabase(MessagesDB::location(), databaseFixture("chat.sql") + R"(
            INSERT INTO handle (ROWID, id, service) VALUES (1, '+15551230001', 'iMessage'), (2, 'bob@example.com', 'iMessage'),
                                                           (3, '+15559990000', 'SMS');
            INSERT INTO chat (ROWID, guid, chat_identifier) VALUES (1, 'c1', '+15551230001'), (2, 'c2', 'bob@example.com'),
                                                                   (3, 'c3', '+15559990000');
            INSERT INTO message (ROWID, guid, text, handle_id, date, date_read, is_from_me, attributedBody, destination_caller_id) VALUES
                (1, 'm1', 'Hi', 1, 100, 150, 0, NULL, 'me@example.com'),
                (2, 'm2', NULL, 1, 200, 210, 0, )" + formatted + R"(, 'me@example.com'),
                (3, 'm3', '', 1, 300, 310, 0, NULL, 'me@example.com'),
                (4, 'm4', 'Reply', 0, 400, 0, 1, NULL, 'me@example.com'),
                (5, 'm5', 'Sent elsewhere', -1, 500, 0, 0, NULL, '+15550001111'),
                (6, 'm6', 'Ghost', 99, 600, 0, 0, NULL, NULL),
                (7, 'm7', 'Unread', 1, 700, NULL, 0, NULL, NULL),
                (8, 'm8', 'From Bob', 2, 250, 0, 0, NULL, NULL),
                (9, 'm9', 'Same time', 2, 100, 0, 0, NULL, NULL),
                (10, 'm10', 'Old', 2, 50, 0, 0, NULL, NULL),
                (11, 'm11', 'Who?', 3, 900, 0, 0, NULL, NULL),
                (12, 'm12', NULL, 3, 950, 0, 0, )" + broken + R"(, NULL),
                (13, 'm13', 'Mine, nowhere sent', 0, 960, 0, 1, NULL, NULL);
            INSERT INTO chat_message_join VALUES (1, 1, 100), (1, 2, 200), (1, 3, 300), (1, 4, 400), (1, 5, 500), (1, 6, 600),
                (1, 7, 700), (2, 8, 250), (2, 9, 100), (2, 10, 50), (3, 11, 900), (3, 12, 950), (3, 13, 960);
        )");
        makeDatabase(home / "Library/Application Support/AddressBook" / AddressBookDB::storeFileName, databaseFixture("addressbook.sql") + R"(
            INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Ann', 'Lee'), (2, 'Bob', 'Stone'), (3, 'Me', 'Myself');
            INSERT INTO ZABCDPHONENUMBER (Z_PK, ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (1, 1, '5551230001', '0001');
            INSERT INTO ZABCDEMAILADDRESS (Z_PK, ZOWNER, ZADDRESSNORMALIZED) VALUES (1, 2, 'bob@example.com'), (2, 3, 'me@example.com');
        )");
    }

    static std::vector<std::string> guids(const std::optional<std::vector<Message>>& messages) {
        std::vector<std::string> out;
        for (const auto& m : *messages) out.push_back(m.guid);
        return out;
    }
    static const Message& byGuid(const std::vector<Message>& messages, const std::string& guid) {
        return *std::find_if(messages.begin(), messages.end(), [&](const Message& m) { return m.guid == guid; });
    }
};

} // namespace

TEST_F(MessageHistoryTest, NewestOfEachChatOldestFirstAcrossChats) {
    const auto& table = AppleMessagesTable::shared();
    struct Case {
        std::int64_t amount;
        std::vector<std::int64_t> chats;
        std::vector<std::string> guids;
    };
    const std::vector<Case> cases = {
        {10, {1, 2}, {"m10", "m1", "m9", "m2", "m8", "m4", "m5"}},
        {10, {2, 1}, {"m10", "m9", "m1", "m2", "m8", "m4", "m5"}},
        {2, {2}, {"m9", "m8"}},
        {4, {1}, {"m4", "m5"}},
        {1, {2, 2}, {"m8", "m8"}},
        {0, {1, 2}, {}},
        {-1, {1, 2}, {}},
        {10, {}, {}},
        {10, {42}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(guids(table.getMostRecentMessages(c.amount, c.chats)), c.guids) << c.amount;
}

TEST_F(MessageHistoryTest, TextSenderAndDatesOfEachMessage) {
    auto messages = AppleMessagesTable::shared().getMostRecentMessages(10, {1, 2, 3});
    ASSERT_TRUE(messages);
    struct Case {
        std::string guid;
        std::string text;
        std::string from;
    };
    const std::vector<Case> cases = {
        {"m1", "Hi", R"({"id":"+15551230001","id_type":"phone","is_me":false,"name":"Ann Lee"})"},
        {"m2", "Formatted 👋", R"({"id":"+15551230001","id_type":"phone","is_me":false,"name":"Ann Lee"})"},
        {"m8", "From Bob", R"({"id":"bob@example.com","id_type":"email","is_me":false,"name":"Bob Stone"})"},
        // Without a signed-in profile the user's own address is looked up like anyone's.
        {"m4", "Reply", R"({"id":"me@example.com","id_type":"email","is_me":true,"name":"Me Myself"})"},
        {"m5", "Sent elsewhere", R"({"id":"+15550001111","id_type":"phone","is_me":false})"},
        {"m11", "Who?", R"({"id":"+15559990000","id_type":"phone","is_me":false})"},
    };
    for (const auto& c : cases) {
        const auto& m = byGuid(*messages, c.guid);
        EXPECT_EQ(m.text, c.text) << c.guid;
        EXPECT_EQ(m.from.rawString({.sortedKeys = true}), c.from) << c.guid;
    }
    EXPECT_EQ(byGuid(*messages, "m1").dateSent, 100);
    EXPECT_EQ(byGuid(*messages, "m1").dateRead, 150);
    // Left out: no text (m3), an unknown handle (m6), no read date (m7), a
    // body that does not decode (m12), the user's message with no address (m13).
    EXPECT_EQ(messages->size(), 8u);
    EXPECT_EQ(velmora::Log::recentMessages(), std::vector<std::string>{});
}

TEST_F(MessageHistoryTest, TheUsersOwnMessagesCarryTheProfilesName) {
    velmora::test::AccountsEnvironment env;
    auto subject = velmora::Profile::current().load();
    for (const auto& [last, name] : std::vector<std::pair<std::optional<std::string>, std::string>>{{"Lovelace", "Ada Lovelace"},
                                                                                                    {std::nullopt, "Ada"}}) {
        subject->send(velmora::test::offMain([&] {
            return std::make_shared<velmora::Profile>("u1", "Ada", last, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
        }));
        auto messages = AppleMessagesTable::shared().getMostRecentMessages(10, {1});
        ASSERT_TRUE(messages);
        const auto& mine = byGuid(*messages, "m4");
        EXPECT_EQ(mine.from.rawString({.sortedKeys = true}),
                  R"({"id":"me@example.com","id_type":"email","is_me":true,"name":")" + name + R"("})");
    }
    subject->send(nullptr);
}

TEST_F(MessageHistoryTest, WithoutTheDatabaseNoneAndAnotherSchemaNeverStopsTheProcess) {
    std::filesystem::remove(MessagesDB::location());
    EXPECT_EQ(AppleMessagesTable::shared().getMostRecentMessages(10, {1}), std::nullopt);
    EXPECT_EQ(timesLogged("<appleMessagesFailedToConnectToDB> Failed to secure connection to messages DB"), 1);

    // A version of the database whose messages lack the read date and the
    // join its message date.
    makeDatabase(MessagesDB::location(), R"(
        CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);
        CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, handle_id INTEGER, date INTEGER, is_from_me INTEGER);
        CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER, message_date INTEGER);
        INSERT INTO handle VALUES (1, '+15551230001');
        INSERT INTO message VALUES (1, 'm1', 'Hi', 1, 100, 0), (2, 'm2', 'There', 1, 200, 0);
        INSERT INTO chat_message_join VALUES (1, 1, 100), (1, 2, 200);
    )");
    EXPECT_EQ(AppleMessagesTable::shared().getMostRecentMessages(10, {1}), std::nullopt);
    test::forgetSharedDatabases();
    auto messages = AppleMessagesTable::shared().getMostRecentMessages(10, {1});
    ASSERT_TRUE(messages);
    EXPECT_TRUE(messages->empty());
    EXPECT_EQ(timesLogged("left out 2 messages whose columns could not be read"), 1);

    makeDatabase(MessagesDB::location(), "CREATE TABLE message (ROWID INTEGER PRIMARY KEY);");
    test::forgetSharedDatabases();
    messages = AppleMessagesTable::shared().getMostRecentMessages(10, {1, 2});
    ASSERT_TRUE(messages);
    EXPECT_TRUE(messages->empty());
    EXPECT_EQ(timesLogged("exception: no such table: chat_message_join (code 1)"), 2);
}
