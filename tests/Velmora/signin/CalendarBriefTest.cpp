// The calendar brief: the request it makes as it is created, how its answer
// is decoded element by element, its failure, and its identity.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "Velmora/signin/CalendarBrief.h"
#include "VelmoraKit/core/Logger.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using test::FakeBackend;
using Brief = CalendarVelmoraViewModel;
using State = Brief::LoadingState;

namespace {

const QDateTime kStart = QDateTime::fromString("2026-03-02T10:00:00Z", Qt::ISODate);
const QDateTime kEnd = QDateTime::fromString("2026-03-02T10:30:00Z", Qt::ISODate);

CalendarEvent event() {
    return CalendarEvent{"ev-1", "Quarterly review", CalendarEvent::Type::google, false, kStart, kEnd,
                         {JSON::parse(R"({"email":"ada@example.com","responseStatus":"accepted"})"),
                          JSON::parse(R"({"email":"bob@example.com"})")}};
}

std::size_t linesWith(const std::string& key) {
    std::size_t n = 0;
    for (const auto& m : Log::recentMessages()) n += m.rfind("<" + key + ">", 0) == 0;
    return n;
}

struct BriefBackend {
    test::CloudEnvironment env;
    BriefBackend(FakeBackend::Reply reply) {
        Logger::shared().resetForTesting();
        env.auth->signIn();
        env.backend.on("POST", "/v1/brief/calendar", reply);
    }
    State settle(const std::shared_ptr<Brief>& brief) {
        test::drainMainQueue([&] { return brief->loadingState.value().finishedLoading(); });
        return brief->loadingState.value();
    }
};

} // namespace

TEST(CalendarBriefTest, AnEventAsksForItsBriefAsItIsMade) {
    BriefBackend backend(FakeBackend::Reply::json(200, R"({"hits":{
        "attendees":[{"id":"p1","name":"Ada","snippet":"CTO","image":null,"linkedin":"https://linkedin.example/ada"}],
        "organizations":[{"id":"o1","name":"Analytical","domain":"https://analytical.example","founded_year":1998}],
        "documents":[{"id":"d1","title":"Plan","application":"Docs","icon_blob_id":"b1","deep_link":"https://docs.example/d1"}]},
        "took":12})").after(100));
    const auto brief = Brief::make(event());
    // Loading before its creator even sees it.
    EXPECT_TRUE(brief->loadingState.value().is<State::Loading>());
    EXPECT_EQ(brief->id, "ev-1");

    const State state = backend.settle(brief);
    const auto* success = state.get<State::Success>();
    ASSERT_TRUE(success);
    const auto& details = success->value;
    ASSERT_EQ(details.attendees.size(), 1u);
    EXPECT_EQ(details.attendees[0].name, "Ada");
    EXPECT_EQ(details.attendees[0].image, std::nullopt);
    EXPECT_EQ(details.attendees[0].linkedin, QUrl("https://linkedin.example/ada"));
    ASSERT_EQ(details.organizations.size(), 1u);
    EXPECT_EQ(details.organizations[0].foundedYear, 1998);
    ASSERT_EQ(details.documents.size(), 1u);
    EXPECT_EQ(details.documents[0].favicon, std::nullopt);

    // One request; only the title and the attendees as they were, nothing about the time.
    const auto requests = backend.env.backend.requests("/v1/brief/calendar");
    ASSERT_EQ(requests.size(), 1u);
    const JSON body = JSON::parse(requests[0].body);
    EXPECT_EQ(body["title"].string(), "Quarterly review");
    EXPECT_EQ(body["attendees"].arrayValue(), event().attendees);
    EXPECT_EQ(body.dictionaryValue().size(), 2u);
}

