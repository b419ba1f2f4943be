#include <gtest/gtest.h>

#include "CommunicationTesting.h"
#include "Zudevoz/databases/AppleMessagesDB.h"
#include "Zudevoz/sensors/AppleMessagesSensor.h"
#include "Zudevoz/sensors/CommunicationSensors.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using velmora::JSON;
using velmora::test::databaseFixture;
using velmora::test::makeDatabase;

namespace {

// Friday 12 January 2024, noon, one hour east of UTC.
const QTimeZone zone(3600);
const QDateTime noon(QDate(2024, 1, 12), QTime(12, 0), zone);

// Nanoseconds after 2001 for a time in seconds after 1970.
std::string stored(std::int64_t unixSeconds) { return std::to_string((unixSeconds - 978307200) * 1000000000LL + 123456789); }

class AppleMessagesSensorTest : public test::CommunicationSensorTest {
protected:
    AppleMessagesSensorTest() { AppleMessagesSensor::setCalendarForTesting(AppleMessagesSensor::Calendar{noon, zone}); }
    ~AppleMessagesSensorTest() override { AppleMessagesSensor::setCalendarForTesting(std::nullopt); }

    // Ana alone (chat 1), Ana with Lee (chat 2), Ana, Lee and Kim (chat 3), and the named group "Lunch crew" (chat 4).
    void makeChats() {
        makeDatabase(MessagesDB::location(), databaseFixture("chat.sql") + R"(
            INSERT INTO handle (ROWID, id, service) VALUES (1, '+15551230001', 'iMessage'), (2, 'lee@example.com', 'iMessage'),
                                                           (3, '+15559990000', 'SMS');
            INSERT INTO chat (ROWID, guid, chat_identifier, display_name) VALUES (1, 'c1', '+15551230001', ''),
                (2, 'c2', 'chat222', ''), (3, 'c3', 'chat333', ''), (4, 'c4', 'chat444', 'Lunch crew');
            INSERT INTO chat_handle_join VALUES (1, 1), (2, 1), (2, 2), (3, 1), (3, 2), (3, 3), (4, 1), (4, 3);
            INSERT INTO message (ROWID, guid, text, handle_id, date, date_read, is_from_me, destination_caller_id) VALUES
                (1, 'GUID-1', 'Are we still on?', 1, )" + stored(1705000000) + ", " + stored(1705000100) + R"(, 0, NULL),
                (2, 'GUID-2', 'Yes!', 0, )" + stored(1705000200) + R"(, 0, 1, 'me@example.com'),
                (3, 'GUID-3', 'Group hello', 2, )" + stored(1705000300) + R"(, 0, 0, NULL),
                (4, 'GUID-4', 'Trio hello', 3, )" + stored(1705000400) + R"(, 0, 0, NULL),
                (5, 'GUID-5', 'Lunch?', 3, 0, 0, 0, NULL);
            INSERT INTO chat_message_join VALUES (1, 1, 1), (1, 2, 2), (2, 3, 3), (3, 4, 4), (4, 5, 5);
        )");
    }
    SensorResult read(const std::string& window, std::uint32_t number) { return AppleMessagesSensor().generateDOR(element(window), number); }
};

} // namespace

TEST_F(AppleMessagesSensorTest, AConversationWithOnePersonComesFromTheDatabase) {
    makeChats();
    load("messages.json");
    auto dor = read("messages.window", 3121).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->title, "Ana Souza");
    EXPECT_EQ(dor->application, "com.apple.MobileSMS");
    EXPECT_EQ(dor->sensor, Sensor::appleMessages);
    EXPECT_EQ(dor->contentType, DOR::ContentType::thread);
    EXPECT_EQ(dor->itemType, DOR::ItemType::text_message);
    EXPECT_EQ(dor->windowId, 3121u);
    EXPECT_EQ(dor->deepLink().toString().toStdString(), "sms://open?message-guid=GUID-1");
    EXPECT_EQ(dor->data["thread_id"].stringValue(), "1");

    const auto messages = dor->data["messages"].arrayValue();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], JSON::parse(R"({"from": {"display_name": "Ana Souza", "unique_id": null, "id_type": null, "is_me": false},
        "to": {"label": "Ana Souza", "recipients": []}, "body": "Are we still on?", "is_draft": false,
        "time": {"sent": 1705000000.0, "read": 1705000100.0, "received": null}})"));
    // The user's own message: no name known without a profile, and an unread time (0) stays empty.
    EXPECT_EQ(messages[1]["from"], JSON::parse(R"({"display_name": "Unknown", "unique_id": null, "id_type": null, "is_me": true})"));
    EXPECT_TRUE((messages[1]["time", "read"]).isNull());
    EXPECT_EQ(dor->data["extracted"].stringValue(),
              R"(["id": " +15551230001 ", "id_type": "phone", "name": "Ana Souza"] 1705000000.0 Ana Souza Are we still on?, )"
              "1705000200.0 Unknown Yes!");
}

