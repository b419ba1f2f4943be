#include <gtest/gtest.h>

#include <fmt/format.h>

#include "CommunicationTesting.h"
#include "Zudevoz/databases/MailDB.h"
#include "Zudevoz/sensors/CommunicationSensors.h"
#include "Zudevoz/sensors/AppleMessagesSensor.h"
#include "Zudevoz/capture/LinkText.h"
#include "Zudevoz/sensors/MailSensor.h"
#include "Zudevoz/sensors/SlackSensor.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using velmora::JSON;
using velmora::test::databaseFixture;
using velmora::test::makeDatabase;
using velmora::test::runSQL;

namespace {

struct Message {
    std::int64_t rowId;
    std::int64_t sender;
    std::string snippet; // "NULL" for none
    std::int64_t received;
    std::string lastViewed;
    std::int64_t mailbox;
    std::int64_t conversation;
};

// The thread of mail-thread.json: Ana's plan (1000), Lee's answer (987,
// received first) and Ana's forward (123456, archived), and a decoy of the
// same subject and sender whose snippet matches no body.
const std::vector<Message> threadMessages = {
    {1000, 10, "'Hi Lee,\nthe plan is in'", 700, "710", 5, 42},
    {987, 11, "'Thanks, looks'", 650, "NULL", 5, 42},
    {123456, 10, "'Forwarding'", 900, "905", 6, 42},
    {999, 10, "'Something else entirely'", 100, "NULL", 5, 41},
};

class MailSensorTest : public test::CommunicationSensorTest {
protected:
    void makeMail(int version, const std::vector<Message>& messages = threadMessages, const std::string& more = "") {
        std::string sql = databaseFixture(version == 8 ? "mail-v8.sql" : "mail-v9.sql");
        sql += R"(
            INSERT INTO subjects VALUES (1, 'Quarterly plan', 'quarterly plan');
            INSERT INTO addresses VALUES (10, 'ana@example.com', 'Ana Souza'), (11, 'lee@example.com', 'Lee Park'),
                                         (12, 'kim@example.com', 'Kim Ito');
            INSERT INTO mailboxes VALUES (5, 'imap://ACCOUNT-1/INBOX'), (6, 'imap://ACCOUNT-1/Archive/2023');
            INSERT INTO properties VALUES (1, 'UUID', 'STORE-9');
            INSERT INTO recipients VALUES (1, 1000, 11, 0, 0), (2, 1000, 12, 1, 1), (3, 1000, 10, 2, 2),
                                          (4, 987, 10, 0, 0), (5, 123456, 11, 0, 0), (6, 999, 11, 0, 0);
        )";
        for (const auto& m : messages) {
            if (version == 8) {
                sql += fmt::format("INSERT INTO messages VALUES ({0}, {0}, {1}, 1, NULL, {2}, {3}, {4}, {5}, {6});\n", m.rowId, m.sender,
                                   m.snippet, m.received, m.lastViewed, m.mailbox, m.conversation);
            } else {
                sql += fmt::format("INSERT INTO summaries VALUES ({0}, {1});\n", m.rowId, m.snippet);
                sql += fmt::format("INSERT INTO messages VALUES ({0}, {0}, {1}, 1, {0}, {2}, {3}, {4}, {5});\n", m.rowId, m.sender,
                                   m.received, m.lastViewed, m.mailbox, m.conversation);
            }
        }
        makeDatabase(MailDB::location(version), sql + more);
        mailVersion = version;
    }
    std::filesystem::path dataFolder(const std::string& mailbox = "INBOX.mbox") {
        return home / ("Library/Mail/V" + std::to_string(mailVersion)) / "ACCOUNT-1" / mailbox / "STORE-9" / "Data";
    }
    void writeMessageFiles() {
        writeFile(dataFolder() / "1/Messages/1000.emlx", "1234\nFrom: Ana Souza <ana@example.com>\nMessage-ID: <CAF1=plan@mail.example.com>\n\nHi Lee,");
        writeFile(dataFolder() / "Messages/987.partial.emlx", "Message-Id: <lee-reply@example.com>\n\nThanks");
        writeFile(dataFolder("Archive.mbox/2023.mbox") / "3/2/1/Messages/123456.emlx", "Message-ID: <fwd@example.com>\n");
    }
    db::Row row(std::int64_t rowId) {
        auto mail = MailDB::shared();
        for (const auto& r : mail->messagesTable.rows(rowId == 987 ? 11 : 10, 1))
            if (r.get(mail->messagesTable.colRowId) == rowId) return r;
        ADD_FAILURE() << "no row " << rowId;
        return mail->messagesTable.rows(10, 1).front();
    }

