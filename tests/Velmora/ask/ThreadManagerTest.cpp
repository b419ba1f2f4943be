// The thread list against the fake backend: order, one fetch at a time, the
// selection through fetches, creations and deletions; renames; list pages,
// repositioning and the partial's own title renames on a driven clock.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "AskTestSupport.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/ThreadBackend.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Manager = AskVelmoraThreadManager;
using Loading = Manager::LoadingState;
using Route = ThreadBackend::Route;

namespace {

class ThreadList : public ::testing::Test {
protected:
    void SetUp() override { env.auth->signIn(); }

    ThreadBackend::Thread thread(const std::string& id, const std::string& uAt, bool pinned = false, bool isMe = true) {
        ThreadBackend::Thread t;
        t.id = id;
        t.updatedAt = uAt;
        t.pinned = pinned;
        t.isMe = isMe;
        return t;
    }
    void serve(std::initializer_list<ThreadBackend::Thread> list) {
        for (const auto& t : list) threads.add(t);
    }
    bool fetched(Manager& m) {
        return drainMainQueue([&] { return m.partialsLoading.value().finishedLoading(); });
    }
    static std::vector<std::string> ids(const Manager& m) {
        std::vector<std::string> out;
        if (auto page = m.partials.value()) {
            for (const auto& p : page->partials.value()) out.push_back(p->id);
        }
        return out;
    }
    static std::string current(const Manager& m) {
        auto p = m.currentPartial.value();
        return p ? p->id : "none";
    }

    CloudEnvironment env;
    ThreadBackend threads{env.backend};
    Manager manager{false};
};

TEST_F(ThreadList, PinnedFirstInTheOrderReceivedThenNewestFirst) {
    serve({thread("A", "2024-05-01T10:00:00Z"), thread("B", "2024-04-01T10:00:00Z", true), thread("C", "2024-05-02T10:00:00Z"),
           thread("D", "2024-03-01T10:00:00Z", true), thread("E", "2024-05-02T09:00:00+02:00")});
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(fetched(manager));
    EXPECT_TRUE(manager.partialsLoading.value().is<Loading::Success>());
    EXPECT_EQ(ids(manager), (std::vector<std::string>{"B", "D", "C", "E", "A"}));
    EXPECT_EQ(current(manager), "B");
}

TEST_F(ThreadList, OneFetchAtATimeForegroundOrBackground) {
    serve({thread("A", "2024-05-01T10:00:00Z"), thread("B", "2024-04-01T10:00:00Z")});
    threads.delay(Route::list, 2000);
    for (bool background : {false, true}) {
        SCOPED_TRACE(background);
        const auto before = threads.count(Route::list);
        manager.getThreads(std::nullopt, background);
        ASSERT_TRUE(drainMainQueue([&] { return !manager.partialsLoading.value().finishedLoading(); }));
        EXPECT_TRUE(background ? manager.partialsLoading.value().is<Loading::BackgroundLoading>()
                               : manager.partialsLoading.value().is<Loading::Loading>());
        manager.getThreads(std::nullopt, !background);
        // A link to a thread during the load is not lost: that load selects it.
        const std::string linked = background ? "A" : "B";
        manager.getThreads(linked, false);
        ASSERT_TRUE(fetched(manager));
        EXPECT_EQ(threads.count(Route::list), before + 1);
        EXPECT_EQ(current(manager), linked);
    }
}

TEST_F(ThreadList, TheSelectionFollowsTheRequestedOrTheCurrentThreadElseTheFirst) {
    serve({thread("A", "2024-05-03T10:00:00Z"), thread("B", "2024-05-02T10:00:00Z"), thread("C", "2024-05-01T10:00:00Z")});
    struct Case {
        std::optional<std::string> select;
        std::string expected;
    };
    const Case cases[] = {{"C", "C"}, {std::nullopt, "C"}, {"nope", "A"}, {"B", "B"}, {std::nullopt, "B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select.value_or("(none)"));
        const auto before = manager.currentPartial.value();
        manager.getThreads(c.select, true);
        ASSERT_TRUE(drainMainQueue([&] { return manager.partialsLoading.value().finishedLoading() && manager.currentPartial.value() != before; }));
        EXPECT_EQ(current(manager), c.expected);
    }
    // A thread that went away: the first one takes its place; none once the list is empty.
    threads.refuseNext(Route::list, 200); // a refusal body is no list: the selection stays
    manager.getThreads(std::nullopt, true);
    ASSERT_TRUE(drainMainQueue([&] { return threads.count(Route::list) == 6 && manager.partialsLoading.value().finishedLoading(); }));
    EXPECT_EQ(current(manager), "B");
}

TEST_F(ThreadList, AnEmptyListLeavesNoThreadCurrent) {
    serve({thread("A", "2024-05-03T10:00:00Z")});
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(fetched(manager));
    EXPECT_EQ(current(manager), "A");
    env.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, R"({"threads": [], "links": {}})"));
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(drainMainQueue([&] { return ids(manager).empty() && fetched(manager); }));
    EXPECT_EQ(current(manager), "none");
}