TEST(CalendarBriefTest, EachElementIsDecodedOnItsOwn) {
    struct Case {
        const char* name;
        const char* answer;
        std::vector<std::string> attendees, organizations, documents; // ids kept, in order
        const char* logKey;
        std::size_t logLines;
    };
    const std::vector<Case> cases = {
        {"empty answer", "{}", {}, {}, {}, nullptr, 0},
        {"lists that are not arrays", R"({"hits":{"attendees":{},"organizations":"x"}})", {}, {}, {}, nullptr, 0},
        {"empty image is not a URL", R"({"hits":{"attendees":[{"id":"a","name":"A","image":""},{"id":"b","name":"B","image":null}]}})",
         {"b"}, {}, {}, "failDecodeVelmoraAttendee", 1},
        {"founded year must be a whole number",
         R"({"hits":{"organizations":[{"id":"o1","name":"A","founded_year":1998.5},{"id":"o2","name":"B","founded_year":"1998"},
             {"id":"o3","name":"C","founded_year":1998}]}})",
         {}, {"o3"}, {}, "failDecodeVelmoraOrganization", 2},
        {"a number among organizations",
         R"({"hits":{"organizations":[3,{"id":"o1","name":"A"},{"id":"o2","name":"B"}]}})", {}, {"o1", "o2"}, {},
         "failDecodeVelmoraOrganization", 1},
        {"document without deep link",
         R"({"hits":{"documents":[{"id":"d1","title":"T","application":"A","icon_blob_id":"b"},
             {"id":"d2","title":"T","application":"A","icon_blob_id":"b","deep_link":"https://x.example/d2"}]}})",
         {}, {}, {"d2"}, "failDecodeVelmoraDocument", 1},
        {"required text given as a number", R"({"hits":{"attendees":[{"id":7,"name":"A"}]}})", {}, {}, {},
         "failDecodeVelmoraAttendee", 1},
    };
    const auto ids = [](const auto& list) {
        std::vector<std::string> out;
        for (const auto& item : list) out.push_back(item.id);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Logger::shared().resetForTesting();
        const auto details = Brief::decodeBrief(JSON::parse(c.answer));
        EXPECT_EQ(ids(details.attendees), c.attendees);
        EXPECT_EQ(ids(details.organizations), c.organizations);
        EXPECT_EQ(ids(details.documents), c.documents);
        if (c.logKey) {
            EXPECT_EQ(linesWith(c.logKey), c.logLines);
        }
    }
}

TEST(CalendarBriefTest, AFailedRequestEndsInError) {
    BriefBackend backend(FakeBackend::Reply::json(500, R"({"error":"boom"})"));
    const auto brief = Brief::make("Standup", false, kStart, std::nullopt, {});
    const State state = backend.settle(brief);
    const auto* error = state.get<State::Error>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->error.has_value());
    EXPECT_EQ(linesWith("failFetchData"), 1u);
    EXPECT_TRUE(test::wasLogged("failFetchData", "failed to fetch calendar brief data"));

    // Asking again goes back to loading and the new answer decides.
    backend.env.backend.on("POST", "/v1/brief/calendar", FakeBackend::Reply::json(200, "{}"));
    brief->fetchBrief();
    EXPECT_TRUE(brief->loadingState.value().is<State::Loading>());
    EXPECT_TRUE(backend.settle(brief).is<State::Success>());
    EXPECT_EQ(brief->publishers.size(), 2u);
}

TEST(CalendarBriefTest, IdentityIsTitleStartAndEnd) {
    BriefBackend backend(FakeBackend::Reply::json(200, "{}"));
    const auto a = Brief::make("Standup", false, kStart, kEnd, {});
    // A brief made from parts gets a random base-62 identifier (12 random characters make 16).
    EXPECT_TRUE(QRegularExpression("^[0-9A-Za-z]{16}$").match(QString::fromStdString(a->id)).hasMatch()) << a->id;
    const auto b = Brief::make("Standup", true, kStart, kEnd, {JSON::parse(R"({"email":"x@example.com"})")});
    EXPECT_NE(a->id, b->id);
    EXPECT_TRUE(*a == *b); // identifiers, all-day and attendees take no part
    EXPECT_EQ(a->hashValue(), b->hashValue());
    EXPECT_FALSE(*a == *Brief::make("Standup", false, std::nullopt, kEnd, {}));
    EXPECT_FALSE(*a == *Brief::make("Standup", false, kEnd, kStart, {}));
    EXPECT_FALSE(*a == *Brief::make("Retro", false, kStart, kEnd, {}));
    test::drainMainQueue([&] { return backend.env.backend.requests("/v1/brief/calendar").size() >= 5; });

    // Events: attendees count in order; the calendar they come from does not.
    CalendarEvent first = event();
    CalendarEvent swapped = first;
    std::swap(swapped.attendees[0], swapped.attendees[1]);
    EXPECT_FALSE(first == swapped);
    EXPECT_TRUE(first == event());
}
