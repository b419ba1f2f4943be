// The chat view model against the fake backend's real server-sent events:
// opening threads, posting questions, answers streamed in chunks (with a
// status other than 200, an unreadable event, a broken connection), switching
// and clearing threads mid-answer, regenerating, naming and copying.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "AskTestSupport.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "Platform/sim/SimulatedSharedApplication.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "VelmoraKit/cloud/EventSource.h"
#include "support/StreamedReplies.h"
#include "support/ThreadBackend.h"
#include "support/TutorialBackend.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Route = ThreadBackend::Route;
using Loading = AskVelmoraViewModel::LoadingState;
using RequestState = VelmoraResponseMessage::RequestState;

namespace {

QJsonObject message(const QString& id, const QString& role, const QString& text, const QString& date) {
    QJsonObject m{{"id", id}, {"role", role}, {"text", text}, {"date", date}, {"owner", QJsonObject{{"name", "Ada"}, {"is_me", true}}}};
    if (role != "user") m["sources"] = QJsonArray{};
    return m;
}

class Chat : public ::testing::Test {
protected:
    void SetUp() override {
        env.auth->signIn();
        app = platform::sim::SimulatedSharedApplication::install();
        ThreadBackend::Thread t1{.id = "t1", .title = "", .updatedAt = "2024-05-01T10:00:00Z"};
        t1.messages = QJsonArray{message("q0", "user", "First question", "2024-05-01T09:00:00Z"),
                                 message("a0", "velmora", "First answer", "2024-05-01T09:00:05Z")};
        threads.add(t1);
        threads.add({.id = "t2", .title = "Other", .updatedAt = "2024-04-01T10:00:00Z"});
        threads.add({.id = "p", .title = "Pinned", .updatedAt = "2024-03-01T10:00:00Z", .pinned = true});
    }

    AskVelmoraThreadPartialPtr entry(const std::string& id) {
        if (!manager.partials.value()) {
            manager.getThreads(std::nullopt, false);
            drainMainQueue([&] { return manager.partials.value() != nullptr; });
        }
        for (const auto& p : manager.partials.value()->partials.value()) {
            if (p->id == id) return p;
        }
        return nullptr;
    }
    void open(const std::string& id) {
        chat.select(entry(id));
        ASSERT_TRUE(drainMainQueue([&] { return chat.threadLoadingState.value().finishedLoading(); }));
        ASSERT_TRUE(chat.thread.value());
    }
    std::shared_ptr<VelmoraResponseMessage> lastAnswer() {
        const auto messages = chat.thread.value()->messages.value();
        return std::dynamic_pointer_cast<VelmoraResponseMessage>(messages.back());
    }
    bool answered() {
        return drainMainQueue([&] { return chat.queryLoadingState.value().is<Loading::Idle>(); });
    }
    static VmTextFieldQuery typed(const std::string& text) { return VmTextFieldQuery::plain(" " + text); }

