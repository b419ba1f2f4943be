// The models of the dot's AI widgets against the fake backend's real
// server-sent events: the summary of each kind of document, the highlighter's
// operations and their hour-long cache, the selection taken through the
// simulated application's copy and the pasteboard put back, and text
// generation with its history. Streams end normally, with another status,
// with a dropped connection, and are replaced mid-answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QJsonArray>
#include <QJsonDocument>

#include "DotFixture.h"
#include "Platform/sim/SimulatedKeyResponder.h"
#include "Platform/sim/SimulatedMetadataIndex.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "Velmora/ask/AskTestSupport.h"
#include "Velmora/dot/TextSelectionOption.h"
#include "Velmora/dot/widgets/SummarizerViewModel.h"
#include "Velmora/dot/widgets/ZidozerivAiGenerateViewModel.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/cloud/StreamedText.h"
#include "VelmoraKit/system/KeyEvents.h"
#include "Zudevoz/capture/DORManager.h"
#include "support/CloudTestSupport.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/StreamedReplies.h"
#include "support/ZidozerivBackend.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using zudevoz::DOR;
using Reply = FakeBackend::Reply;

namespace {

std::shared_ptr<DOR> document(const std::string& title, DOR::DORType type, JSON data,
                              std::optional<DOR::ContentType> contentType = std::nullopt, QUrl deepLink = QUrl("https://example.com/a")) {
    DOR::Fields f;
    f.id = "dor-1";
    f.title = title;
    f.type = type;
    f.application = "Notes";
    f.data = std::move(data);
    f.contentType = contentType;
    f.deepLink = std::move(deepLink);
    return std::make_shared<DOR>(std::move(f));
}

JSON extracted(const std::string& text) { return JSON::makeDictionary({{"extracted", JSON(text)}}); }

std::string errorOf(const AnswerState& state) {
    const auto* e = state.get<AnswerState::Error>();
    return e && e->error ? e->error->description : "";
}
std::string textOf(const AnswerState& state) {
    const auto* s = state.get<AnswerState::Success>();
    return s ? s->value : "<none>";
}

struct Models : ::testing::Test {
    CloudEnvironment env;
    ZidozerivBackend ops{env.backend};
    Models() {
        env.auth->signIn();
        TextSelectionViewModel::clearCache();
    }
    ~Models() override {
        zudevoz::DORManager::frontmostDORSubject().send(nullptr);
        Profile::current().load()->send(nullptr);
    }
    void front(std::shared_ptr<DOR> dor) { zudevoz::DORManager::frontmostDORSubject().send(std::move(dor)); }
    // A signed-in user who takes answers in one reply.
    void optOutOfStreaming() {
        env.backend.on("GET", "/v1/feature_access", Reply::json(200, R"({"feature_access": ["opt_out_stream"]})"));
        Profile::current().load()->send(offMain([] {
            return std::make_shared<Profile>("u1", "Ada", "Lovelace", std::nullopt, "ada@velmora.app", std::nullopt, std::nullopt, false);
        }));
    }
};

} // namespace

// ---- the summary