    int mailVersion = 9;
};

JSON entry(const char* name, const char* id) { return JSON::makeDictionary({{"name", name}, {"id", id}, {"id_type", "email"}}); }

} // namespace

TEST_F(MailSensorTest, TheOpenThreadBecomesARecordPerMessageInReceivedOrder) {
    for (int version : {8, 9}) {
        SCOPED_TRACE(version);
        std::filesystem::remove_all(home / "Library");
        test::forgetSharedDatabases();
        makeMail(version);
        writeMessageFiles();
        load("mail-thread.json");

        const auto result = MailSensor().generateDOR(element("mail.window"), 3111);
        auto dor = result.dor();
        ASSERT_TRUE(dor);
        EXPECT_EQ(dor->title, "Quarterly plan");
        EXPECT_EQ(dor->type, DOR::DORType::abstract);
        EXPECT_EQ(dor->application, "com.apple.mail");
        EXPECT_EQ(dor->windowId, 3111u);
        EXPECT_EQ(dor->sensor, Sensor::mail);
        EXPECT_EQ(dor->contentType, DOR::ContentType::thread);
        EXPECT_FALSE(dor->itemType);
        // Mail's own link text, in the record and back from it.
        EXPECT_EQ(linkText(dor->deepLink()), "message://%3cCAF1=plan@mail.example.com%3e");
        EXPECT_EQ(dor->toJSON()["deepLink"].stringValue(), "message://%3cCAF1=plan@mail.example.com%3e");
        EXPECT_EQ(DOR::fromJSON(dor->toJSON()).value()->deepLink(), dor->deepLink());
        EXPECT_EQ(dor->data["thread_id"].integer(), 42);

        const auto messages = dor->data["messages"].arrayValue();
        ASSERT_EQ(messages.size(), 3u);
        const JSON lee = JSON::makeDictionary({
            {"from", entry("lee@example.com", "lee@example.com")},
            {"subject", "Quarterly plan"},
            {"to", JSON::makeArray({entry("Ana Souza", "ana@example.com")})},
            {"cc", JSON(JSON::Array{})},
            {"body", "Thanks, looks good."},
            {"last_viewed_date", JSON()},
            {"received_date", 650},
        });
        EXPECT_EQ(messages[0], lee);
        const JSON ana = JSON::makeDictionary({
            {"from", entry("ana@example.com", "ana@example.com")},
            {"subject", "Quarterly plan"},
            {"to", JSON::makeArray({entry("Lee Park", "lee@example.com")})},
            {"cc", JSON::makeArray({entry("Kim Ito", "kim@example.com")})},
            {"body", "Hi Lee,\nthe plan is in the shared folder as promised.\nAna"},
            {"last_viewed_date", 710},
            {"received_date", 700},
        });
        EXPECT_EQ(messages[1], ana);
        EXPECT_EQ(messages[2]["body"].stringValue(), "Forwarding the final plan.");
        EXPECT_EQ(messages[2]["received_date"].integer(), 900);

        std::vector<std::string> texts;
        for (const auto& m : messages) texts.push_back(*m.rawString());
        EXPECT_EQ(dor->data["extracted"].stringValue(), texts[0] + ", " + texts[1] + ", " + texts[2]);
    }
}

TEST_F(MailSensorTest, AWindowWithoutMessageViewsIsReadAsItsText) {
    load("mail.json");
    auto dor = MailSensor().generateDOR(element("mail.window"), 3101).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->sensor, Sensor::mailDefault);
    EXPECT_EQ(dor->title, "Inbox – 3 messages");
    EXPECT_FALSE(dor->contentType);
    EXPECT_EQ(dor->deepLink().toString().toStdString(), "file:///System/Applications/Mail.app");
    const auto data = dor->data.dictionaryValue();
    ASSERT_EQ(data.size(), 1u);
    const auto text = dor->data["extracted"].stringValue();
    EXPECT_TRUE(text.starts_with("close button\nGet Mail")) << text;
    EXPECT_NE(text.find("Hi team,"), std::string::npos);

    unset("mail.window", "AXTitle");
    dor = MailSensor().generateDOR(element("mail.window"), 3101).dor();
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->title, "Mail Application");
}