    CloudEnvironment env;
    ThreadBackend threads{env.backend};
    AskVelmoraThreadManager manager{false};
    AskVelmoraViewModel chat{manager};
    std::shared_ptr<platform::sim::SimulatedSharedApplication> app;
};

TEST_F(Chat, SelectingOpensTheThreadOnceAndNoneClosesIt) {
    open("t1");
    EXPECT_TRUE(chat.threadLoadingState.value().is<Loading::Success>());
    EXPECT_EQ(chat.thread.value()->messages.value().size(), 2u);
    EXPECT_EQ(chat.partial()->id, "t1");
    const auto details = threads.count(Route::details);
    chat.select(entry("t1"));
    drainMainQueue();
    EXPECT_EQ(threads.count(Route::details), details);

    chat.select(nullptr);
    EXPECT_EQ(chat.thread.value(), nullptr);
    EXPECT_TRUE(chat.threadLoadingState.value().is<Loading::Idle>());
    chat.select(nullptr);
    EXPECT_EQ(threads.count(Route::details), details);

    threads.refuseNext(Route::details, 500);
    chat.select(entry("t2"));
    EXPECT_TRUE(chat.threadLoadingState.value().is<Loading::Loading>());
    ASSERT_TRUE(drainMainQueue([&] { return chat.threadLoadingState.value().finishedLoading(); }));
    EXPECT_EQ(chat.threadLoadingState.value().get<Loading::Error>()->error, cloud::CloudError::httpError(500));
    EXPECT_EQ(chat.thread.value(), nullptr);
}

TEST_F(Chat, AnAnswerStreamsInChunksWithItsSources) {
    open("t1");
    const QJsonArray sources{ThreadBackend::source("s1", "snapshot", "Doc"), ThreadBackend::source("s1", "snapshot", "Same id"),
                             ThreadBackend::source("s2", "transcript", "Standup"), QJsonObject{{"id", "bad"}}};
    threads.setAnswers({ThreadBackend::answer({"Hel", "lo", " world"}, sources, 40)});
    RecordedEvents events;

    std::vector<RequestState> states;
    std::vector<std::string> texts;
    ASSERT_TRUE(chat.ask(VmTextFieldQuery::plain(" Where is it?"), false, false));
    auto answer = lastAnswer();
    auto s1 = answer->requestState.sink([&](RequestState s) { states.push_back(s); });
    auto s2 = answer->text.sink([&](const std::string& t) { texts.push_back(t); });
    const auto messages = chat.thread.value()->messages.value();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2]->text.value(), "Where is it?");
    EXPECT_EQ(dynamic_cast<UserMessage&>(*messages[2]).vmTextFieldReference.text, " Where is it?");
    EXPECT_TRUE(chat.queryLoadingState.value().is<Loading::Loading>());

    ASSERT_TRUE(answered());
    EXPECT_EQ(answer->text.value(), "Hello world");
    EXPECT_EQ(texts, (std::vector<std::string>{"", "Hel", "Hello", "Hello world"}));
    EXPECT_EQ(states, (std::vector<RequestState>{RequestState::started, RequestState::streaming, RequestState::ended}));
    std::vector<std::string> ids;
    for (const auto& s : answer->sources.value()) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_TRUE(loggedContaining("<failDecodeVelmoraSource> failed to decode velmora response source: keyNotFound at title"));

    const auto asked = env.backend.requests("/v1/thread/t1/message");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "PATCH");
    EXPECT_EQ(asked[0].query.queryItemValue("stream"), "true");
    EXPECT_EQ(QJsonDocument::fromJson(asked[0].body).object(),
              (QJsonObject{{"question", " Where is it?"}, {"references", QJsonArray{}}, {"refresh", false}}));
    const auto entered = events.of(telemetry::Command::ask_velmora_question_entered);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].second, (std::map<std::string, std::string>{{"is_suggested", "false"}}));
}

TEST_F(Chat, SourcesThatDoNotDecodeAreLoggedOncePerEventAndAnAnswerKeepsABoundedNumber) {
    open("t1");
    auto many = [](const QString& prefix, int count, bool decodable) {
        QJsonArray list;
        for (int i = 0; i < count; ++i) {
            const QString id = prefix + QString::number(i);
            list.append(decodable ? ThreadBackend::source(id, "snapshot", id) : QJsonObject{{"id", id}});
        }
        return list;
    };
    QJsonArray broken = many("bad", 20'000, false);
    broken.append(ThreadBackend::source("s1", "snapshot", "Doc"));
    const QJsonArray plenty = many("s", 3'000, true);
    threads.setAnswers({FakeBackend::Reply::events(
        {ThreadBackend::event(ThreadBackend::eventData("a", broken)), ThreadBackend::event(ThreadBackend::eventData("b", plenty))}, 20)});
    const auto logged = loggedMessages().size();
    ASSERT_TRUE(chat.ask(typed("Q"), false, false));
    auto answer = lastAnswer();
    std::vector<std::size_t> counts;
    auto sub = answer->sources.sink([&](const auto& list) { counts.push_back(list.size()); });
    ASSERT_TRUE(answered());
    EXPECT_EQ(answer->text.value(), "ab");
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, AskVelmoraViewModel::maxSourcesPerAnswer}));
    EXPECT_EQ(answer->sources.value().front().id, "s0");
    EXPECT_EQ(answer->sources.value().back().id, "s" + std::to_string(AskVelmoraViewModel::maxSourcesPerAnswer - 1));

    const auto all = loggedMessages();
    std::vector<std::string> lines;
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(logged); it != all.end(); ++it) {
        if (it->find("sources") != std::string::npos || it->starts_with("<failDecodeVelmoraSource>")) lines.push_back(*it);
    }
    ASSERT_EQ(lines.size(), 2u); // a line for each event, not for each source
    EXPECT_TRUE(lines[0].starts_with("<failDecodeVelmoraSource> failed to decode velmora response source: keyNotFound at title")) << lines[0];
    EXPECT_NE(lines[0].find("20000 of 20001 sources could not be read"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("<tooManyVelmoraSources> 2000 of 3000 sources were left out")) << lines[1];
}

