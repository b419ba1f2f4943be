#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MeetingTestSupport.h"
#include "VelmoraKit/core/Telemetry.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"

namespace velmora::app {
namespace {

using namespace test_support;
using velmora::test::drainMainQueue;
using velmora::test::FakeBackend;
using MeetingState = MeetingViewModel::MeetingState;
using SourceState = MeetingViewModel::SourceState;
using SummaryState = MeetingViewModel::SummaryState;
using NotesState = MeetingViewModel::NotesState;
using Type = MeetingSpeaker::SpeakerType;

std::string expectedSourceText(const MeetingViewModel& model, const std::vector<std::string>& names) {
    const auto state = model.source.value();
    const auto& messages = state.get<SourceState::Success>()->value->transcription.messages;
    std::string out = "Transcript: \n\n";
    for (std::size_t i = 0; i < messages.size(); ++i)
        out += names[i] + " (" + messages[i].getFormattedMeetingDetailsTime() + ")\n" + std::string(messages[i].payload.content.view()) + "\n\n";
    return out;
}

TEST(MeetingViewModel, LoadsTheRecordThenItsFilesSpeakersAndTexts) {
    MeetingEnvironment env;
    env.meetings.add(weeklySync());
    auto model = env.open("m1");
    EXPECT_TRUE(model->meeting.value().is<MeetingState::Loading>());
    ASSERT_TRUE(env.waitLoaded(*model));

    const auto meeting = model->meeting.value();
    ASSERT_TRUE(meeting.is<MeetingState::Success>());
    EXPECT_EQ(meeting.get<MeetingState::Success>()->value.title, "Weekly sync");
    ASSERT_TRUE(model->source.value().is<SourceState::Success>());
    EXPECT_EQ(model->source.value().get<SourceState::Success>()->value->transcription.messages.size(), 3u);
    ASSERT_TRUE(model->summary.value().is<SummaryState::Success>());
    ASSERT_TRUE(model->notesLoadingState.value().is<NotesState::Success>());
    EXPECT_EQ(model->notesLoadingState.value().get<NotesState::Success>()->value, "Bring the slides.");

    // One speaker per distinct label, in order of first appearance, named from the record's maps.
    const auto speakers = model->speakers.value();
    ASSERT_EQ(speakers.size(), 2u);
    EXPECT_EQ(speakers[0].label, "Speaker_A");
    EXPECT_EQ(speakers[0].type, Type::confirmed);
    EXPECT_EQ(speakers[0].userProvidedLabel, "Alice");
    EXPECT_EQ(speakers[1].type, Type::unconfirmed);
    EXPECT_EQ(speakers[1].systemProvidedLabel, "Bob");
    EXPECT_EQ(speakers[0].id.size(), 16u);

    EXPECT_EQ(model->sourceText.value(), expectedSourceText(*model, {"Alice", "Bob", "Alice"}));
    // The summary names the speakers known when it was built: none yet if it came first.
    EXPECT_THAT(model->summaryText.value().value_or(""),
                ::testing::AnyOf("Summary: \n\nDecisions\nAlice and Bob agreed.\n\nNext\nShip it.\n\n",
                                 "Summary: \n\nDecisions\nSpeaker A and Speaker_B agreed.\n\nNext\nShip it.\n\n"));

    for (const auto* path : {"/v1/meeting/m1", "/v1/blob/m1-source", "/v1/blob/m1-summary", "/v1/blob/m1-notes"})
        EXPECT_EQ(env.cloud.backend.requests(path).size(), 1u) << path;
    // The downloaded copies are gone once read.
    EXPECT_TRUE(env.tempFiles("m1-").empty());
}

TEST(MeetingViewModel, ARecordWithoutFilesLoadsNothingElse) {
    MeetingEnvironment env;
    env.meetings.add({.id = "bare"});
    auto model = env.open("bare");
    ASSERT_TRUE(env.waitLoaded(*model));
    ASSERT_TRUE(model->meeting.value().is<MeetingState::Success>());
    EXPECT_TRUE(model->source.value().is<SourceState::Idle>());
    EXPECT_TRUE(model->summary.value().is<SummaryState::Idle>());
    EXPECT_TRUE(model->notesLoadingState.value().is<NotesState::Idle>());
    EXPECT_TRUE(model->speakers.value().empty());
    EXPECT_FALSE(model->sourceText.value() || model->summaryText.value());
    EXPECT_TRUE(env.cloud.backend.requests("/v1/blob/bare-source").empty());
}

TEST(MeetingViewModel, EmptyTranscriptAndSummaryGiveTheHeadingsAlone) {
    MeetingEnvironment env;
    MeetingBackend::Meeting m{.id = "empty"};
    m.transcript = std::vector<MeetingBackend::Message>{};
    m.summary = std::vector<MeetingBackend::Section>{};
    env.meetings.add(m);
    auto model = env.open("empty");
    ASSERT_TRUE(env.waitLoaded(*model));
    EXPECT_TRUE(model->speakers.value().empty());
    EXPECT_EQ(model->sourceText.value(), "Transcript: \n\n");
    EXPECT_EQ(model->summaryText.value(), "Summary: \n\n");
}

TEST(MeetingViewModel, EachFailureEndsItsOwnStateWithItsLogLine) {
    struct Case {
        const char* name;
        std::function<void(MeetingEnvironment&)> arrange;
        std::function<bool(const MeetingViewModel&)> ended;
        const char* key;
        std::string message; // logged exactly when not empty
    };
    const std::vector<Case> cases{
        {"meeting request fails",
         [](auto& env) { env.cloud.backend.on("GET", "/v1/meeting/m1", FakeBackend::Reply::json(500, "{}")); },
         [](const auto& m) {
             const auto s = m.meeting.value();
             const auto* e = s.template get<MeetingState::Error>();
             return e && e->error && e->error->cloudError() && *e->error->cloudError() == cloud::CloudError::httpError(500) &&
                    m.source.value().template is<SourceState::Idle>();
         },
         "failFetchMeeting", "failed to fetch meeting with id m1"},
        {"answer without a record",
         [](auto& env) { env.cloud.backend.on("GET", "/v1/meeting/m1", FakeBackend::Reply::json(200, R"({"meeting": {}})")); },
         [](const auto& m) {
             const auto s = m.meeting.value();
             const auto* e = s.template get<MeetingState::Error>();
             return e && e->error && std::holds_alternative<VelmoraError>(e->error->value);
         },
         "failDecodeMeetingV2", ""},
        {"record that is a text",
         [](auto& env) { env.cloud.backend.on("GET", "/v1/meeting/m1", FakeBackend::Reply::json(200, R"({"transcript": "m1"})")); },
         [](const auto& m) { return m.meeting.value().template is<MeetingState::Error>(); }, "failDecodeMeetingV2", ""},
        {"transcript of another shape",
         [](auto& env) { env.meetings.putBlob("m1-source", R"({"lines": []})"); },
         [](const auto& m) {
             return m.source.value().template is<SourceState::Error>() && m.summary.value().template is<SummaryState::Success>() &&
                    m.notesLoadingState.value().template is<NotesState::Success>() && m.speakers.value().empty();
         },
         "failParseMeetingTranscription", ""},
        {"transcript download fails",
         [](auto& env) { env.cloud.backend.on("GET", "/v1/blob/m1-source", FakeBackend::Reply::json(404, "{}")); },
         [](const auto& m) { return m.source.value().template is<SourceState::Error>(); }, "failLoadMeetingTranscription",
         "failed to load meeting transcription m1-source: CloudError: HTTP 404"},
        {"summary that is no JSON",
         [](auto& env) { env.meetings.putBlob("m1-summary", "not json"); },
         [](const auto& m) { return m.summary.value().template is<SummaryState::Error>() && m.source.value().template is<SourceState::Success>(); },
         "failParseMeetingSummary", ""},
        {"summary download fails",
         [](auto& env) { env.cloud.backend.on("GET", "/v1/blob/m1-summary", FakeBackend::Reply::json(500, "{}")); },
         [](const auto& m) { return m.summary.value().template is<SummaryState::Error>(); }, "failLoadMeetingSummary", ""},
        {"notes download fails",
         [](auto& env) { env.cloud.backend.on("GET", "/v1/blob/m1-notes", FakeBackend::Reply::json(404, "{}")); },
         [](const auto& m) { return m.notesLoadingState.value().template is<NotesState::Error>(); }, "failFetchMeetingNotes",
         "failed to fetch notes for m1-notes CloudError: HTTP 404"},
        // Notes that are no text end in the error state, not an endless spinner.
        {"notes that are not UTF-8",
         [](auto& env) { env.meetings.putBlob("m1-notes", QByteArray("\xff\xfe\x00notes", 8)); },
         [](const auto& m) { return m.notesLoadingState.value().template is<NotesState::Error>(); }, "failFetchMeetingNotesText", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingEnvironment env;
        env.meetings.add(weeklySync());
        c.arrange(env);
        auto model = env.open("m1");
        ASSERT_TRUE(env.waitLoaded(*model));
        EXPECT_TRUE(c.ended(*model));
        if (c.message.empty()) {
            EXPECT_TRUE(velmora::test::loggedContaining("<" + std::string(c.key) + ">")) << c.key;
        } else {
            EXPECT_TRUE(velmora::test::wasLogged(c.key, c.message)) << c.key;
        }
        EXPECT_TRUE(env.tempFiles("m1-").empty());
    }
}

TEST(MeetingViewModel, ARecordOrFilePastTheLimitOfItsKindEndsItsStateWithTheRefusal) {
    cloud::TransferLimits limits;
    limits.meeting = 8 * 1024;
    limits.transcript = limits.summary = limits.notes = 64 * 1024;
    velmora::test::ScopedTransferLimits scoped(limits);
    const QByteArray endless(16 * 1024, ' ');
    struct Case {
        const char* path;
        std::function<bool(const MeetingViewModel&)> ended;
        const char* key;
    };
    const std::vector<Case> cases{
        {"/v1/meeting/m1", [](const auto& m) { return m.meeting.value().template is<MeetingState::Error>(); }, "failFetchMeeting"},
        {"/v1/blob/m1-source",
         [](const auto& m) { return m.source.value().template is<SourceState::Error>() && m.summary.value().template is<SummaryState::Success>(); },
         "failLoadMeetingTranscription"},
        {"/v1/blob/m1-summary", [](const auto& m) { return m.summary.value().template is<SummaryState::Error>(); }, "failLoadMeetingSummary"},
        {"/v1/blob/m1-notes", [](const auto& m) { return m.notesLoadingState.value().template is<NotesState::Error>(); }, "failFetchMeetingNotes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        MeetingEnvironment env;
        env.meetings.add(weeklySync());
        env.cloud.backend.on("GET", c.path, FakeBackend::Reply::endlessBody("{", endless));
        auto model = env.open("m1");
        ASSERT_TRUE(env.waitLoaded(*model));
        EXPECT_TRUE(c.ended(*model));
        EXPECT_TRUE(velmora::test::loggedContaining("<" + std::string(c.key) + ">")) << c.key;
        EXPECT_TRUE(velmora::test::loggedContaining("the answer to GET " + std::string(c.path) + " is larger than the"));
        EXPECT_TRUE(env.tempFiles("m1-").empty());
    }
}

TEST(MeetingViewModel, SpeakerLookUpAndLabelReplacement) {
    auto speaker = [](std::string label, std::optional<std::string> user, std::optional<std::string> system) {
        return MeetingSpeaker("id-" + label, label, std::move(user), std::move(system), std::nullopt);
    };
    const std::vector<MeetingSpeaker> list{speaker("Speaker_A", "Alice", std::nullopt), speaker("Speaker A", std::nullopt, "Ann"),
                                           speaker("Speaker_B", std::nullopt, std::nullopt), speaker("Speaker_C", std::nullopt, "Cy")};
    struct Lookup {
        std::string label;
        std::optional<std::string> id;
    };
    for (const auto& c : std::vector<Lookup>{{"Alice", "id-Speaker_A"},       // by user-given name first
                                             {"Speaker A", "id-Speaker_A"},   // then by letter: the first with it
                                             {"Speaker_B", "id-Speaker_B"},
                                             {"Speaker A B", std::nullopt},   // three parts: no letter
                                             {"Guest", std::nullopt},
                                             {"Speaker a", std::nullopt}}) {  // letters are case-sensitive
        const auto found = MeetingViewModel::speaker(c.label, list);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.id) << c.label;
    }

    struct Replace {
        std::string text;
        std::string expected;
    };
    for (const auto& c : std::vector<Replace>{
             {"Speaker A thanked Speaker_B", "Alice thanked Speaker B"},
             {"Speaker_C and Speaker_C", "Cy and Cy"},
             {"Speaker Z spoke", "Speaker Z spoke"},          // no speaker has the letter
             {"Speaker AB left", "AliceB left"},              // the match is "Speaker A"
             {"speaker a", "speaker a"},
             {"", ""},
         }) {
        EXPECT_EQ(MeetingViewModel::replaceSpeakerLabels(c.text, list), c.expected) << c.text;
    }
}

TEST(MeetingViewModel, LabelsWithOneOrThreePartsAreNotLookedUpByLetter) {
    MeetingEnvironment env;
    MeetingBackend::Meeting m{.id = "odd"};
    m.transcript = std::vector<MeetingBackend::Message>{{"Guest", 0, 1, "Hi"}, {"Speaker A B", 1, 2, "Hello"}, {"Speaker A", 2, 3, "Hey"}};
    m.userSpeakers = {{"A", "Alice"}};
    env.meetings.add(m);
    auto model = env.open("odd");
    ASSERT_TRUE(env.waitLoaded(*model));
    const auto speakers = model->speakers.value();
    ASSERT_EQ(speakers.size(), 3u);
    EXPECT_EQ(speakers[0].type, Type::unknown);
    // Three parts take the second as the key when the list is built...
    EXPECT_EQ(speakers[1].userProvidedLabel, "Alice");
    // ...but have no letter, so the text names them by the label.
    EXPECT_EQ(model->sourceText.value(), expectedSourceText(*model, {"Guest", "Speaker A B", "Alice"}));
}

TEST(MeetingViewModel, NamingASpeakerConfirmsItSendsEveryNameAndRebuildsTheTexts) {
    MeetingEnvironment env;
    env.meetings.add(weeklySync());
    velmora::test::RecordedEvents events;
    auto model = env.open("m1");
    ASSERT_TRUE(env.waitLoaded(*model));
    const auto bob = model->speakers.value()[1];

    ASSERT_TRUE(model->assignSpeakerName(bob, "Dana", false));
    EXPECT_EQ(model->speakers.value()[1].type, Type::confirmed);
    EXPECT_EQ(model->speakers.value()[1].userProvidedLabel, "Dana");
    ASSERT_TRUE(drainMainQueue([&] { return model->sourceText.value() == expectedSourceText(*model, {"Alice", "Dana", "Alice"}); }));
    ASSERT_TRUE(drainMainQueue([&] { return model->summaryText.value() == "Summary: \n\nDecisions\nAlice and Dana agreed.\n\nNext\nShip it.\n\n"; }));

    const auto patches = env.cloud.backend.requests("/v1/meeting/m1");
    ASSERT_EQ(patches.back().method, "PATCH");
    EXPECT_EQ(JSON::parse(patches.back().body), JSON::parse(R"({"user_speakers": {"A": "Alice", "B": "Dana"}})"));
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "Patch transcript success 'Speaker_B' => 'Dana'"));
    // The record the page holds is not changed by naming.
    EXPECT_EQ(model->meeting.value().get<MeetingState::Success>()->value.userSpeakers->size(), 1u);