TEST_F(ThreadList, FailuresKeepTheListAndReportByKind) {
    serve({thread("A", "2024-05-03T10:00:00Z")});
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(fetched(manager));

    threads.refuseNext(Route::list, 500);
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(drainMainQueue([&] { return manager.partialsLoading.value().is<Loading::Error>(); }));
    EXPECT_EQ(manager.partialsLoading.value().get<Loading::Error>()->error, cloud::CloudError::httpError(500));
    EXPECT_TRUE(loggedContaining("<failedToGetThreads> failed to get threads: CloudError:"));

    env.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, R"({"threads": [{"id": "x"}], "links": {}})"));
    for (bool background : {true, false}) {
        SCOPED_TRACE(background);
        // The loading state is published before the request goes out, so once the
        // backend has it a finished state is this fetch's.
        const auto asked = env.backend.requests("/v1/thread").size();
        manager.getThreads(std::nullopt, background);
        ASSERT_TRUE(drainMainQueue(
            [&] { return env.backend.requests("/v1/thread").size() == asked + 1 && manager.partialsLoading.value().finishedLoading(); }));
        const auto state = manager.partialsLoading.value();
        if (background) {
            EXPECT_TRUE(state.is<Loading::Success>());
        } else {
            ASSERT_TRUE(state.is<Loading::Error>());
            EXPECT_FALSE(state.get<Loading::Error>()->error.has_value());
        }
        EXPECT_EQ(ids(manager), std::vector<std::string>{"A"});
        EXPECT_EQ(current(manager), "A");
    }
    EXPECT_TRUE(loggedContaining("<failDecodeThreads> failed to decode threads keyNotFound at threads[0].u_at"));
}

TEST_F(ThreadList, AListLargerThanAllowedIsRefusedIntoTheErrorStateAndKeepsTheListShown) {
    serve({thread("A", "2024-05-03T10:00:00Z")});
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(fetched(manager));

    cloud::TransferLimits limits;
    limits.threadList = 16 * 1024;
    ScopedTransferLimits scoped(limits);
    env.backend.on("GET", "/v1/thread", FakeBackend::Reply::endlessBody(R"({"links": {}, "threads": [)", QByteArray(4096, ' ')));
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(drainMainQueue([&] { return manager.partialsLoading.value().is<Loading::Error>(); }));
    const auto error = manager.partialsLoading.value().get<Loading::Error>()->error;
    ASSERT_TRUE(error && error->is<cloud::CloudError::Wrapped>());
    EXPECT_NE(error->description().find("is larger than the 16384 bytes allowed"), std::string::npos) << error->description();
    EXPECT_TRUE(loggedContaining("<failedToGetThreads> failed to get threads: CloudError: Wrapped error: the answer to GET /v1/thread is larger"));
    EXPECT_EQ(ids(manager), std::vector<std::string>{"A"});
}

TEST_F(ThreadList, AThreadSharedWithTheUserCountsAnAcceptedInviteOnEachFetch) {
    serve({thread("S", "2024-05-03T10:00:00Z", false, false)});
    RecordedEvents events;
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(fetched(manager));
    EXPECT_TRUE(events.of(telemetry::Command::threads_invite_accepted).empty());
    manager.getThreads(std::nullopt, true);
    ASSERT_TRUE(drainMainQueue([&] { return threads.count(Route::list) == 2 && fetched(manager); }));
    EXPECT_EQ(events.of(telemetry::Command::threads_invite_accepted).size(), 1u);
}