TEST_F(Chat, EventsThatAreNoJSONAreLoggedAtEachTenfoldOfTheirCount) {
    open("t1");
    const QByteArray broken = "event: group_thread_response\ndata: {not json\n\n";
    std::vector<QByteArray> events(1'234, broken);
    events.push_back(ThreadBackend::event(ThreadBackend::eventData("kept")));
    threads.setAnswers({FakeBackend::Reply::events(events, 0)});
    const auto logged = loggedMessages().size();
    ASSERT_TRUE(chat.ask(typed("Q"), false, false));
    auto answer = lastAnswer();
    ASSERT_TRUE(answered());
    EXPECT_EQ(answer->text.value(), "kept");
    const auto all = loggedMessages();
    std::vector<std::string> lines;
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(logged); it != all.end(); ++it)
        if (it->starts_with("<failDecodeAskVelmoraEvent>")) lines.push_back(*it);
    EXPECT_EQ(lines, (std::vector<std::string>{"<failDecodeAskVelmoraEvent> skipped an answer event that is no JSON",
                                               "<failDecodeAskVelmoraEvent> skipped 10 answer events that are no JSON",
                                               "<failDecodeAskVelmoraEvent> skipped 100 answer events that are no JSON",
                                               "<failDecodeAskVelmoraEvent> skipped 1000 answer events that are no JSON"}));
}

TEST_F(Chat, AnEventThatIsNotValidUtf8KeepsWhatDecodesAndIsLoggedOnce) {
    open("t1");
    // A proxy cut "é" (C3 A9) between two events, twice.
    auto raw = [](const QByteArray& text) { return "event: group_thread_response\ndata: {\"response\":[\"" + text + "\"]}\n\n"; };
    threads.setAnswers({FakeBackend::Reply::events({raw("caf\xC3"), raw("\xA9 au lait, "), raw("caf\xC3"), raw("\xA9 noir")}, 10)});
    const auto logged = loggedMessages().size();
    ASSERT_TRUE(chat.ask(typed("Q"), false, false));
    auto answer = lastAnswer();
    ASSERT_TRUE(answered());
    const std::string lost = "\xEF\xBF\xBD"; // U+FFFD
    EXPECT_EQ(answer->text.value(), "caf" + lost + lost + " au lait, caf" + lost + lost + " noir");
    const auto all = loggedMessages();
    const auto told = std::count_if(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end(),
                                    [](const std::string& m) { return m.find("not valid UTF-8") != std::string::npos; });
    EXPECT_EQ(told, 1);
}

TEST_F(Chat, QuestionsWithReferencesSendThePlaceholderTextAndObjects) {
    open("t1");
    auto reference = std::make_shared<GeneralReference>();
    reference->id = "m1";
    reference->type = "transcript";
    reference->name = "Standup";
    const auto query = VmTextFieldQuery::build({ReferenceTextInput(ReferenceTextInput::TextType::stringText, "Summarise"),
                                                ReferenceTextInput(ReferenceTextInput::TextType::stringReference, "", reference)});
    RecordedEvents events;
    ASSERT_TRUE(chat.ask(query, false, true));
    ASSERT_TRUE(answered());
    const auto body = QJsonDocument::fromJson(env.backend.requests("/v1/thread/t1/message")[0].body).object();
    EXPECT_EQ(body["question"].toString(), " Summarise reference_0");
    EXPECT_EQ(body["references"].toArray()[0].toObject(), (QJsonObject{{"id", "m1"}, {"type", "transcript"}, {"name", "reference_0"}}));
    EXPECT_EQ(chat.thread.value()->messages.value()[2]->text.value(), "Summarise Standup");
    const auto entered = events.of(telemetry::Command::ask_velmora_question_entered);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].second, (std::map<std::string, std::string>{{"is_suggested", "true"}, {"suggested_card", " Summarise reference_0"}}));
}

