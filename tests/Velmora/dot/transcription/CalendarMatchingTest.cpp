// Candidates for the recorded meeting against the fake backend: the window
// sent around the start, the records and their keys in either case, the three
// failures and what they keep, and a newer fetch replacing an older one.
#include <gtest/gtest.h>

#include "Platform/sim/SimulatedSystemTimeZone.h"
#include "Velmora/dot/transcription/TranscriptionWidgetCalendarViewModel.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Model = TranscriptionWidgetCalendarViewModel;
using State = Model::LoadingState;
using Match = TranscriptionMeetingMatchResult;
using Reply = FakeBackend::Reply;

namespace {

const QString kPath = "/v1/calendar/event";

std::string event(const std::string& id, const std::string& extra = "",
                  const std::string& start = R"("start_at": "2024-05-06T14:00:00.000+0200")") {
    return R"({"id": ")" + id + R"(", "title": "Meeting )" + id + R"(", "attendees": [)" + extra + "], " + start + "}";
}

std::vector<std::string> ids(const std::vector<Match>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.id);
    return out;
}

class CalendarMatching : public ::testing::Test {
protected:
    void SetUp() override {
        env.auth->signIn();
        previousZone = platform::sim::SimulatedSystemTimeZone::current()->identifier();
        platform::sim::SimulatedSystemTimeZone::current()->setIdentifier("Europe/Berlin");
    }
    void TearDown() override {
        drainMainQueue();
        platform::sim::SimulatedSystemTimeZone::current()->setIdentifier(previousZone);
    }
    // Fetches around 6 May 2024 10:00 in Berlin and waits for the end.
    void fetch() {
        model->fetchEvents(start());
        ASSERT_TRUE(model->state.value().is<State::Loading>());
        ASSERT_TRUE(drainMainQueue([&] { return model->state.value().finishedLoading(); }));
    }
    static QDateTime start() { return QDateTime::fromString("2024-05-06T10:00:00+02:00", Qt::ISODate); }

    CloudEnvironment env;
    std::shared_ptr<Model> model = Model::make();
    std::string previousZone;
};

TEST_F(CalendarMatching, SendsTwelveHoursEitherSideInTheUsersZoneWithPlusSignsEncoded) {
    env.backend.on("GET", kPath, Reply::json(200, R"({"events": []})"));
    fetch();
    ASSERT_EQ(env.backend.requests(kPath).size(), 1u);
    const auto request = env.backend.requests(kPath).front();
    EXPECT_EQ(request.query.queryItemValue("before", QUrl::FullyDecoded), "2024-05-06T22:00:00+02:00");
    EXPECT_EQ(request.query.queryItemValue("after", QUrl::FullyDecoded), "2024-05-05T22:00:00+02:00");
    EXPECT_EQ(request.query.queryItemValue("target_start_at", QUrl::FullyDecoded), "2024-05-06T10:00:00+02:00");
    // A "+" left as it is would reach the server as a blank.
    EXPECT_TRUE(request.rawQuery.contains("before=2024-05-06T22:00:00%2B02:00")) << request.rawQuery.toStdString();
    EXPECT_FALSE(request.rawQuery.contains('+'));
    EXPECT_TRUE(model->state.value().is<State::Success>());
    EXPECT_TRUE(model->events.value().empty());
}

TEST_F(CalendarMatching, RecordsKeepTheBackendsOrderAndReadKeysInEitherCase) {
    const std::string attendees =
        R"({"email": "a@example.com", "self": true, "organizer": false, "response_status": "needsAction"},
           {"email": "b@example.com", "responseStatus": "accepted"})";
    env.backend.on("GET", kPath,
                   Reply::json(200, QByteArray::fromStdString(R"({"other": 1, "events": [)" + event("z2", attendees) + ", " +
                                                              event("a1", "", R"("startAt": "2024-05-06T09:30:00.000Z")") +
                                                              ", " + event("z2") + "]}")));
    fetch();
    ASSERT_TRUE(model->state.value().is<State::Success>());
    const auto& list = model->events.value();
    // Duplicates stay, in order, and compare equal by id.
    EXPECT_EQ(ids(list), (std::vector<std::string>{"z2", "a1", "z2"}));
    EXPECT_EQ(list[0], list[2]);
    EXPECT_EQ(list[0].title, "Meeting z2");
    EXPECT_EQ(list[0].startAt, QDateTime::fromString("2024-05-06T12:00:00Z", Qt::ISODate));
    EXPECT_EQ(list[1].startAt, QDateTime::fromString("2024-05-06T09:30:00Z", Qt::ISODate));
    ASSERT_EQ(list[0].attendees.size(), 2u);
    EXPECT_EQ(list[0].attendees[0].self, std::optional<bool>(true));
    EXPECT_EQ(list[0].attendees[0].organizer, std::optional<bool>(false));
    EXPECT_EQ(list[0].attendees[0].responseStatus, Match::Attendee::ResponseStatus::needsAction);
    EXPECT_EQ(list[0].attendees[1].self, std::nullopt);
    EXPECT_EQ(list[0].attendees[1].organizer, std::nullopt);
    EXPECT_EQ(list[0].attendees[1].responseStatus, Match::Attendee::ResponseStatus::accepted);
}