TEST_F(ThreadList, ANewThreadGoesAfterThePinnedOnesBecomesCurrentAndIsNeverListedTwice) {
    serve({thread("P", "2024-04-01T10:00:00Z", true), thread("A", "2024-05-03T10:00:00Z")});
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(fetched(manager));

    std::optional<bool> created;
    bool onMain = false;
    AskVelmoraThread::Reference ref{"m1", "Standup", "us.zoom.xos", MemoryItem::Kind::transcription, QUrl()};
    manager.createThread("Plan", {ref}, [&](bool ok) {
        created = ok;
        onMain = DispatchQueue::isMainThread();
    });
    ASSERT_TRUE(drainMainQueue([&] { return created.has_value(); }));
    EXPECT_TRUE(*created);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(ids(manager), (std::vector<std::string>{"P", "thread-1", "A"}));
    EXPECT_EQ(current(manager), "thread-1");
    const auto body = QJsonDocument::fromJson(env.backend.requests("/v1/thread").back().body).object();
    EXPECT_EQ(body["title"].toString(), "Plan");
    EXPECT_EQ(body["references"].toArray()[0].toObject(), (QJsonObject{{"id", "m1"}, {"type", "transcription"}, {"name", "Standup"}}));

    // The same thread again: listed once, still made current.
    manager.setCurrentPartial(manager.partials.value()->partials.value()[0]);
    env.backend.on("POST", "/v1/thread", FakeBackend::Reply::json(200, QByteArray::fromStdString(ThreadJSON{.id = "thread-1"}.text())));
    created.reset();
    manager.createThread("Plan", {}, [&](bool ok) { created = ok; });
    ASSERT_TRUE(drainMainQueue([&] { return created.has_value(); }));
    EXPECT_EQ(ids(manager), (std::vector<std::string>{"P", "thread-1", "A"}));
    EXPECT_EQ(current(manager), "thread-1");
}