TEST_F(AppleMessagesSensorTest, GroupsAreFoundByNameOrByTheirExactParticipants) {
    makeChats();
    load("messages.json");
    // An unnamed group: the chat of exactly Ana and Lee, not the one with Kim as well.
    auto dor = read("messages.group", 3122).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->title, "Ana Souza, Lee Park");
    EXPECT_EQ(dor->data["thread_id"].stringValue(), "2");
    ASSERT_EQ(dor->data["messages"].arrayValue().size(), 1u);
    EXPECT_EQ((dor->data["messages", 0, "from", "display_name"]).stringValue(), "Lee Park");

    // One button without an identifier is a named group; a zero send time gives no time.
    set("messages.contact", "AXDescription", "Lunch crew");
    dor = read("messages.window", 3121).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->title, "Lunch crew");
    EXPECT_EQ(dor->data["thread_id"].stringValue(), "4");
    EXPECT_TRUE((dor->data["messages", 0, "time", "sent"]).isNull());
    EXPECT_EQ((dor->data["messages", 0, "body"]).stringValue(), "Lunch?");

    // A named group no chat carries: an empty thread, linked to the application.
    set("messages.contact", "AXDescription", "Book club");
    dor = read("messages.window", 3121).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->data["thread_id"].stringValue(), "");
    EXPECT_TRUE(dor->data["messages"].arrayValue().empty());
    EXPECT_EQ(dor->data["extracted"].stringValue(), R"(["id_type": "phone", "name": "Book club"] )");
    EXPECT_EQ(dor->deepLink().toString().toStdString(), "file:///System/Applications/Messages.app");
}

TEST_F(AppleMessagesSensorTest, ContactButtonsBecomeParticipants) {
    makeChats();
    load("messages.json");
    struct Case {
        const char* description;
        std::string title;
        std::string participant;
    };
    const Case cases[] = {
        {"ana@example.com", "ana@example.com", R"(["id": "ana@example.com", "id_type": "email", "name": "ana@example.com"])"},
        {"Ana, ana@example.com", "Ana", R"(["id": " ana@example.com", "id_type": "email", "name": "Ana"])"},
        {"Ana, +1 555, spare", "Ana", R"(["id_type": "phone", "name": "Ana"])"},
        {",Ana,,+15551230001", "Ana", R"(["id": "+15551230001", "id_type": "phone", "name": "Ana"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        set("messages.contact", "AXDescription", c.description);
        auto dor = read("messages.window", 3121).dor();
        ASSERT_TRUE(dor);
        EXPECT_EQ(dor->title, c.title);
        EXPECT_TRUE(dor->data["extracted"].stringValue().starts_with(c.participant + " ")) << dor->data["extracted"].stringValue();
    }
    // Only separators: the button is passed over, and with no participant the window text is read instead.
    set("messages.contact", "AXDescription", ",,");
    auto dor = read("messages.window", 3121).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->deepLink().toString().toStdString(), "sms://open");
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "Could not parse text for contact button element in iMessage window with title " +
                                                           comms::shown("Ana Souza") + " 14.0"));
    EXPECT_TRUE(velmora::test::wasLogged("appleMessagesContactCountIsZero14.0", "failed to get the contacts for the discussion"));
}

TEST_F(AppleMessagesSensorTest, WithoutTheDatabaseTheWindowTextIsRead) {
    load("messages.json");
    auto dor = read("messages.window", 3121).dor();
    ASSERT_TRUE(dor);
    EXPECT_TRUE(velmora::test::wasLogged("appleMessagesCouldNotFindOneOnOneChatInDB14.0",
                                         "Could not get chat row for individual with number " + comms::shown("+15551230001")));
    EXPECT_EQ(dor->title, "Ana Souza");
    EXPECT_EQ(dor->sensor, Sensor::appleMessages);
    EXPECT_EQ(dor->itemType, DOR::ItemType::text_message);
    EXPECT_EQ(dor->deepLink().toString().toStdString(), "sms://open");
    EXPECT_EQ(dor->data["thread_id"].stringValue(), "Ana Souza");

    struct Expected {
        std::string sender, body;
        std::optional<double> sent;
    };
    const Expected expected[] = {
        {"Ana Souza", "Early bird", std::nullopt}, // before any day heading: kept, without a time
        {"Ana Souza", "See you tomorrow", 1705004160.0},
        {"me", "Sure, see you at noon", 1705052460.0},
        {"Ana Souza", "👍", 1705052520.0},
    };
    const auto messages = dor->data["messages"].arrayValue();
    ASSERT_EQ(messages.size(), std::size(expected));
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((messages[i]["from", "display_name"]).stringValue(), expected[i].sender);
        EXPECT_TRUE((messages[i]["from", "is_me"]).isNull());
        EXPECT_EQ(messages[i]["body"].stringValue(), expected[i].body);
        EXPECT_EQ((messages[i]["time", "sent"]).float64(), expected[i].sent);
        EXPECT_EQ((messages[i]["to", "label"]).stringValue(), "Ana Souza");
    }
    EXPECT_EQ(dor->data["extracted"].stringValue(), "0.0 Ana Souza Early bird, 1705004160.0 Ana Souza See you tomorrow, "
                                                    "1705052460.0 me Sure, see you at noon, 1705052520.0 Ana Souza 👍");
    expectNotLogged({"Ana Souza", "+15551230001"});
}