TEST_F(CalendarMatching, SnakeCaseKeysConvertAsTheDecoderMatchesThem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"start_at", "startAt"},     {"startAt", "startAt"},     {"response_status", "responseStatus"},
        {"RESPONSE_STATUS", "responseStatus"}, {"id", "id"},    {"_private_key_", "_privateKey_"},
        {"a__b", "aB"},              {"__", "__"},               {"Title", "Title"}};
    for (const auto& [key, expected] : cases) EXPECT_EQ(Match::convertFromSnakeCase(key), expected) << key;
}

TEST_F(CalendarMatching, FailuresEndInErrorKeepThePreviousListAndLogTheirKey) {
    struct Case {
        const char* name;
        Reply reply;
        const char* key;
        bool carriesError;
        const char* logged; // part of the message
    };
    const std::vector<Case> cases = {
        {"server error", Reply::json(500, R"({"error": "down"})"), "failedFetchMeetingMatchResults", true,
         "failed to fetch meeting match results: CloudError"},
        {"no events", Reply::json(200, R"({"other": []})"), "noRawDataFetchMeetingMatchResults", false,
         "Failed to get raw data from JSON: the member \"events\" is missing"},
        {"null events", Reply::json(200, R"({"events": null})"), "noRawDataFetchMeetingMatchResults", false, "is null"},
        {"object events", Reply::json(200, R"({"events": {}})"), "failedDecodeFetchMeetingMatchResults", false,
         "Failed to decode [TranscriptionMeetingMatchResult] from JSON"},
        {"date without milliseconds",
         Reply::json(200, QByteArray::fromStdString(R"({"events": [)" + event("x", "", R"("start_at": "2024-05-06T14:00:00+0200")") + "]}")),
         "failedDecodeFetchMeetingMatchResults", false,
         "typeMismatch at [0].startAt: could not decode date time 2024-05-06T14:00:00+0200"},
        {"date without zone",
         Reply::json(200, QByteArray::fromStdString(R"({"events": [)" + event("x", "", R"("start_at": "2024-05-06T14:00:00.000")") + "]}")),
         "failedDecodeFetchMeetingMatchResults", false, "could not decode date time 2024-05-06T14:00:00.000"},
        {"unknown response status",
         Reply::json(200, QByteArray::fromStdString(R"({"events": [)" + event("ok") + ", " +
                                                    event("x", R"({"email": "secret@example.com", "response_status": "maybe"})") + "]}")),
         "failedDecodeFetchMeetingMatchResults", false, "[1].attendees[0].responseStatus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.backend.on("GET", kPath, Reply::json(200, QByteArray::fromStdString(R"({"events": [)" + event("kept") + "]}")));
        fetch();
        ASSERT_EQ(ids(model->events.value()), std::vector<std::string>{"kept"});

        env.backend.on("GET", kPath, c.reply);
        fetch();
        const State state = model->state.value();
        const auto* error = state.get<State::Error>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->error.has_value(), c.carriesError);
        EXPECT_EQ(ids(model->events.value()), std::vector<std::string>{"kept"});
        bool found = false;
        for (const auto& line : loggedMessages()) {
            if (line.find(c.logged) != std::string::npos) found = true;
            // Attendees never reach the log.
            EXPECT_EQ(line.find("secret@example.com"), std::string::npos) << line;
        }
        EXPECT_TRUE(found) << c.logged;
    }
}

TEST_F(CalendarMatching, OnlyTheNewestFetchPublishes) {
    // The older fetch is answered at once, the newer one late: the older
    // answer must not be published meanwhile.
    const QDateTime later = start().addSecs(3600);
    env.backend.on("GET", kPath, [later](const FakeBackend::Request& request) {
        const bool newer = request.query.queryItemValue("target_start_at", QUrl::FullyDecoded) == "2024-05-06T11:00:00+02:00";
        auto reply = Reply::json(200, QByteArray::fromStdString(R"({"events": [)" + event(newer ? "new" : "old") + "]}"));
        return newer ? reply.after(500) : reply;
    });
    model->fetchEvents(start());
    model->fetchEvents(later);
    ASSERT_TRUE(drainMainQueue([&] { return model->state.value().finishedLoading(); }));
    EXPECT_EQ(ids(model->events.value()), std::vector<std::string>{"new"});
}

TEST_F(CalendarMatching, ResetClearsStateAndList) {
    env.backend.on("GET", kPath, Reply::json(200, QByteArray::fromStdString(R"({"events": [)" + event("a") + "]}")));
    fetch();
    model->reset();
    EXPECT_TRUE(model->state.value().is<State::Idle>());
    EXPECT_TRUE(model->events.value().empty());
}

} // namespace