TEST_F(MailSensorTest, FailingViewsAreSkippedAndAThreadWithoutIdIsRefused) {
    makeMail(9);
    writeMessageFiles();
    load("mail-thread.json");
    // The answer's body cannot be read: the other two records remain.
    remove("mail.body.2");
    auto dor = MailSensor().generateDOR(element("mail.window"), 3111).dor();
    ASSERT_TRUE(dor);
    const auto messages = dor->data["messages"].arrayValue();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["received_date"].integer(), 700);
    EXPECT_EQ(messages[1]["received_date"].integer(), 900);
    EXPECT_EQ(dor->title, "Quarterly plan");
    EXPECT_TRUE(velmora::test::loggedContaining("failed to get mail body for mail "));

    // Nothing in the database matches any view: no thread id, no record.
    test::forgetSharedDatabases();
    makeMail(9, {});
    const auto result = MailSensor().generateDOR(element("mail.window"), 3111);
    EXPECT_FALSE(result.dor());
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "failed to get thread id for mail window 3111 - refusing to capture DOR for mail"));
    // Subjects and senders never reach the log in the clear.
    expectNotLogged({"Quarterly plan", "ana@example.com", "lee@example.com", "Ana Souza"});
}

TEST_F(MailSensorTest, HeaderSubjectAndSender) {
    struct Case {
        std::string header;
        std::string firstLine;
        std::optional<std::string> subject;
        std::optional<std::string> sender;
    };
    const Case cases[] = {
        {"Ana\nFwd: Re: Lunch", "Ana <ana@example.com>", "Lunch", "ana@example.com"},
        {"Ana\nRe: Fwd: Lunch", "Ana", "Fwd: Lunch", "Ana"},
        {"Ana\nfwd: Lunch", "Ana Souza", "fwd: Lunch", "Ana Souza"},
        {"Ana\nRE: Lunch", "Ana <a@x.org> via <list@x.org>", "RE: Lunch", "list@x.org"},
        {"Ana\n\n\n  Lunch  \n", "No brackets here\nBob <bob@x.org>", "Lunch", "bob@x.org"},
        {"Ana\u2028\nLunch", "Ana <ana@example.com>", "Lunch", "ana@example.com"},
        {"only one line", "Ana", std::nullopt, "Ana"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        QJsonObject area{{"role", "AXTextArea"}, {"ref", "area"}, {"value", QString::fromStdString(c.header)},
                         {"children", QJsonArray{QJsonObject{{"role", "AXStaticText"}, {"value", QString::fromStdString(c.firstLine)}}}}};
        QJsonObject app{{"bundleIdentifier", "com.apple.mail"}, {"pid", 4111},
                        {"windows", QJsonArray{QJsonObject{{"number", 1}, {"element", QJsonObject{{"children", QJsonArray{area}}}}}}}};
        ASSERT_TRUE(test::SimulatedScenario::shared().load(QJsonObject{{"applications", QJsonArray{app}}}));
        EXPECT_EQ(MailSensor::subject(element("area")), c.subject);
        EXPECT_EQ(MailSensor::sender(element("area")), c.sender);
    }
    unset("area", "AXValue");
    EXPECT_FALSE(MailSensor::subject(element("area")));
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "could not get element value when trying to get subect"));
}

TEST_F(MailSensorTest, BodyTextJoinsParagraphsAndLetLinksFlow) {
    load("mail-thread.json");
    EXPECT_EQ(MailSensor::text(element("mail.body.1"), 10), "Hi Lee,\nthe plan is in the shared folder as promised.\nAna");
    // Depth runs out before the paragraphs' texts are reached.
    EXPECT_EQ(MailSensor::text(element("mail.body.1"), 1), "");
    EXPECT_EQ(MailSensor::text(element("mail.body.1"), 0), std::nullopt);
}