TEST_F(AppleMessagesSensorTest, TheWindowRoadFailsWithoutTitleOrMessageList) {
    load("messages.json");
    unset("messages.window", "AXTitle");
    EXPECT_FALSE(read("messages.window", 3121).dor());
    EXPECT_TRUE(velmora::test::wasLogged("appleMessagesNoTitle14.0", "Could not get the title from the accessibility tree"));

    set("messages.window", "AXTitle", "Ana Souza");
    set("messages.list", "AXDescription", "Conversation");
    EXPECT_FALSE(read("messages.window", 3121).dor());
    EXPECT_TRUE(velmora::test::wasLogged("appleMessagesFailedToGetMessagesElement14.0", "failed to get the messages ui element"));

    // A list without rows is an empty conversation, not a failure.
    auto dor = read("messages.group", 3122).dor();
    ASSERT_TRUE(dor);
    EXPECT_TRUE(dor->data["messages"].arrayValue().empty());
    EXPECT_EQ(dor->data["extracted"].stringValue(), "");
    EXPECT_EQ(dor->data["thread_id"].stringValue(), "Ana Souza, Lee Park");
}

TEST_F(AppleMessagesSensorTest, DateHeadingsNameTheirDay) {
    load("messages.json");
    struct Case {
        const char* heading;
        std::optional<std::string> day;
    };
    const Case cases[] = {
        {"Today at 10:40 AM", "Today "},
        {"Yesterday at 9:15 PM", "Yesterday "},
        {"Yesterday", std::nullopt},
        {"Thu, 11 Jan at 9:15 AM", "Thu, 11 Jan 2024 "},
        {"Sat, 6 Jan at 9:15\u202FAM", "Sat, 6 Jan 2024 "},
        // Still to come this year: last year's.
        {"Sat, 13 Jan at 9:15 AM", "Fri, 13 Jan 2023 "},
        {"Tue, 5 Mar 2019 at 4:02 PM", "Tue, 5 Mar 2019 "},
        {"Saturday", std::nullopt},
        {"Delivered", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        set("messages.heading.yesterday.text", "AXDescription", c.heading);
        EXPECT_EQ(AppleMessagesSensor().dateHeading(element("messages.heading.yesterday")), c.day);
    }
}

TEST_F(AppleMessagesSensorTest, MessageDatesReadTheWindowsEnglishWords) {
    struct Case {
        const char* text;
        bool dated;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"Today 10:41 AM", true, 1705052460.0},
        {"Yesterday at 9:16 PM", true, 1705004160.0},
        {"Fri, 12 Jan 2024 10:41\u202FAM", true, 1705052460.0},
        {"Sat, 6 Jan 2024 10:41 AM", true, 1704534060.0},
        {"10:41 AM", true, std::nullopt},
        {"whenever", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = AppleMessagesSensor().messageDate(c.text);
        EXPECT_EQ(date.dated, c.dated);
        EXPECT_EQ(date.seconds, c.seconds);
    }
}

TEST_F(AppleMessagesSensorTest, AnUnreadableVersionFailsBothRoads) {
    load("messages.json");
    loadText(R"({"applications": [{"bundleIdentifier": "com.apple.MobileSMS", "pid": 4121, "name": "Messages",
        "windows": [{"number": 3121, "title": "Ana Souza", "element": {"ref": "w"}}]}]})");
    EXPECT_FALSE(read("w", 3121).dor());
    EXPECT_TRUE(velmora::test::loggedContaining("com.apple.MobileSMS could not find app"));
    EXPECT_TRUE(dynamic_cast<AppleMessagesSensor*>(communicationSensor("com.apple.MobileSMS").get()));
}