TEST(SummaryContent, EachKindOfDocumentGivesItsText) {
    const struct {
        const char* what;
        std::shared_ptr<DOR> dor;
        std::optional<std::string> fileText;
        std::string content;
    } cases[] = {
        {"an article", document("Plan", DOR::DORType::web, extracted("Body text")), std::nullopt, "Plan\n\nBody text"},
        {"a page without text", document("Plan", DOR::DORType::web, JSON::makeDictionary({})), std::nullopt, "Plan\n\nPlan\n\n"},
        {"text that is no string", document("Plan", DOR::DORType::abstract, JSON::makeDictionary({{"extracted", JSON(5)}})),
         std::nullopt, "Plan\n\nPlan\n\n"},
        {"a conversation", document("Chat", DOR::DORType::abstract, extracted("ignored"), DOR::ContentType::thread), std::nullopt,
         "Chat\n\nChat\n\n"},
        {"a file read through the index", document("a.pdf", DOR::DORType::file, extracted("sensor text")), "File text",
         "a.pdf\n\nFile text"},
        {"an unreadable file with the sensor's text", document("a.pdf", DOR::DORType::file, extracted("sensor text")),
         std::nullopt, "a.pdf\n\nsensor text"},
        {"an unreadable file", document("a.pdf", DOR::DORType::file, JSON::makeDictionary({})), std::nullopt, "a.pdf\n\na.pdf\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SummarizerViewModel::content(*c.dor, c.fileText), c.content);
    }
}

TEST(SummaryContent, LongTextIsCutBetweenCharacters) {
    // 2-byte characters: a byte cap would split one.
    std::string body;
    for (int i = 0; i < 120000; ++i) body += "\xC3\xA9";
    const auto content = SummarizerViewModel::content(*document("T", DOR::DORType::web, extracted(body)), std::nullopt);
    EXPECT_EQ(QString::fromStdString(content).size(), 100000);
    EXPECT_EQ(content.substr(0, 3), "T\n\n");
    EXPECT_EQ(content.substr(content.size() - 2), "\xC3\xA9");
}

TEST_F(Models, TheSummaryStreamsInAndEndsFull) {
    front(document("Quarterly plan", DOR::DORType::web, extracted("We ship in May.")));
    ops.setAnswers({ZidozerivBackend::stream({"Ships ", "in May."}, 30)});
    auto model = std::make_shared<SummarizerViewModel>();
    std::vector<std::string> texts;
    auto sub = model->result.sink([&](const AnswerState& s) { texts.push_back(s.is<AnswerState::Success>() ? textOf(s) : "-"); });
    model->summarize(false);
    EXPECT_TRUE(model->result.value().is<AnswerState::Loading>());
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value(); }));
    EXPECT_EQ(texts, (std::vector<std::string>{"-", "-", "Ships ", "Ships in May."}));
    EXPECT_EQ(model->title.value(), "Quarterly plan");
    EXPECT_EQ(model->application.value(), "Notes");

    const auto runs = ops.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].path, "/v1/zidozeriv/highlight");
    EXPECT_EQ(runs[0].query.queryItemValue("stream"), "true");
    EXPECT_EQ(QJsonDocument::fromJson(runs[0].body).object(),
              (QJsonObject{{"type", "highlight"},
                           {"op", "summarize"},
                           {"vars", QJsonObject{{"content", "Quarterly plan\n\nWe ship in May."}, {"application", "Notes"}}},
                           {"refresh", false}}));
}

TEST_F(Models, WithoutADocumentNothingIsSent) {
    front(nullptr);
    auto model = std::make_shared<SummarizerViewModel>();
    model->summarize(false);
    EXPECT_EQ(errorOf(model->result.value()), VelmoraError::failExtractDOR().description());
    EXPECT_FALSE(model->isFullResponse.value());
    drainMainQueue();
    EXPECT_TRUE(ops.runs().empty());
    EXPECT_TRUE(wasLogged("summarizerFailExtractDOR", "failed to extract frontmost DOR for summarizer"));
}

TEST_F(Models, StreamsThatDoNotEndWellShowTheirError) {
    front(document("Plan", DOR::DORType::web, extracted("Body")));
    const struct {
        const char* what;
        Reply reply;
        std::string error;
    } cases[] = {
        {"another status at the end", ZidozerivBackend::stream({"Half"}, 0, 500), "is completed with an error"},
        {"a dropped connection", Reply::dropped(), ""},
        {"a connection cut short", ZidozerivBackend::stream({"Half"}).droppedAtEnd(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ops.setAnswers({c.reply});
        auto model = std::make_shared<SummarizerViewModel>();
        model->summarize(false);
        ASSERT_TRUE(drainMainQueue([&] { return model->result.value().is<AnswerState::Error>(); }));
        EXPECT_NE(errorOf(model->result.value()).find(c.error), std::string::npos) << errorOf(model->result.value());
        EXPECT_FALSE(model->isFullResponse.value());
    }
}

TEST_F(Models, RegeneratingMidAnswerDropsTheOldStream) {
    front(document("Plan", DOR::DORType::web, extracted("Body")));
    ops.setAnswers({ZidozerivBackend::held({"Old "}), ZidozerivBackend::stream({"New ", "answer"}, 20)});
    auto model = std::make_shared<SummarizerViewModel>();
    model->summarize(false);
    ASSERT_TRUE(drainMainQueue([&] { return textOf(model->result.value()) == "Old "; }));
    model->summarize(true);
    EXPECT_TRUE(model->result.value().is<AnswerState::Loading>());
    EXPECT_FALSE(model->isFullResponse.value());
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value(); }));
    EXPECT_EQ(textOf(model->result.value()), "New answer");
    EXPECT_EQ(ops.body(1)["refresh"].toBool(), true);
    EXPECT_EQ(ops.body(0)["refresh"].toBool(), false);
}