TEST_F(MailSensorTest, TheMessageRowIsMatchedBySnippetThenEarliestReceived) {
    struct Case {
        const char* name;
        std::vector<Message> rows;
        std::string body;
        std::int64_t chosen;
    };
    const Case cases[] = {
        {"both snippets match, earliest wins", {{1000, 10, "'Hi'", 700, "NULL", 5, 1}, {1001, 10, "'Hi there'", 600, "NULL", 5, 2}},
         "Hi there friend", 1001},
        {"spacing and line breaks do not matter", {{1000, 10, "'Hi\tthere\n friend'", 700, "NULL", 5, 1}, {1001, 10, "'Other'", 600, "NULL", 5, 2}},
         "Hi there\nfriend, welcome", 1000},
        {"an empty snippet matches any body", {{1000, 10, "'   '", 700, "NULL", 5, 1}, {1001, 10, "'Other'", 600, "NULL", 5, 2}},
         "Hello", 1000},
        {"a missing snippet matches none; none matching takes the earliest", {{1000, 10, "NULL", 700, "NULL", 5, 1}, {1001, 10, "'Other'", 600, "NULL", 5, 2}},
         "Hello", 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::forgetSharedDatabases();
        makeMail(9, c.rows);
        const auto chosen = MailSensor::messageRow("Quarterly plan", "ana@example.com", c.body);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->get(MailDB::shared()->messagesTable.colRowId), c.chosen);
    }

    // Subject rows but no sender rows: the counts are logged, the names only redacted.
    EXPECT_FALSE(MailSensor::messageRows("Quarterly plan", "nobody@example.com"));
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "could not find rows in DB for subject " + comms::shown("Quarterly plan") +
                                                           " (1 rows) or sender " + comms::shown("nobody@example.com") + " (0)"));
    // A sender with rows but no message of that subject.
    EXPECT_FALSE(MailSensor::messageRows("Quarterly plan", "kim@example.com"));
    EXPECT_TRUE(velmora::test::loggedContaining("could not find any message rows for subject "));
}

TEST_F(MailSensorTest, RecipientsAndDates) {
    makeMail(9);
    const auto to = MailSensor::recipients(row(1000));
    ASSERT_TRUE(to);
    // Types 0 and 1 only; the third recipient (type 2) goes nowhere.
    EXPECT_EQ(*to, JSON::makeDictionary({{"to", JSON::makeArray({entry("Lee Park", "lee@example.com")})},
                                         {"cc", JSON::makeArray({entry("Kim Ito", "kim@example.com")})}}));
    EXPECT_EQ(MailSensor::dates(row(1000)), JSON::makeDictionary({{"last_viewed_date", 710}, {"received_date", 700}}));
    EXPECT_TRUE(MailSensor::dates(row(987))["last_viewed_date"].isNull());
    EXPECT_EQ(MailSensor::senderEntry(row(987), "Lee Park <lee@example.com>"), entry("Lee Park <lee@example.com>", "lee@example.com"));
}

TEST_F(MailSensorTest, MessageFilesAreFoundBelowTheMailFolderOnly) {
    makeMail(9);
    writeMessageFiles();
    EXPECT_EQ(MailSensor::messageFile(row(1000)), dataFolder() / "1/Messages/1000.emlx");
    EXPECT_EQ(MailSensor::messageFile(row(987)), dataFolder() / "Messages/987.partial.emlx");
    EXPECT_EQ(MailSensor::messageFile(row(123456)), dataFolder("Archive.mbox/2023.mbox") / "3/2/1/Messages/123456.emlx");
    // The complete file is preferred over a partial one.
    writeFile(dataFolder() / "Messages/987.emlx", "Message-ID: <full@example.com>");
    EXPECT_EQ(MailSensor::messageFile(row(987)), dataFolder() / "Messages/987.emlx");
    // No file at the computed place: none, nothing logged.
    std::filesystem::remove_all(dataFolder() / "1");
    EXPECT_FALSE(MailSensor::messageFile(row(1000)));

    // Mailbox addresses from the database that would lead elsewhere, or name no mailbox.
    const char* hostile[] = {
        "imap://ACCOUNT-1",           "imap://ACCOUNT-1/",         "imap://ACCOUNT-1/../../../../etc",
        "imap://../INBOX",            "imap://ACCOUNT-1/a%2F..%2F..%2Fb", "imap://ACCOUNT-1/%2e%2e/INBOX",
        "imap://ACCOUNT-1/INBOX//x",  "imap://ACCOUNT-1/./INBOX",
    };
    for (const char* url : hostile) {
        SCOPED_TRACE(url);
        runSQL(MailDB::location(9), fmt::format("UPDATE mailboxes SET url = '{}' WHERE ROWID = 5", url));
        velmora::Logger::shared().resetForTesting();
        EXPECT_FALSE(MailSensor::messageFile(row(987)));
        EXPECT_TRUE(velmora::test::loggedContaining("could not parse mailbox components from url "));
    }
    runSQL(MailDB::location(9), "UPDATE mailboxes SET url = 'imap://ACCOUNT-1/INB%zzOX' WHERE ROWID = 5");
    EXPECT_FALSE(MailSensor::messageFile(row(987)));
    EXPECT_TRUE(velmora::test::loggedContaining("couldn't remove percent encoding from ["));

    // A store UUID that is no plain folder name.
    runSQL(MailDB::location(9), "UPDATE mailboxes SET url = 'imap://ACCOUNT-1/INBOX' WHERE ROWID = 5; "
                                "UPDATE properties SET value = '../../..' WHERE key = 'UUID'");
    EXPECT_FALSE(MailSensor::messageFile(row(987)));

    // A folder inside the mail data that links outside it is not followed.
    runSQL(MailDB::location(9), "UPDATE properties SET value = 'STORE-9' WHERE key = 'UUID'");
    const auto outside = home / "outside";
    writeFile(outside / "Data/Messages/987.emlx", "Message-ID: <elsewhere@example.com>");
    std::filesystem::remove_all(dataFolder().parent_path());
    std::filesystem::create_directory_symlink(outside, dataFolder().parent_path());
    EXPECT_FALSE(MailSensor::messageFile(row(987)));
}