TEST_F(Chat, GuardsRefuseBusyBlankAndThreadlessQuestions) {
    EXPECT_FALSE(chat.ask(typed("No thread"), false, false));
    EXPECT_EQ(app->beeps(), 0);
    open("t1");
    EXPECT_FALSE(chat.ask(VmTextFieldQuery::plain("  \n "), false, false));
    EXPECT_EQ(app->beeps(), 1);
    threads.setAnswers({ThreadBackend::answer({"a", "b"}, {}, 200)});
    ASSERT_TRUE(chat.ask(typed("One"), false, false));
    EXPECT_FALSE(chat.ask(typed("Two"), false, false));
    EXPECT_EQ(app->beeps(), 1);
    ASSERT_TRUE(answered());
    EXPECT_EQ(chat.thread.value()->messages.value().size(), 4u);
    EXPECT_EQ(threads.count(Route::ask), 1u);
}

TEST_F(Chat, HowAStreamEndsTable) {
    struct Case {
        const char* what;
        FakeBackend::Reply reply;
        std::string text;
        std::optional<std::string> failure; // logged under failReceiveAskVelmoraMessage
    };
    const QByteArray broken = "event: group_thread_response\ndata: {not json\n\n";
    auto event = [](const char* fragment) { return ThreadBackend::event(ThreadBackend::eventData(fragment)); };
    const Case cases[] = {
        {"a status other than 200 after some text", FakeBackend::Reply::events({event("par"), event("tial")}, 20, 500), "partial",
         "The event group_thread_response is completed with an error"},
        {"an unreadable event is skipped", FakeBackend::Reply::events({event("be"), broken, event("fore"), event(" after")}, 20), "before after",
         std::nullopt},
        {"the connection breaks", FakeBackend::Reply::events({event("cut "), event("off")}, 20).droppedAtEnd(), "cut off", ""},
        {"an event with sources only", FakeBackend::Reply::events({ThreadBackend::event(QJsonObject{{"sources", QJsonArray{}}})}), "",
         std::nullopt},
    };
    open("t1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        threads.setAnswers({c.reply});
        const auto logged = loggedMessages().size();
        ASSERT_TRUE(chat.ask(typed(c.what), false, false));
        auto answer = lastAnswer();
        ASSERT_TRUE(answered());
        EXPECT_EQ(answer->text.value(), c.text);
        EXPECT_EQ(answer->requestState.value(), RequestState::ended);
        const auto all = loggedMessages();
        const std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end());
        auto has = [&](const std::string& part) {
            return std::any_of(since.begin(), since.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; });
        };
        EXPECT_EQ(has("<failReceiveAskVelmoraMessage> failed velmora response: "), c.failure.has_value());
        if (c.failure) {
            EXPECT_TRUE(has(*c.failure));
        }
        EXPECT_FALSE(has(c.what)); // the question never reaches the log
    }
    EXPECT_TRUE(loggedContaining("<failDecodeAskVelmoraEvent> skipped an answer event that is no JSON"));
}

TEST_F(Chat, TheFirstEventStartsStreamingEvenWithoutText) {
    open("t1");
    threads.setAnswers({FakeBackend::Reply::events({ThreadBackend::event(QJsonObject{{"response", QJsonArray{}}}),
                                                    ThreadBackend::event(ThreadBackend::eventData("late"))},
                                                   2000)});
    ASSERT_TRUE(chat.ask(typed("Q"), false, false));
    auto answer = lastAnswer();
    ASSERT_TRUE(drainMainQueue([&] { return answer->requestState.value() == RequestState::streaming; }));
    EXPECT_EQ(answer->text.value(), "");
    ASSERT_TRUE(answered());
    EXPECT_EQ(answer->text.value(), "late");
}

