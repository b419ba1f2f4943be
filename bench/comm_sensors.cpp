// Whole extractions of the communication sensors on large local databases:
// - Mail: a window of three message views whose subject text matches 50
//   subject rows and whose sender text matches 50 address rows (2,500
//   messages queries per view) in an Envelope Index of 100,000 messages;
// - Messages: a named group whose name 20 chats carry, on a chat.db of
//   100,000 messages over 1,000 chats (10 newest of each of the 20);
// - Messages' window text: 500 rows under 50 date headings.
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>

#include <sqlite3.h>

#include "Platform/sim/SimulatedScenario.h"
#include "Zudevoz/databases/AppleMessagesDB.h"
#include "Zudevoz/databases/MailDB.h"
#include "Zudevoz/sensors/AppleMessagesSensor.h"
#include "Zudevoz/sensors/MailSensor.h"
#include "support/FixtureDatabase.h"

using namespace zudevoz;
using velmora::platform::sim::SimulatedScenario;

namespace {

std::unique_ptr<velmora::test::SimulatedHome> gHome;

std::vector<std::int64_t> column(const std::filesystem::path& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::vector<std::int64_t> out;
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

QJsonObject text(const char* role, const QString& value) { return {{"role", role}, {"value", value}}; }

// Mail and Messages windows in the simulated desktop; the home folder is set after, as loading resets it.
void setUpDesktop() {
    if (gHome) return;
    QJsonArray views;
    for (int v = 0; v < 3; ++v) {
        views.append(QJsonObject{
            {"role", "AXGroup"}, {"identifier", "message_view"}, {"title", "Weekly report"},
            {"children", QJsonArray{
                QJsonObject{{"role", "AXGroup"}, {"identifier", "message_header"},
                            {"children", QJsonArray{QJsonObject{{"role", "AXTextArea"}, {"value", "Team Bot\nRe: Weekly report\nTo: me"},
                                                                {"children", QJsonArray{text("AXStaticText", "Team Bot")}}}}}},
                QJsonObject{{"role", "AXWebArea"},
                            {"children", QJsonArray{text("AXStaticText", "Numbers for week " + QString::number(v)),
                                                    text("AXStaticText", "All green.")}}},
            }}});
    }
    QJsonArray rows;
    for (int i = 0; i < 500; ++i) {
        if (i % 10 == 0) {
            const int day = 1 + (i / 10) % 28;
            rows.append(QJsonObject{{"role", "AXGroup"},
                                    {"children", QJsonArray{QJsonObject{{"role", "AXHeading"},
                                                                        {"description", QString("Mon, %1 Jan 2024 at 9:00 AM").arg(day)}}}}});
        }
        rows.append(QJsonObject{{"role", "AXGroup"}, {"description", QString("Ana Souza, Message %1, with a comma, 9:%2 AM").arg(i).arg(i % 60, 2, 10, QChar('0'))}});
    }
    const auto scenario = QJsonObject{{"applications", QJsonArray{
        QJsonObject{{"bundleIdentifier", "com.apple.mail"}, {"pid", 4901}, {"name", "Mail"}, {"bundlePath", "/System/Applications/Mail.app"},
                    {"windows", QJsonArray{QJsonObject{{"number", 4911}, {"title", "Inbox"},
                                                       {"element", QJsonObject{{"ref", "mail.window"},
                                                                               {"children", QJsonArray{QJsonObject{
                                                                                   {"role", "AXScrollArea"}, {"identifier", "_MAIL_MESSAGE_CONTENT"},
                                                                                   {"children", views}}}}}}}}}},
        QJsonObject{{"bundleIdentifier", "com.apple.MobileSMS"}, {"pid", 4902}, {"name", "Messages"}, {"version", "14.0"},
                    {"bundlePath", "/System/Applications/Messages.app"},
                    {"windows", QJsonArray{
                        QJsonObject{{"number", 4921}, {"title", "Team chat"},
                                    {"element", QJsonObject{{"ref", "messages.window"},
                                                            {"children", QJsonArray{QJsonObject{
                                                                {"role", "AXGroup"},
                                                                {"children", QJsonArray{QJsonObject{{"role", "AXPopUpButton"},
                                                                                                    {"description", "Team chat"}}}}}}}}}},
                        QJsonObject{{"number", 4922}, {"title", "Ana Souza"},
                                    {"element", QJsonObject{{"ref", "messages.text"},
                                                            {"children", QJsonArray{QJsonObject{{"role", "AXList"}, {"description", "Messages"},
                                                                                                {"children", rows}}}}}}}}}},
    }}};
    if (!SimulatedScenario::shared().load(scenario)) throw std::runtime_error("scenario");
    gHome = std::make_unique<velmora::test::SimulatedHome>();
}

void setUpMail() {
    static bool done = false;
    if (done) return;
    done = true;
    velmora::test::makeDatabase(MailDB::location(9), velmora::test::databaseFixture("mail-v9.sql") +
                                                         velmora::test::databaseFixture("mail-v9-large.sql") + R"(
        INSERT INTO mailboxes VALUES (1, 'imap://ACCOUNT-1/INBOX');
        INSERT INTO properties VALUES (1, 'UUID', 'STORE-1');
        INSERT INTO recipients (message, address, type, position)
            SELECT ROWID, 100, 0, 0 FROM messages WHERE sender <= 50 AND subject <= 50;
    )");
    const auto data = gHome->path() / "Library/Mail/V9/ACCOUNT-1/INBOX.mbox/STORE-1/Data";
    for (auto id : column(MailDB::location(9), "SELECT ROWID FROM messages WHERE sender <= 50 AND subject <= 50")) {
        const auto digits = std::to_string(id);
        auto folder = data;
        for (auto i = digits.size() > 3 ? digits.size() - 3 : 0; i-- > 0;) folder /= std::string(1, digits[i]);
        folder /= "Messages";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (digits + ".emlx")) << "Message-ID: <weekly-" << digits << "@example.com>\n\nAll green.\n";
    }
}

void setUpMessages() {
    static bool done = false;
    if (done) return;
    done = true;
    velmora::test::makeDatabase(MessagesDB::location(), velmora::test::databaseFixture("chat.sql") + R"(
        BEGIN;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
        INSERT INTO handle (ROWID, id, service) SELECT i, '+1555' || (1000000 + i), 'iMessage' FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
        INSERT INTO chat (ROWID, guid, chat_identifier, display_name)
            SELECT i, 'chat' || i, 'chat' || i, CASE WHEN i % 50 = 0 THEN 'Team chat' ELSE 'Chat ' || i END FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
        INSERT INTO message (ROWID, guid, text, handle_id, date, date_read, is_from_me, destination_caller_id)
            SELECT i, 'guid-' || i, 'Message ' || i || ' about the plan for the week', (i % 5000) + 1,
                   700000000000000000 + i * 1000000000, 700000000000000000 + i * 1000000000 + 5, i % 3 = 0, 'me@example.com' FROM n;
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
        INSERT INTO chat_message_join SELECT (i % 1000) + 1, i, 700000000000000000 + i * 1000000000 FROM n;
        COMMIT;
    )");
}

void BM_MailExtraction(benchmark::State& state) {
    setUpDesktop();
    setUpMail();
    const AXElement window(*SimulatedScenario::shared().element("mail.window"));
    std::size_t messages = 0;
    for (auto _ : state) {
        auto dor = MailSensor().generateDOR(window, 4911).dor();
        if (!dor) state.SkipWithError("no record");
        else messages += dor->data["messages"].arrayValue().size();
    }
    state.counters["records_per_extraction"] = double(messages) / double(state.iterations());
    state.counters["queries_per_extraction"] = 3 * 50 * 50;
}
BENCHMARK(BM_MailExtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MessagesExtraction(benchmark::State& state) {
    setUpDesktop();
    setUpMessages();
    const AXElement window(*SimulatedScenario::shared().element("messages.window"));
    std::size_t messages = 0;
    for (auto _ : state) {
        auto dor = AppleMessagesSensor().generateDOR(window, 4921).dor();
        if (!dor) state.SkipWithError("no record");
        else messages += dor->data["messages"].arrayValue().size();
    }
    state.counters["messages_per_extraction"] = double(messages) / double(state.iterations());
}
BENCHMARK(BM_MessagesExtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MessagesWindowText(benchmark::State& state) {
    setUpDesktop();
    const AXElement window(*SimulatedScenario::shared().element("messages.text"));
    const auto version = *GenericVersion::parse("14.0");
    std::size_t messages = 0;
    for (auto _ : state) {
        auto dor = AppleMessagesSensor().accessibilityDOR(window, 4922, version).dor();
        if (!dor) state.SkipWithError("no record");
        else messages += dor->data["messages"].arrayValue().size();
    }
    state.counters["rows_read"] = double(messages) / double(state.iterations());
}
BENCHMARK(BM_MessagesWindowText)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