TEST_F(Models, AStreamWithoutContentStillEnds) {
    front(document("Plan", DOR::DORType::web, extracted("Body")));
    ops.setAnswers({ZidozerivBackend::stream({})});
    auto model = std::make_shared<SummarizerViewModel>();
    model->summarize(false);
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value(); }));
    EXPECT_EQ(textOf(model->result.value()), "");
}

TEST_F(Models, AFileIsReadThroughTheMetadataFacility) {
    auto index = platform::sim::SimulatedMetadataIndex::install();
    const auto pdf = env.appRoot / "Report.pdf";
    std::ofstream(pdf) << "%PDF-1.4";
    index->setText(pdf.string(), "Revenue grew.");
    front(document("Report.pdf", DOR::DORType::file, JSON::makeDictionary({}), std::nullopt,
                   QUrl::fromLocalFile(QString::fromStdString(pdf.string()))));
    auto model = std::make_shared<SummarizerViewModel>();
    model->summarize(false);
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value(); }));
    EXPECT_EQ(ops.body(0)["vars"].toObject()["content"].toString(), "Report.pdf\n\nRevenue grew.");

    // A file that cannot be read: the title block, and an answer all the same.
    front(document("Gone.pdf", DOR::DORType::file, JSON::makeDictionary({}), std::nullopt, QUrl::fromLocalFile("/nowhere/Gone.pdf")));
    model->summarize(false);
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value(); }));
    EXPECT_EQ(ops.body(1)["vars"].toObject()["content"].toString(), "Gone.pdf\n\nGone.pdf\n\n");
}

// ---- the highlighter's operations

TEST(HighlighterOptions, DecodeEveryUsableEntryInOrder) {
    const auto decoded = TextSelectionViewModel::decodeOptions(JSON::parse(
        R"({"ops": [["summarize", {"label": "Summarize", "icon": "https://i.test/s.png"}],
                    ["explain", {"label": 5}],
                    ["tone"],
                    [7, {"label": "No command"}],
                    "not an entry",
                    ["", {"label": "Empty command"}],
                    ["summarize", {"label": "Again"}]]})"));
    ASSERT_EQ(decoded.size(), 4u);
    EXPECT_EQ(decoded[0].label, "Summarize");
    EXPECT_EQ(decoded[0].icon, QUrl("https://i.test/s.png"));
    EXPECT_EQ(decoded[1].label, "explain");
    EXPECT_TRUE(decoded[1].icon.isEmpty());
    EXPECT_EQ(decoded[2].command, "tone");
    EXPECT_EQ(decoded[2].label, "tone");
    EXPECT_EQ(decoded[3].label, "Again");
    // Same command, same operation; ids tell the rows apart.
    EXPECT_EQ(decoded[0], decoded[3]);
    EXPECT_NE(decoded[0].id, decoded[3].id);
    for (const char* answer : {R"({})", R"({"ops": {"a": 1}})", R"([])"}) {
        EXPECT_TRUE(TextSelectionViewModel::decodeOptions(JSON::parse(answer)).empty()) << answer;
    }
}