TEST_F(Chat, SwitchingOrClearingMidAnswerEndsItAndClosesTheStream) {
    for (bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "clear" : "switch");
        open("t1");
        auto first = ThreadBackend::answer({"one "}, {}, 0);
        first.chunks.push_back({ThreadBackend::event(ThreadBackend::eventData("never")), 60'000});
        threads.setAnswers({first});
        ASSERT_TRUE(chat.ask(typed("Slow"), false, false));
        auto answer = lastAnswer();
        ASSERT_TRUE(drainMainQueue([&] { return answer->text.value() == "one "; }));
        if (clearing) {
            chat.clearThread();
            EXPECT_TRUE(chat.threadLoadingState.value().is<Loading::Loading>());
        } else {
            chat.select(entry("t2"));
            EXPECT_EQ(chat.thread.value(), nullptr);
            EXPECT_TRUE(chat.threadLoadingState.value().is<Loading::Loading>());
        }
        EXPECT_EQ(answer->requestState.value(), RequestState::ended);
        EXPECT_TRUE(chat.queryLoadingState.value().is<Loading::Idle>());
        EXPECT_TRUE(env.backend.waitForStreamsClosed());
        ASSERT_TRUE(drainMainQueue([&] { return chat.threadLoadingState.value().finishedLoading(); }));
        if (clearing) {
            EXPECT_TRUE(chat.threadLoadingState.value().is<Loading::Success>());
            EXPECT_TRUE(chat.thread.value()->messages.value().empty());
            EXPECT_TRUE(threads.thread("t1")->messages.isEmpty());
        }
        EXPECT_EQ(answer->text.value(), "one ");
        chat.select(nullptr);
    }
}

TEST_F(Chat, AFailedClearKeepsTheMessages) {
    open("t1");
    RecordedEvents events;
    threads.refuseNext(Route::clear, 500);
    chat.clearThread();
    ASSERT_TRUE(drainMainQueue([&] { return chat.threadLoadingState.value().finishedLoading(); }));
    EXPECT_TRUE(chat.threadLoadingState.value().is<Loading::Error>());
    EXPECT_EQ(chat.thread.value()->messages.value().size(), 2u);
    EXPECT_TRUE(loggedContaining("<failClearThread> failed to clear thread CloudError:"));
    EXPECT_EQ(events.of(telemetry::Command::ask_velmora_chat_cleared).size(), 1u);
}

TEST_F(Chat, StoppingEndsTheAnswerAndFreesTheChat) {
    open("t1");
    auto slow = ThreadBackend::answer({"so far"}, {}, 0);
    slow.keepOpen = true;
    threads.setAnswers({slow});
    ASSERT_TRUE(chat.ask(typed("Slow"), false, false));
    auto answer = lastAnswer();
    ASSERT_TRUE(drainMainQueue([&] { return answer->text.value() == "so far"; }));
    chat.stopStreaming();
    EXPECT_EQ(answer->requestState.value(), RequestState::ended);
    EXPECT_EQ(chat.streamEventSource(), nullptr);
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
    threads.setAnswers({ThreadBackend::answer({"next"})});
    ASSERT_TRUE(chat.ask(typed("Next"), false, false));
    ASSERT_TRUE(answered());
    EXPECT_EQ(lastAnswer()->text.value(), "next");
    EXPECT_EQ(answer->text.value(), "so far");
}

TEST_F(Chat, AskingMovesTheThreadToTheTopOfTheUnpinnedEntries) {
    open("t2");
    ASSERT_EQ(manager.partials.value()->partials.value()[2]->id, "t2");
    ASSERT_TRUE(chat.ask(typed("Bump"), false, false));
    std::vector<std::string> ids;
    for (const auto& p : manager.partials.value()->partials.value()) ids.push_back(p->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"p", "t2", "t1"}));
    EXPECT_GT(chat.partial()->updatedAt.value(), QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate));
    ASSERT_TRUE(answered());
}

TEST_F(Chat, TutorialMarksOnlyWhileTheChecklistIsLoaded) {
    TutorialBackend learn(env.backend);
    open("t1");
    ASSERT_TRUE(chat.ask(typed("Before the checklist"), false, false));
    ASSERT_TRUE(answered());
    EXPECT_TRUE(learn.completionRequests().empty());

    std::optional<bool> fetched;
    LearnVelmoraManager::shared().fetchTutorials([&](bool) { fetched = true; });
    ASSERT_TRUE(drainMainQueue([&] { return fetched.has_value(); }));
    // "A1" is completed in the checklist: only the question with a reference marks "A2".
    ASSERT_TRUE(chat.ask(typed("Plain"), false, false));
    ASSERT_TRUE(answered());
    auto reference = std::make_shared<GeneralReference>();
    reference->id = "x";
    reference->name = "X";
    ASSERT_TRUE(chat.ask(VmTextFieldQuery::build({ReferenceTextInput(ReferenceTextInput::TextType::stringReference, "", reference)}), false, false));
    ASSERT_TRUE(answered());
    ASSERT_TRUE(learn.waitFor(TutorialBackend::Route::complete, 1));
    EXPECT_EQ(learn.completionRequests(), std::vector<std::string>{"A2"});
}

