#include <gtest/gtest.h>

#include <set>

#include "VelmoraKit/cloud/Cloud.h"
#include "support/CloudTestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

using Items = std::set<std::pair<std::string, std::optional<std::string>>>;

struct Case {
    const char* name;
    Cloud::Request request;
    const char* method;
    const char* path; // as sent, percent-encoded
    Items query;
    const char* body; // JSON text, or nullptr for none
};

JSON j(const char* text) { return JSON::parse(text); }

} // namespace

TEST(EndpointCatalogueTest, EveryBuilderSendsItsMethodPathQueryAndBody) {
    CloudEnvironment env;
    env.auth->signIn();
    const std::vector<Cloud::Source> refs{{"r1", "doc", "Plan"}, {"r2", "mail", "Re: x"}};
    const Case cases[] = {
        {"user", Cloud::user(), "GET", "/v1/", {}, nullptr},
        {"getFeatureAccess", Cloud::getFeatureAccess(), "GET", "/v1/feature_access", {}, nullptr},
        {"patchUser", Cloud::patchUser("u1", j(R"({"feature_access":["threads"]})")), "PATCH", "/v1/users/u1", {},
         R"({"feature_access":["threads"]})"},
        {"deleteUser", Cloud::deleteUser("u1"), "DELETE", "/v1/users/u1", {}, nullptr},
        {"uploadBlocklist", Cloud::uploadBlocklist({"a.com"}), "POST", "/v1/blocklist", {}, R"({"blocklist":["a.com"]})"},
        {"downloadBlocklist", Cloud::downloadBlocklist(), "GET", "/v1/blocklist", {}, nullptr},
        {"startCalendarSync", Cloud::startCalendarSync(j(R"({"code":"c"})")), "POST", "/v1/calendar_sync/start", {},
         R"({"credential":{"code":"c"}})"},
        {"findSnapshot", Cloud::findSnapshot("s/../1"), "GET", "/v1/snapshot/s%2F..%2F1", {}, nullptr},
        {"uploadSnapshot", Cloud::uploadSnapshot(j(R"({"id":1})")), "POST", "/v1/snapshot", {}, R"({"snapshot":{"id":1}})"},
        {"uploadSnapshots", Cloud::uploadSnapshots({j(R"({"id":1})"), j(R"({"id":2})")}), "POST", "/v1/snapshot", {},
         R"({"snapshots":[{"id":1},{"id":2}]})"},
        {"uploadEvent", Cloud::uploadEvent({j(R"({"e":1})")}), "POST", "/v1/event", {}, R"({"events":[{"e":1}]})"},
        {"uploadMoment", Cloud::uploadMoment(j(R"({"m":1})")), "POST", "/v1/moment", {}, R"({"moment":{"m":1}})"},
        {"deleteEvents", Cloud::deleteEvents("2024-01-01"), "DELETE", "/v1/event", {{"since", "2024-01-01"}}, nullptr},
        {"deleteMoments", Cloud::deleteMoments("t"), "DELETE", "/v1/moment", {{"since", "t"}}, nullptr},
        {"deleteItems", Cloud::deleteItems("t"), "DELETE", "/v1/item", {{"since", "t"}}, nullptr},
        {"deleteTranscript", Cloud::deleteTranscript("t1"), "DELETE", "/v1/transcription/transcripts/t1", {}, nullptr},
        {"patchTranscript", Cloud::patchTranscript("m1", j(R"({"title":"x"})")), "PATCH", "/v1/meeting/m1", {},
         R"({"title":"x"})"},
        {"getMeeting", Cloud::getMeeting("m1"), "GET", "/v1/meeting/m1", {}, nullptr},
        {"getPastTranscripts", Cloud::getPastTranscripts(20, "start", "desc", 40), "GET", "/v1/meeting",
         {{"limit", "20"}, {"sort", "start"}, {"direction", "desc"}, {"offset", "40"}}, nullptr},
        {"getCredentials", Cloud::getCredentials("gcal"), "GET", "/v1/oauth_credentials/gcal", {}, nullptr},
        {"deleteCredential", Cloud::deleteCredential("c1"), "DELETE", "/v1/oauth_credential/c1", {}, nullptr},
        {"getCalendars", Cloud::getCalendars("c1"), "GET", "/v1/oauth_credential/c1/calendars", {}, nullptr},
        {"patchCalendar", Cloud::patchCalendar("g1", j(R"({"on":true})")), "PATCH", "/v1/gcalendar/g1", {}, R"({"on":true})"},
        {"getCalendarEvent", Cloud::getCalendarEvent("e1"), "GET", "/v1/calendar/event/e1", {}, nullptr},
        {"findCalendarEvents", Cloud::findCalendarEvents("f", std::nullopt, "t"), "GET", "/v1/calendar/event",
         {{"before", "f"}, {"after", std::nullopt}, {"target_start_at", "t"}}, nullptr},
        {"postCalendarBrief", Cloud::postCalendarBrief("Sync", {j(R"({"email":"a@b.c"})")}), "POST", "/v1/brief/calendar", {},
         R"({"attendees":[{"email":"a@b.c"}],"title":"Sync"})"},
        {"recall", Cloud::recall("q"), "GET", "/v1/brief/memory", {{"query", "q"}}, nullptr},
        {"memory", Cloud::memory("q & a", "doc", std::vector<std::string>{"a", "b"}, std::nullopt, std::vector<std::string>{},
                                 std::vector<std::string>{"c1", "c2"}, 50),
         "GET", "/v1/brief/memory",
         {{"query", "q & a"}, {"original_type", "doc"}, {"app", "a,b"}, {"people", std::nullopt}, {"organizations", ""},
          {"search_after", "c1,c2"}, {"limit", "50"}},
         nullptr},
        {"getFilters", Cloud::getFilters(std::nullopt), "GET", "/v1/memory/filters", {{"type", std::nullopt}}, nullptr},
        {"getEntities", Cloud::getEntities(std::nullopt), "GET", "/v1/graph/entity", {{"limit", "100"}, {"search", std::nullopt}},
         nullptr},
        {"zidozeriv", Cloud::zidozeriv("summarize", j(R"({"text":"t"})")), "POST", "/v1/zidozeriv/summarize", {}, R"({"text":"t"})"},
        {"zidozeriv array", Cloud::zidozeriv("summarize", j("[1]")), "POST", "/v1/zidozeriv/summarize", {}, "{}"},
        {"getSupportedZidozerivOps", Cloud::getSupportedZidozerivOps("mail"), "GET", "/v1/zidozeriv/supported", {{"type", "mail"}},
         nullptr},
        {"askVelmoraSuggested", Cloud::askVelmoraSuggested(std::nullopt), "GET", "/v1/ask_velmora/suggest", {{"thread_id", std::nullopt}},
         nullptr},
        {"getThreads", Cloud::getThreads(), "GET", "/v1/thread", {}, nullptr},
        {"getThreadDetails", Cloud::getThreadDetails("t1"), "GET", "/v1/thread/t1", {{"limit", "30"}}, nullptr},
        {"createThread", Cloud::createThread("T", refs), "POST", "/v1/thread", {},
         R"({"title":"T","references":[{"id":"r1","type":"doc","name":"Plan"},{"id":"r2","type":"mail","name":"Re: x"}]})"},
        {"createThread empty", Cloud::createThread("T", {}), "POST", "/v1/thread", {}, R"({"title":"T","references":[]})"},
        {"updateThread", Cloud::updateThread("t1", "New"), "PATCH", "/v1/thread/t1", {}, R"({"title":"New"})"},
        {"deleteThread", Cloud::deleteThread("t1"), "DELETE", "/v1/thread/t1", {}, nullptr},
        {"clearThread", Cloud::clearThread("t1"), "DELETE", "/v1/thread/t1/messages", {}, nullptr},
        {"postMessageThread", Cloud::postMessageThread("t1", "why?", {j(R"({"id":"r"})")}, false), "PATCH", "/v1/thread/t1/message", {},
         R"({"question":"why?","references":[{"id":"r"}],"refresh":false})"},
        {"addReferences", Cloud::addReferences("t1", refs), "PATCH", "/v1/thread/t1/context", {},
         R"({"references":[{"id":"r1","type":"doc","name":"Plan"},{"id":"r2","type":"mail","name":"Re: x"}]})"},
        {"deleteReferences", Cloud::deleteReferences("t1", {refs[0]}), "DELETE", "/v1/thread/t1/context", {},
         R"({"references":[{"id":"r1","type":"doc","name":"Plan"}]})"},
        {"shareThread", Cloud::shareThread("t1", {"a@b.c", "d@e.f"}), "PATCH", "/v1/thread/t1/share", {}, R"({"emails":["a@b.c","d@e.f"]})"},
        {"unshareThread", Cloud::unshareThread("t1", "a@b.c"), "DELETE", "/v1/thread/t1/share", {}, R"({"emails":["a@b.c"]})"},
        {"getLearnVelmoraTutorials", Cloud::getLearnVelmoraTutorials(), "GET", "/v1/tutorial_step", {}, nullptr},
        {"completeLearnVelmoraTutorial", Cloud::completeLearnVelmoraTutorial("s1"), "PATCH", "/v1/tutorial_step/s1", {}, nullptr},
        {"revertAllCompletedLearnVelmoras", Cloud::revertAllCompletedLearnVelmoras(), "DELETE", "/v1/tutorial_step", {}, nullptr},
        {"postShareable", Cloud::postShareable("i1", "meeting"), "POST", "/v1/share", {{"id", "i1"}, {"type", "meeting"}}, nullptr},
    };
    // Unscripted paths answer 404; what matters here is what was sent.
    offMain([&] {
        for (const auto& c : cases) (void)c.request.callSync();
        return 0;
    });
    const auto sent = env.backend.requests();
    std::vector<FakeBackend::Request> calls;
    for (const auto& r : sent) {
        if (r.path != "/v1/telemetry/hello") calls.push_back(r);
    }
    ASSERT_EQ(calls.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto& r = calls[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.rawPath, c.path);
        Items query;
        for (const auto& [name, value] : r.queryItems()) {
            query.emplace(name.toStdString(), value ? std::optional<std::string>(value->toStdString()) : std::nullopt);
        }
        EXPECT_EQ(query, c.query);
        if (c.body) {
            EXPECT_EQ(JSON::parse(r.body), JSON::parse(c.body)) << r.body.toStdString();
        } else {
            EXPECT_TRUE(r.body.isEmpty()) << r.body.toStdString();
        }
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("Authorization"), "Bearer token-1");
    }
}