TEST_F(Models, OperationsAreAskedForOnceAnHour) {
    FrozenClock clock;
    auto first = TextSelectionViewModel::make("com.example.notes");
    EXPECT_TRUE(first->options.value().is<TextSelectionViewModel::OptionsState::Loading>());
    ASSERT_TRUE(drainMainQueue([&] { return first->options.value().finishedLoading(); }));
    const auto listed = first->options.value().get<TextSelectionViewModel::OptionsState::Success>()->value;
    ASSERT_EQ(listed.size(), 3u);

    clock.advance(3599 * 1000);
    auto second = TextSelectionViewModel::make("com.google.Chrome");
    const auto secondState = second->options.value();
    const auto* cached = secondState.get<TextSelectionViewModel::OptionsState::Success>();
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->value[1].id, listed[1].id);
    EXPECT_EQ(ops.operationRequests().size(), 1u);
    EXPECT_EQ(ops.operationRequests()[0].query.queryItemValue("type"), "highlight");

    // An hour on: asked again; a failure shows its error and keeps the old entry.
    clock.advance(1000);
    ops.setOperations(Reply::json(500, "{}"));
    auto third = TextSelectionViewModel::make("com.example.notes");
    EXPECT_TRUE(third->options.value().is<TextSelectionViewModel::OptionsState::Loading>());
    ASSERT_TRUE(drainMainQueue([&] { return third->options.value().finishedLoading(); }));
    EXPECT_TRUE(third->options.value().is<TextSelectionViewModel::OptionsState::Error>());
    EXPECT_EQ(ops.operationRequests().size(), 2u);
}

// ---- the selection and a run

struct HighlighterRun : Models {
    DotDesktop desktop;
    std::shared_ptr<platform::sim::SimulatedPasteboard> pasteboard = platform::sim::SimulatedPasteboard::install();
    FrozenClock clock;

    HighlighterRun() {
        desktop.send(R"({"event": "focus", "ref": "notes.body"})");
        desktop.send(R"({"event": "select", "ref": "notes.body", "range": {"location": 0, "length": 10}})");
    }
    std::shared_ptr<TextSelectionOptionViewModel> option(const std::string& command = "explain") {
        return std::make_shared<TextSelectionOptionViewModel>(TextSelectionOption{"id", "Explain", command, {}}, "com.example.notes");
    }
    // Takes the selection, moving the clock past the copy's wait.
    std::optional<TextSelectionOptionViewModel::SelectedText> copy(TextSelectionOptionViewModel& model) {
        std::optional<TextSelectionOptionViewModel::SelectedText> out;
        std::mutex lock;
        model.copySelectedText([&](TextSelectionOptionViewModel::SelectedText r) {
            std::lock_guard guard(lock);
            out = std::move(r);
        });
        clock.advance(600);
        drainMainQueue([&] {
            std::lock_guard guard(lock);
            return out.has_value();
        });
        std::lock_guard guard(lock);
        return out;
    }
    std::vector<std::pair<std::string, std::string>> contents() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& item : pasteboard->items()) {
            for (const auto& type : item.types()) out.emplace_back(type, item.dataForType(type).value_or("<none>").toStdString());
        }
        return out;
    }
};