// A page is made when its request reaches the backend: one on its way while
// a thread is created or deleted here does not know of it, and must not take
// the new thread away (nor bring the deleted one back).
TEST_F(ThreadList, AThreadCreatedOrDeletedWhileAPageIsOnItsWayStaysSo) {
    serve({thread("P", "2024-04-01T10:00:00Z", true), thread("A", "2024-05-03T10:00:00Z"), thread("B", "2024-05-02T10:00:00Z")});
    const struct {
        const char* what;
        bool listedBefore;  // a page already shows
        const char* deleted; // also deleted while the page is on its way
        std::vector<std::string> expected;
    } cases[] = {
        {"the first page", false, nullptr, {"P", "thread-1", "A", "B"}},
        {"a later page", true, "A", {"P", "thread-2", "thread-1", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.listedBefore) {
            const auto asked = threads.count(Route::list);
            manager.getThreads(std::nullopt, false);
            ASSERT_TRUE(drainMainQueue([&] { return threads.count(Route::list) == asked + 1 && fetched(manager); }));
        }
        threads.hold(Route::list, true);
        const auto asked = threads.count(Route::list);
        manager.getThreads(std::nullopt, true);
        ASSERT_TRUE(threads.waitFor(Route::list, asked + 1)); // made, not yet written
        std::optional<bool> created;
        manager.createThread("", {}, [&](bool ok) { created = ok; });
        ASSERT_TRUE(drainMainQueue([&] { return created.has_value(); }));
        if (c.deleted) {
            manager.deleteThread(c.deleted);
            ASSERT_TRUE(drainMainQueue([&] { return !threads.thread(c.deleted); }));
            drainMainQueue();
        }
        const std::string made = "thread-" + std::to_string(c.listedBefore ? 2 : 1);
        ASSERT_EQ(current(manager), made);
        threads.hold(Route::list, false);
        ASSERT_TRUE(drainMainQueue([&] { return fetched(manager) && manager.partials.value(); }));
        EXPECT_EQ(ids(manager), c.expected);
        EXPECT_EQ(current(manager), made) << "the new thread stays open";
    }
    // The next page knows of both by itself.
    manager.getThreads(std::nullopt, true);
    ASSERT_TRUE(drainMainQueue([&] { return threads.count(Route::list) == 4 && fetched(manager); }));
    EXPECT_EQ(ids(manager), (std::vector<std::string>{"P", "thread-2", "thread-1", "B"}));
}

TEST_F(ThreadList, AFailedCreationAnswersFalseOnTheMainThread) {
    struct Case {
        FakeBackend::Reply reply;
        const char* key;
    };
    const Case cases[] = {{FakeBackend::Reply::json(500, "{}"), "<failToCreateThread> failed to create thread: CloudError:"},
                          {FakeBackend::Reply::json(200, R"({"thread": {}})"), "<failToDecodeThread> failed to decode thread: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        env.backend.on("POST", "/v1/thread", c.reply);
        std::optional<bool> created;
        bool onMain = false;
        manager.createThread("", {}, [&](bool ok) {
            created = ok;
            onMain = DispatchQueue::isMainThread();
        });
        ASSERT_TRUE(drainMainQueue([&] { return created.has_value(); }));
        EXPECT_FALSE(*created);
        EXPECT_TRUE(onMain);
        EXPECT_TRUE(loggedContaining(c.key));
        EXPECT_EQ(current(manager), "none");
    }
}

TEST_F(ThreadList, DeletingMovesTheSelectionToThePreviousEntryClampedAndNoneWhenEmpty) {
    struct Case {
        std::vector<std::string> list;
        std::string current;
        std::string deleted;
        std::vector<std::string> after;
        std::string expected;
    };
    const Case cases[] = {
        {{"a", "b", "c", "d", "e"}, "d", "d", {"a", "b", "c", "e"}, "c"},
        {{"a", "b", "c"}, "a", "a", {"b", "c"}, "b"},
        {{"a", "b", "c"}, "c", "b", {"a", "c"}, "c"},
        {{"a"}, "a", "a", {}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted + " of " + std::to_string(c.list.size()));
        std::vector<AskVelmoraThreadPartialPtr> list;
        for (const auto& id : c.list) {
            threads.add(thread(id, "2024-05-01T10:00:00Z"));
            list.push_back(std::make_shared<AskVelmoraThreadPartial>(id, "", QDateTime::currentDateTimeUtc(), false, AskVelmoraThread::Owner{}));
        }
        manager.partials.send(std::make_shared<VmThreads>(list, VmThreadsLinks{}));
        for (const auto& p : list) {
            if (p->id == c.current) manager.setCurrentPartial(p);
        }
        int changes = 0;
        auto sub = manager.objectWillChange.sink([&](const Manager::Change&) { ++changes; });
        manager.deleteThread(c.deleted);
        ASSERT_TRUE(drainMainQueue([&] { return changes == 1; }));
        EXPECT_EQ(ids(manager), c.after);
        EXPECT_EQ(current(manager), c.expected);
    }
}

TEST_F(ThreadList, AFailedDeletionIsLoggedAndChangesNothing) {
    serve({thread("A", "2024-05-03T10:00:00Z"), thread("B", "2024-05-02T10:00:00Z")});
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(fetched(manager));
    threads.refuseNext(Route::remove, 500);
    manager.deleteThread("A");
    ASSERT_TRUE(drainMainQueue([] { return loggedContaining("<failDeleteThread> failed to delete threads CloudError:"); }));
    drainMainQueue();
    EXPECT_EQ(ids(manager), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(current(manager), "A");

    Manager unloaded{false};
    unloaded.deleteThread("A");
    EXPECT_EQ(threads.count(Route::remove), 1u);
}

TEST_F(ThreadList, ARenameReplacesTheSameThreadsRenameStillRunning) {
    serve({thread("A", "2024-05-03T10:00:00Z")});
    threads.delay(Route::rename, 3000);
    threads.refuseNext(Route::rename, 500, 2);
    manager.updateThread("A", "first");
    ASSERT_TRUE(threads.waitFor(Route::rename, 1)); // on its way: the answer takes 3 s
    manager.updateThread("A", "second");
    ASSERT_TRUE(threads.waitFor(Route::rename, 2));
    ASSERT_TRUE(drainMainQueue([] { return loggedContaining("<failUpdateThread> failed to update thread A: CloudError:"); }));
    // The first answer came first; had its request not been cancelled, it would have been logged by now.
    const auto logged = loggedMessages();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(), [](const std::string& m) { return m.find("<failUpdateThread>") == 0; }), 1);
    EXPECT_FALSE(loggedContaining("first"));
}

TEST_F(ThreadList, ResetForgetsTheListUntilTheNextFetch) {
    serve({thread("A", "2024-05-03T10:00:00Z")});
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(fetched(manager));
    manager.reset();
    EXPECT_EQ(manager.partials.value(), nullptr);
    EXPECT_EQ(current(manager), "none");
    EXPECT_FALSE(manager.threadsVisible.value());
    manager.getThreads(std::nullopt, false);
    ASSERT_TRUE(drainMainQueue([&] { return manager.partials.value() != nullptr; }));
    EXPECT_EQ(current(manager), "A");
}

TEST(ThreadPages, DecodingKeepsTheOrderAndNeedsBothKeys) {
    auto empty = VmThreads::decode(JSON::parse(R"({"threads": [], "links": {}})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE((*empty)->partials.value().empty());
    EXPECT_EQ((*empty)->links, VmThreadsLinks{});

    auto page = VmThreads::decode(JSON::parse(R"({"threads": [)" + partialJSON("b", "2024-05-01T10:00:00Z") + "," +
                                              partialJSON("a", "2024-05-02T10:00:00Z", true, false, "Trip") + R"(], "links": {"next": "n"}})"));
    ASSERT_TRUE(page);
    const auto list = (*page)->partials.value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->id, "b");
    EXPECT_EQ(list[1]->title.value(), "Trip");
    EXPECT_TRUE(list[1]->pinned);
    EXPECT_EQ(list[1]->owner, (AskVelmoraThread::Owner{"Ada", false}));
    EXPECT_EQ((*page)->links.next, std::optional<std::string>("n"));

    for (const std::string& bad : std::vector<std::string>{R"({"threads": []})", R"({"links": {}})", R"({"threads": [], "links": {"prev": 3}})",
                                  R"({"threads": [)" + partialJSON("a", "2024-05-01T10:00:00.5Z") + R"(], "links": {}})",
                                  R"({"threads": [{"id": "a", "title": "", "u_at": "2024-05-01T10:00:00Z", "pinned": 1, "owner": {"name": "", "is_me": true}}], "links": {}})",
                                  R"({"threads": [{"id": "a", "title": "", "u_at": "2024-05-01T10:00:00Z", "pinned": "true", "owner": {"name": "", "is_me": true}}], "links": {}})"}) {
        EXPECT_FALSE(VmThreads::decode(JSON::parse(bad))) << bad;
    }
}

TEST(ThreadPages, RepositionPassesOverPinnedEntriesAndPublishesTwice) {
    auto at = [](const char* text) { return *readISO8601(text); };
    struct Case {
        std::string moved;
        const char* movedTo;
        std::vector<std::string> expected;
        int changes;
    };
    const Case cases[] = {
        {"B", "2024-05-04T10:00:00Z", {"P", "B", "A"}, 2},
        {"A", "2024-03-01T10:00:00Z", {"P", "B", "A"}, 2},
        {"nope", "2024-05-04T10:00:00Z", {"P", "A", "B"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved);
        std::vector<AskVelmoraThreadPartialPtr> list;
        const AskVelmoraThread::Owner me{"", true};
        list.push_back(std::make_shared<AskVelmoraThreadPartial>("P", "", at("2024-04-01T10:00:00Z"), true, me));
        list.push_back(std::make_shared<AskVelmoraThreadPartial>("A", "", at("2024-05-03T10:00:00Z"), false, me));
        list.push_back(std::make_shared<AskVelmoraThreadPartial>("B", "", at("2024-05-02T10:00:00Z"), false, me));
        VmThreads page(list, {});
        for (const auto& p : list) {
            if (p->id == c.moved) p->updatedAt.send(at(c.movedTo));
        }
        int changes = -1;
        auto sub = page.partials.sink([&](const auto&) { ++changes; });
        page.reposition(c.moved);
        std::vector<std::string> ids;
        for (const auto& p : page.partials.value()) ids.push_back(p->id);
        EXPECT_EQ(ids, c.expected);
        EXPECT_EQ(changes, c.changes);
    }
    // Two entries of one id: both go, the first comes back.
    const AskVelmoraThread::Owner me{"", true};
    auto first = std::make_shared<AskVelmoraThreadPartial>("X", "first", at("2024-05-05T10:00:00Z"), false, me);
    VmThreads twice({std::make_shared<AskVelmoraThreadPartial>("A", "", at("2024-05-03T10:00:00Z"), false, me), first,
                     std::make_shared<AskVelmoraThreadPartial>("X", "second", at("2024-05-05T10:00:00Z"), false, me)},
                    {});
    twice.reposition("X");
    ASSERT_EQ(twice.partials.value().size(), 2u);
    EXPECT_EQ(twice.partials.value()[0], first);
}

// Renames are sent by the shared manager; the clock is the test's.
class TitleRenames : public ::testing::Test {
protected:
    void SetUp() override {
        env.auth->signIn();
        threads.add(ThreadBackend::Thread{.id = "t1"});
    }
    int renamesLogged() {
        const auto logged = loggedMessages();
        return static_cast<int>(std::count(logged.begin(), logged.end(), std::string("updating thread t1")));
    }
    std::vector<std::string> titlesSent() {
        std::vector<std::string> out;
        for (const auto& r : env.backend.requests("/v1/thread/t1")) {
            if (r.method == "PATCH") out.push_back(QJsonDocument::fromJson(r.body).object()["title"].toString().toStdString());
        }
        return out;
    }

    CloudEnvironment env;
    ThreadBackend threads{env.backend};
    FrozenClock clock;
};

TEST_F(TitleRenames, EditsAreSentOnceSettledAndRepeatsAreDropped) {
    struct Step {
        int advanceMs;            // before the change
        std::optional<std::string> title; // none: only time passes
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"the title at the start is never sent", {{1000, std::nullopt}}, {}},
        {"a change at once after the start is sent", {{0, "early"}, {1000, std::nullopt}}, {"early"}},
        {"a change within 200 ms of the start is sent", {{100, "early"}, {1000, std::nullopt}}, {"early"}},
        {"typed back to the start's title within the quiet time sends nothing", {{50, "X"}, {100, "Start"}, {300, std::nullopt}}, {}},
        {"two changes 100 ms apart send the later once", {{500, "one"}, {100, "two"}, {199, std::nullopt}, {1, std::nullopt}}, {"two"}},
        {"back and forth, then the same again", {{500, "B"}, {300, "A"}, {300, "A"}, {300, std::nullopt}}, {"B", "A"}},
        {"a change back within the quiet time sends nothing new", {{500, "B"}, {300, "C"}, {100, "B"}, {300, std::nullopt}}, {"B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.backend.clearRequests();
        const int before = renamesLogged();
        AskVelmoraThreadPartial partial("t1", "Start", QDateTime::currentDateTimeUtc(), false, AskVelmoraThread::Owner{});
        int expectedLogged = before;
        for (const auto& step : c.steps) {
            clock->advance(step.advanceMs);
            // Each rename reaches the backend before the next may replace it.
            if (renamesLogged() > expectedLogged) {
                expectedLogged = renamesLogged();
                ASSERT_TRUE(drainMainQueue([&] { return static_cast<int>(titlesSent().size()) == expectedLogged - before; }));
            }
            if (step.title) partial.title.send(*step.title);
        }
        clock->advance(1000);
        // A title that settles while another rename is under way is sent once that one has answered.
        ASSERT_TRUE(drainMainQueue([&] { return titlesSent().size() >= c.sent.size() && renamesLogged() - before == static_cast<int>(titlesSent().size()); }));
        drainMainQueue();
        EXPECT_EQ(renamesLogged() - before, static_cast<int>(c.sent.size()));
        EXPECT_EQ(titlesSent(), c.sent);
        EXPECT_EQ(clock->pending(), 0u);
    }
}

TEST_F(TitleRenames, IdlePartialsWaitOnNoTimer) {
    std::vector<std::unique_ptr<AskVelmoraThreadPartial>> many;
    for (int i = 0; i < 100; ++i) {
        many.push_back(std::make_unique<AskVelmoraThreadPartial>("t" + std::to_string(i), "x", QDateTime::currentDateTimeUtc(), false,
                                                                 AskVelmoraThread::Owner{}));
    }
    EXPECT_EQ(clock->pending(), 0u);
    many[3]->title.send("y");
    EXPECT_EQ(clock->pending(), 1u);
}

} // namespace