TEST_F(MailSensorTest, DeepLinksComeFromTheMessageId) {
    struct Case {
        std::string file;
        std::optional<std::string> link;
        const char* logged;
    };
    const Case cases[] = {
        {"Subject: x\nMessage-ID: <a.b@example.com>\n", "message://%3ca.b@example.com%3e", nullptr},
        {"Message-Id: <lower@example.com>\n", "message://%3clower@example.com%3e", nullptr},
        {"Message-ID: <first@x>\nMessage-Id: <second@x>", "message://%3cfirst@x%3e", nullptr},
        {"Message-ID: <a%2Bb@example.com>", "message://%3ca+b@example.com%3e", nullptr},
        {"Message-ID: <a%zzb@example.com>", std::nullopt, "could not get deep link from mail file "},
        {"Message-ID: <never closed", std::nullopt, "could not get deep link from mail file "},
        {"Message-ID: <has space@x>", std::nullopt, "Could not cast deep link "},
        {"no id at all", std::nullopt, "could not find message id for file "},
    };
    const auto file = home / "m.emlx";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(file, c.file);
        velmora::Logger::shared().resetForTesting();
        const auto link = MailSensor::deepLink(file);
        EXPECT_EQ(link ? std::optional(linkText(*link)) : std::nullopt, c.link);
        if (link) {
            EXPECT_EQ(linkFromText(linkText(*link)), *link);
        }
        if (c.logged) {
            EXPECT_TRUE(velmora::test::loggedContaining(c.logged));
        }
    }
    EXPECT_FALSE(MailSensor::deepLink(home / "missing.emlx"));
    EXPECT_TRUE(velmora::test::loggedContaining("could not read file at file://"));
    // A folder where the message was is one more message that cannot be read.
    velmora::Logger::shared().resetForTesting();
    std::filesystem::create_directory(home / "folder.emlx");
    EXPECT_FALSE(MailSensor::deepLink(home / "folder.emlx"));
    EXPECT_TRUE(velmora::test::loggedContaining("could not read file at file://"));
}

TEST_F(MailSensorTest, TheCaptureEnginePicksTheSensorsByBundleIdentifier) {
    EXPECT_TRUE(dynamic_cast<MailSensor*>(communicationSensor("com.apple.mail").get()));
    EXPECT_TRUE(dynamic_cast<AppleMessagesSensor*>(communicationSensor("com.apple.MobileSMS").get()));
    EXPECT_TRUE(dynamic_cast<SlackSensor*>(communicationSensor("com.tinyspeck.slackmacgap").get()));
    EXPECT_FALSE(communicationSensor("com.superhuman.electron"));
    EXPECT_FALSE(communicationSensor("com.apple.Notes"));
    EXPECT_FALSE(MailSensor().fallback());
}