TEST_F(HighlighterRun, TheSelectionIsCopiedAndThePasteboardPutBack) {
    const struct {
        const char* what;
        std::vector<std::vector<std::pair<std::string, std::string>>> before;
    } cases[] = {
        {"an empty pasteboard", {}},
        {"one text", {{{platform::kPasteboardTypeString, "clipboard text"}}}},
        {"several items and types",
         {{{platform::kPasteboardTypeString, "first"}, {platform::kPasteboardTypeRTF, "{\\rtf1 first}"}},
          {{platform::kPasteboardTypeTIFF, "II*\x01"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<platform::PasteboardItem> items;
        for (const auto& item : c.before) {
            platform::PasteboardItem made;
            for (const auto& [type, data] : item) made.setData(QByteArray::fromStdString(data), type);
            items.push_back(made);
        }
        pasteboard->writeItems(items);
        const auto before = contents();
        auto model = option();
        const auto selected = copy(*model);
        ASSERT_TRUE(selected && *selected);
        EXPECT_EQ(**selected, "Buy apples");
        EXPECT_EQ(contents(), before);
    }
    // Command-C went to the application: down with Command, up 50 ms later on the clock.
    const auto posted = desktop.keys->posted();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[0].event.keyCode, 8);
    EXPECT_EQ(posted[0].event.flags, platform::kEventFlagCommand);
    EXPECT_EQ(posted[1].event.type, platform::kEventKeyUp);
}

TEST_F(HighlighterRun, NothingCopiedNeverTakesTheOldClipboard) {
    pasteboard->writeItems({});
    NSPasteboard::copy(*pasteboard, "my password");
    const struct {
        const char* what;
        const char* event;
    } cases[] = {
        {"no selection", R"({"event": "select", "ref": "notes.body", "range": {"location": 3, "length": 0}})"},
        {"an application whose copy does nothing", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.event) {
            desktop.send(c.event);
        } else {
            desktop.send(R"({"event": "select", "ref": "notes.body", "range": {"location": 0, "length": 3}})");
            platform::sim::keyResponder::setCopiesSelection("com.example.notes", false);
        }
        auto model = option();
        model->run(false);
        clock.advance(50);
        clock.advance(600);
        ASSERT_TRUE(drainMainQueue([&] { return model->responseState.value().is<AnswerState::Error>(); }));
        EXPECT_EQ(errorOf(model->responseState.value()), VelmoraError::failDetectSelectedString().description());
        EXPECT_EQ(contents(), (decltype(contents()){{platform::kPasteboardTypeString, "my password"}}));
    }
    platform::sim::keyResponder::setCopiesSelection("com.example.notes", true);
    drainMainQueue();
    EXPECT_TRUE(ops.runs().empty());
}

TEST_F(HighlighterRun, TheClipboardComesBackWhenTheModelGoesDuringTheWait) {
    // The card closed, the selection changed or the application switched:
    // the model is released after the copy and before its wait is over.
    pasteboard->writeItems({});
    NSPasteboard::copy(*pasteboard, "the user's own clipboard");
    const auto before = contents();
    auto model = option();
    model->run(false);
    clock.advance(50);
    ASSERT_TRUE(drainMainQueue([&] { return contents() != before; })) << "the application copied the selection";
    EXPECT_EQ(contents(), (decltype(contents()){{platform::kPasteboardTypeString, "Buy apples"}}));
    model.reset();
    clock.advance(600);
    EXPECT_TRUE(drainMainQueue([&] { return contents() == before; }, 10s)) << "the selection stayed on the clipboard";
    EXPECT_TRUE(ops.runs().empty()) << "nothing is sent for a released model";
}

TEST_F(HighlighterRun, ARunSendsTheSelectionAndStreamsTheAnswer) {
    ops.setAnswers({ZidozerivBackend::stream({"It means ", "food."}, 20), ZidozerivBackend::stream({"Again."})});
    auto model = option();
    std::vector<std::string> texts;
    auto sub = model->responseState.sink([&](const AnswerState& s) { texts.push_back(s.is<AnswerState::Success>() ? textOf(s) : "-"); });
    model->run(false);
    clock.advance(50);
    clock.advance(600);
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value(); }));
    EXPECT_EQ(textOf(model->responseState.value()), "It means food.");
    EXPECT_EQ(texts.back(), "It means food.");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "It means "), texts.end());
    const auto runs = ops.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].path, "/v1/zidozeriv/explain");
    EXPECT_EQ(QJsonDocument::fromJson(runs[0].body).object(),
              (QJsonObject{{"type", "highlight"},
                           {"op", "explain"},
                           {"vars", QJsonObject{{"content", "Buy apples"}, {"application", "com.example.notes"}}},
                           {"refresh", false}}));

    // Regenerate: reset, then a run with "refresh" true.
    model->resetResponse();
    EXPECT_FALSE(model->isFullResponse.value());
    model->run(true);
    clock.advance(50);
    clock.advance(600);
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value(); }));
    EXPECT_EQ(textOf(model->responseState.value()), "Again.");
    EXPECT_EQ(ops.body(1)["refresh"].toBool(), true);
}