    ASSERT_TRUE(model->assignSpeakerName(model->speakers.value()[0], "Alicia", true));
    drainMainQueue();
    const auto assigned = events.of(telemetry::Command::meeting_detail_speaker_assigned);
    ASSERT_EQ(assigned.size(), 2u);
    EXPECT_EQ(assigned[0].second.at("source"), "assign");
    EXPECT_EQ(assigned[1].second.at("source"), "create");
}

TEST(MeetingViewModel, NamingIsRefusedForUnknownOrLetterlessSpeakersAndRevertedWhenTheBackendRefuses) {
    MeetingEnvironment env;
    MeetingBackend::Meeting m = weeklySync();
    m.transcript->push_back({"Guest", 4000, 4001, "Bye"});
    env.meetings.add(m);
    auto model = env.open("m1");
    ASSERT_TRUE(env.waitLoaded(*model));
    const auto before = env.cloud.backend.requestCount();

    MeetingSpeaker stranger("nobody", "Speaker_Q", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(model->assignSpeakerName(stranger, "Q", false));
    // "Guest" has no letter: its name would share a key with every other such speaker.
    const auto guest = model->speakers.value()[2];
    EXPECT_FALSE(model->assignSpeakerName(guest, "Gina", false));
    EXPECT_EQ(model->speakers.value()[2], guest);
    drainMainQueue();
    EXPECT_EQ(env.cloud.backend.requestCount(), before);

    env.cloud.backend.on("PATCH", "/v1/meeting/m1", FakeBackend::Reply::json(500, "{}"));
    const auto bob = model->speakers.value()[1];
    ASSERT_TRUE(model->assignSpeakerName(bob, "Dana", false));
    EXPECT_EQ(model->speakers.value()[1].userProvidedLabel, "Dana");
    ASSERT_TRUE(drainMainQueue([&] { return model->speakers.value()[1] == bob; }));
    EXPECT_TRUE(velmora::test::wasLogged("patchTranscriptError", "failed to patch transcript CloudError: HTTP 500"));
}

TEST(MeetingViewModel, TheNewestTextBuildIsTheOnePublished) {
    MeetingEnvironment env;
    env.meetings.add(weeklySync());
    auto model = env.open("m1");
    ASSERT_TRUE(env.waitLoaded(*model));
    const auto transcript = model->source.value().get<SourceState::Success>()->value->transcription;
    auto renamed = model->speakers.value();
    renamed[0].userProvidedLabel = "Ada";
    // Two builds back to back; only the later one's text may stand at the end.
    model->updateSourceText(transcript);
    model->speakers.send(renamed);
    model->updateSourceText(transcript);
    const auto expected = expectedSourceText(*model, {"Ada", "Bob", "Ada"});
    ASSERT_TRUE(drainMainQueue([&] { return model->sourceText.value() == expected; }));
    drainMainQueue();
    EXPECT_EQ(model->sourceText.value(), expected);
}

} // namespace
} // namespace velmora::app

namespace velmora::app {
namespace {

TEST(MeetingViewModelSearch, EachSearchThatStaysFiveSecondsIsOneUsageEvent) {
    test_support::MeetingEnvironment env;
    env.meetings.add(test_support::weeklySync());
    velmora::test::RecordedEvents events;
    auto model = env.open("m1");
    ASSERT_TRUE(test_support::MeetingEnvironment::waitLoaded(*model));
    auto searched = [&] { return events.of(telemetry::Command::meeting_detail_transcript_searched).size(); };

    env.advance(10);
    EXPECT_EQ(searched(), 0u); // the field's first value is no search
    model->searchedText.send("re");
    env.advance(3);
    model->searchedText.send("reu");
    env.advance(4.9);
    EXPECT_EQ(searched(), 0u);
    env.advance(0.1);
    EXPECT_EQ(searched(), 1u);
    EXPECT_TRUE(events.of(telemetry::Command::meeting_detail_transcript_searched)[0].second.empty());
    // Cleared, too, counts once it stays.
    model->searchedText.send("");
    env.advance(5);
    EXPECT_EQ(searched(), 2u);
}

} // namespace
} // namespace velmora::app