TEST_F(Chat, RegenerateAsksTheEarlierQuestionAgainWithRefresh) {
    open("t1");
    const auto messages = chat.thread.value()->messages.value();
    chat.regenerate(messages[0]->id, chat.thread.value()); // the first message has nothing before it
    chat.regenerate("nope", chat.thread.value());
    EXPECT_EQ(chat.thread.value()->messages.value().size(), 2u);

    RecordedEvents events;
    chat.selectOption(VmTooltipOption::regenerate, messages[1], chat.thread.value());
    ASSERT_TRUE(answered());
    const auto body = QJsonDocument::fromJson(env.backend.requests("/v1/thread/t1/message").back().body).object();
    EXPECT_EQ(body["question"].toString(), "First question");
    EXPECT_TRUE(body["refresh"].toBool());
    EXPECT_EQ(chat.thread.value()->messages.value().size(), 4u);
}

TEST_F(Chat, NamingUsesTheFirstQuestionTrimmedAndOnlyWhenUntitled) {
    open("t1");
    chat.nameThreadIfUntitled("ignored");
    EXPECT_EQ(chat.partial()->title.value(), "First question");
    // Recorded once answered.
    ASSERT_TRUE(drainMainQueue([&] { return env.backend.requests("/v1/thread/t1").size() == 2; }));
    EXPECT_EQ(QJsonDocument::fromJson(env.backend.requests("/v1/thread/t1").back().body).object()["title"].toString(), "First question");

    chat.nameThreadIfUntitled("again");
    EXPECT_EQ(chat.partial()->title.value(), "First question");

    env.backend.on("GET", "/v1/thread/t9", FakeBackend::Reply::json(200, QByteArray::fromStdString(ThreadJSON{.id = "t9", .title = ""}.text())));
    chat.select(std::make_shared<AskVelmoraThreadPartial>("t9", "", QDateTime::currentDateTimeUtc(), false, AskVelmoraThread::Owner{}));
    ASSERT_TRUE(drainMainQueue([&] { return chat.thread.value() != nullptr; }));
    chat.nameThreadIfUntitled("  Why now?\n");
    EXPECT_EQ(chat.partial()->title.value(), "Why now?");
}

TEST_F(Chat, CopyPutsTheAnswersTextOnThePasteboard) {
    auto pasteboard = platform::sim::SimulatedPasteboard::install();
    open("t1");
    chat.selectOption(VmTooltipOption::copyToClipboard, chat.thread.value()->messages.value()[1], chat.thread.value());
    ASSERT_FALSE(pasteboard->items().empty());
    EXPECT_EQ(pasteboard->items()[0].dataForType(platform::kPasteboardTypeString), QByteArray("First answer"));
}

} // namespace

// Streams bounded by size, silence and time, on a clock the test moves.
class BoundedChat : public Chat {
protected:
    void SetUp() override {
        Chat::SetUp();
        saved = cloud::StreamedText::defaultLimits();
        cloud::StreamedText::setDefaultLimits({.maxBytes = 1000, .mergeSeconds = 0.05, .idleSeconds = 30, .totalSeconds = 300});
    }
    void TearDown() override { cloud::StreamedText::setDefaultLimits(saved); }
    cloud::StreamedText::Limits saved;
    FrozenClock clock;
};

TEST_F(BoundedChat, PiecesArrivingTogetherReachTheAnswerAsOneText) {
    open("t1");
    threads.setAnswers({repeated(ThreadBackend::event(ThreadBackend::eventData("ab")), 400)});
    ASSERT_TRUE(chat.ask(typed("Q"), false, false));
    auto answer = lastAnswer();
    int texts = 0;
    auto counting = answer->text.sink([&](const std::string&) { ++texts; });
    ASSERT_TRUE(answered());
    EXPECT_EQ(answer->text.value().size(), 800u);
    EXPECT_EQ(answer->notice.value(), "");
    // The clock stands still: the first piece, then the rest at the end (plus the value at subscribing).
    EXPECT_LE(texts, 3);
}