TEST_F(HighlighterRun, UsersWhoOptedOutGetOneReply) {
    optOutOfStreaming();
    ops.setAnswers({ZidozerivBackend::plain("Whole answer")});
    auto model = option();
    std::vector<bool> full;
    auto sub = model->isFullResponse.sink([&](bool f) { full.push_back(f); });
    model->run(false);
    clock.advance(50);
    clock.advance(600);
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value(); }));
    EXPECT_EQ(textOf(model->responseState.value()), "Whole answer");
    EXPECT_FALSE(ops.runs()[0].query.hasQueryItem("stream"));
}

TEST_F(Models, StreamsPastTheirBoundsEndWithTheirReason) {
    struct SmallLimits {
        cloud::StreamedText::Limits saved = cloud::StreamedText::defaultLimits();
        SmallLimits() { cloud::StreamedText::setDefaultLimits({.maxBytes = 100, .mergeSeconds = 0.05, .idleSeconds = 30, .totalSeconds = 300}); }
        ~SmallLimits() { cloud::StreamedText::setDefaultLimits(saved); }
    } limits;
    FrozenClock clock;
    front(document("Plan", DOR::DORType::web, extracted("Body")));
    const QByteArray piece = ZidozerivBackend::event(QJsonObject{{"content", "0123456789"}});
    // Too long: cut at the limit, the text kept as the whole answer.
    ops.setAnswers({repeated(piece, 200), quiet({piece})});
    auto model = std::make_shared<SummarizerViewModel>();
    model->summarize(false);
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value(); }));
    EXPECT_EQ(textOf(model->result.value()), QString("0123456789").repeated(10).toStdString());
    EXPECT_TRUE(loggedContaining("<stoppedZidozerivAnswer> stopped a streamed answer: This answer is too long"));

    // Quiet: an error that says so once the idle limit has passed.
    model->summarize(true);
    ASSERT_TRUE(drainMainQueue([&] { return textOf(model->result.value()) == "0123456789"; }));
    clock.advance(29'999);
    EXPECT_TRUE(model->result.value().is<AnswerState::Success>());
    clock.advance(1);
    EXPECT_EQ(errorOf(model->result.value()), "The answer stopped arriving, so it ends here. Ask again for a full answer.");
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
}

TEST_F(Models, AFloodTheCardCannotTakeEndsTheSummaryAsCutNotFailed) {
    front(document("Plan", DOR::DORType::web, extracted("Body")));
    // Pieces as fast as they are read while the main thread is held: the
    // stream ends at its backlog or its size, before the card took any.
    ops.setAnswers({Reply::endlessBody({}, ZidozerivBackend::event(QJsonObject{{"content", "x"}}), "text/event-stream")});
    auto model = std::make_shared<SummarizerViewModel>();
    const auto logged = loggedMessages().size();
    model->summarize(false);
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
    ASSERT_TRUE(drainMainQueue([&] { return model->isFullResponse.value() || model->result.value().is<AnswerState::Error>(); }));
    EXPECT_EQ(errorOf(model->result.value()), "");
    EXPECT_TRUE(model->result.value().is<AnswerState::Success>());
    EXPECT_TRUE(model->isFullResponse.value());
    const auto all = loggedMessages();
    EXPECT_TRUE(std::any_of(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end(), [](const std::string& m) {
        return m.starts_with("<stoppedZidozerivAnswer> stopped a streamed answer: This answer is too long");
    }));
}

// ---- text generation

struct GenerationModel : Models {
    std::shared_ptr<ZidozerivAiGenerateViewModel> model = ZidozerivAiGenerateViewModel::make("com.example.notes");
    static VmTextFieldQuery prompt(const std::string& text) { return VmTextFieldQuery::plain(text); }
};

TEST_F(GenerationModel, APromptStreamsIntoTheHistory) {
    RecordedEvents events;
    ops.setAnswers({ZidozerivBackend::held({"Hel"}), ZidozerivBackend::stream({"Hel", "lo"})});
    auto query = prompt("Write a note");
    query.references = {JSON::makeDictionary({{"id", JSON("m1")}, {"type", JSON("snapshot")}, {"name", JSON("reference_0")}})};
    ASSERT_TRUE(model->generate(query, false, true));
    EXPECT_FALSE(model->streamEnded.value());
    ASSERT_TRUE(drainMainQueue([&] { return textOf(model->responseState.value()) == "Hel"; }));
    // A prompt while the answer arrives is dropped: no request, no event.
    EXPECT_FALSE(model->generate(prompt("Another"), false, true));
    EXPECT_EQ(events.of(telemetry::Command::velmora_dot_ws_operation_ran).size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(ops.runs()[0].body).object(),
              (QJsonObject{{"type", "generic"},
                           {"op", "custom"},
                           {"vars", QJsonObject{{"prompt", "Write a note"},
                                                {"application", "com.example.notes"},
                                                {"references", QJsonArray{QJsonObject{{"id", "m1"}, {"type", "snapshot"}, {"name", "reference_0"}}}}}},
                           {"refresh", false}}));
    EXPECT_EQ(ops.runs()[0].path, "/v1/zidozeriv/custom");
    model.reset();  // the widget goes: its stream is closed
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
}

TEST_F(GenerationModel, FinishedAnswersStayAndFailuresLetTheNextPromptThrough) {
    ops.setAnswers({ZidozerivBackend::stream({"Hel", "lo"}), ZidozerivBackend::stream({"x"}, 0, 500), ZidozerivBackend::stream({})});
    ASSERT_TRUE(model->generate(prompt("One"), false, true));
    ASSERT_TRUE(drainMainQueue([&] { return model->streamEnded.value(); }));
    ASSERT_EQ(model->previousResponses.value().size(), 1u);
    EXPECT_EQ(model->previousResponses.value()[0].response, "Hello");
    EXPECT_EQ(model->previousResponses.value()[0].prompt.text, "One");

    ASSERT_TRUE(model->generate(prompt("One"), true, false));
    ASSERT_TRUE(drainMainQueue([&] { return model->responseState.value().is<AnswerState::Error>(); }));
    EXPECT_TRUE(model->streamEnded.value());
    EXPECT_EQ(model->previousResponses.value().size(), 1u);
    EXPECT_EQ(ops.body(1)["refresh"].toBool(), true);

    // Taken after the failure; an answer without content ends the waiting.
    ASSERT_TRUE(model->generate(prompt("Two"), false, true));
    ASSERT_TRUE(drainMainQueue([&] { return model->streamEnded.value(); }));
    EXPECT_EQ(textOf(model->responseState.value()), "");
    ASSERT_EQ(model->previousResponses.value().size(), 2u);
    EXPECT_NE(model->previousResponses.value()[0].id, model->previousResponses.value()[1].id);
}

TEST_F(GenerationModel, OptedOutUsersGetOneReplyEvenWithoutContent) {
    optOutOfStreaming();
    ops.setAnswers({Reply::json(200, "{}"), Reply::json(503, "{}")});
    ASSERT_TRUE(model->generate(prompt("One"), false, true));
    ASSERT_TRUE(drainMainQueue([&] { return model->streamEnded.value(); }));
    EXPECT_EQ(textOf(model->responseState.value()), "");
    ASSERT_EQ(model->previousResponses.value().size(), 1u);
    EXPECT_EQ(model->previousResponses.value()[0].response, "");
    ASSERT_TRUE(model->generate(prompt("Two"), false, true));
    ASSERT_TRUE(drainMainQueue([&] { return model->responseState.value().is<AnswerState::Error>(); }));
    EXPECT_TRUE(loggedContaining("could not perform zidozeriv operation AI Generate: CloudError"));
}