TEST_F(BoundedChat, AStreamPastABoundEndsWithItsTextKeptAndSaysWhy) {
    struct Case {
        const char* what;
        FakeBackend::Reply reply;
        double advance; // once text has come
        std::string notice;
        bool eventsGoOn = false; // the clock moves in steps shorter than the idle limit, an event in each
    };
    const QByteArray piece = ThreadBackend::event(ThreadBackend::eventData("0123456789"));
    const Case cases[] = {
        {"a long answer is cut at the size limit", repeated(piece, -1), 0,
         "This answer is too long to show in full, so it stops here."},
        {"a stream that goes quiet", quiet({piece, piece}), 30,
         "The answer stopped arriving, so it ends here. Ask again for a full answer."},
        {"a stream that drips past the deadline", dripping(piece, 5), 300,
         "The answer took too long, so it was stopped here. Ask again for a full answer.", true},
    };
    open("t1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        threads.setAnswers({c.reply});
        ASSERT_TRUE(chat.ask(typed("Q"), false, false));
        auto answer = lastAnswer();
        ASSERT_TRUE(drainMainQueue([&] { return answer->requestState.value() != RequestState::started; }));
        for (int step = 0; c.eventsGoOn && step < 29; ++step) {
            const auto before = answer->text.value().size();
            clock.advance(10'000);
            ASSERT_TRUE(drainMainQueue([&] { return answer->text.value().size() > before; }));
        }
        if (c.eventsGoOn) {
            // Just short of the deadline nothing ends.
            clock.advance(9'999);
            EXPECT_EQ(answer->requestState.value(), RequestState::streaming);
            clock.advance(1);
        } else if (c.advance > 0) {
            // Both events in (the second is shown once the clock moves on), then a second short of the idle limit.
            for (int i = 0; i < 400 && answer->text.value().size() < 20; ++i) {
                clock.advance(50);
                drainMainQueue([&] { return answer->text.value().size() >= 20; }, 50ms);
            }
            ASSERT_EQ(answer->text.value().size(), 20u);
            clock.advance(static_cast<std::int64_t>(c.advance * 1000) - 1000);
            EXPECT_EQ(answer->requestState.value(), RequestState::streaming);
            clock.advance(1000);
        }
        ASSERT_TRUE(answered());
        EXPECT_EQ(answer->requestState.value(), RequestState::ended);
        EXPECT_EQ(answer->notice.value(), c.notice);
        const std::string text = answer->text.value();
        EXPECT_EQ(text.size() % 10, 0u); // whole pieces, or cut at the limit
        EXPECT_LE(text.size(), 1000u);
        // The client has hung up on the stream, however fast it came.
        ASSERT_NE(chat.streamEventSource(), nullptr);
        EXPECT_EQ(chat.streamEventSource()->readyState(), cloud::EventSourceState::closed);
        EXPECT_TRUE(env.backend.waitForStreamsClosed());
        EXPECT_TRUE(loggedContaining("<stoppedAskVelmoraAnswer>"));
    }
}

TEST_F(BoundedChat, AFloodTheWindowCannotTakeIsCutLikeALongAnswer) {
    open("t1");
    // Events as fast as they are read while the main thread is held: the
    // stream ends at its backlog or its size, before the window took any.
    threads.setAnswers({repeated(ThreadBackend::event(ThreadBackend::eventData("x")), -1)});
    const auto logged = loggedMessages().size();
    ASSERT_TRUE(chat.ask(typed("Q"), false, false));
    auto answer = lastAnswer();
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
    ASSERT_TRUE(answered());
    EXPECT_EQ(answer->requestState.value(), RequestState::ended);
    EXPECT_EQ(answer->notice.value(), cloud::StreamedText::describe(cloud::StreamedText::Stop::tooLong));
    const auto all = loggedMessages();
    EXPECT_TRUE(std::none_of(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end(),
                             [](const std::string& m) { return m.starts_with("<failReceiveAskVelmoraMessage>"); }));
}
