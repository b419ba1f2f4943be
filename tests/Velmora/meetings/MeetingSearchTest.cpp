#include "MeetingPageTestSupport.h"
#include "Velmora/meetings/MeetingTopSearchBar.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "support/StringsTable.h"

#include <QLabel>
#include <functional>
#include <future>
#include <memory>
#include <QLineEdit>

namespace velmora::app {
namespace {

using namespace test_support;
using velmora::test::drainMainQueue;

Transcription transcriptOf(const std::vector<std::string>& texts) {
    std::vector<MeetingBackend::Message> messages;
    for (const auto& t : texts) messages.push_back({"Speaker_A", 0, 1, t});
    const auto json = JSON::fromData(MeetingBackend::transcriptJSON(messages, "2024-03-05T15:07:00.000+0000").toStdString());
    return *Transcription::fromJSON(*json);
}

TEST(TranscriptSearch, CountsAndListsMatchesIgnoringCaseAndAccents) {
    const struct {
        std::vector<std::string> texts;
        const char* term;
        std::vector<int> sections;
        int count;
    } cases[] = {
        {{"La réunion de lundi", "Pas de reunion", "Rien"}, "RÉUNION", {0, 1}, 2},
        {{"ab ab ab", "x"}, "ab", {0}, 3},
        // A match across two messages counts, but lists neither.
        {{"the end is a", "b start"}, "ab", {}, 1},
        {{"aaaa"}, "aa", {0}, 2},
        {{"nothing here"}, "zz", {}, 0},
        {{"two  spaces"}, "  ", {0}, 1},
    };
    for (const auto& c : cases) {
        const auto found = countTranscriptOccurrences(QString::fromUtf8(c.term), transcriptOf(c.texts));
        EXPECT_EQ(found.sectionsIndexes, c.sections) << c.term;
        EXPECT_EQ(found.count, c.count) << c.term;
    }
}

struct MeetingSearchBar : MeetingPageTest {
    MeetingSearchState state;
    std::vector<QString> reported;
    std::vector<int> scrolled;
    std::unique_ptr<MeetingTopSearchBar> bar;
    std::shared_ptr<MeetingViewModel> model;

    void make(std::vector<std::string> texts) {
        auto m = weeklySync();
        m.transcript = std::vector<MeetingBackend::Message>{};
        for (const auto& t : texts) m.transcript->push_back({"Speaker_A", 0, 1, t});
        env.meetings.add(m);
        model = env.open("m1");
        ASSERT_TRUE(env.waitLoaded(*model));
        state.topSearchBarActive = true;
        const int rows = static_cast<int>(texts.size());
        bar = std::make_unique<MeetingTopSearchBar>(
            model, state, [this, rows](int identity) {
                if (identity >= rows) return false;
                scrolled.push_back(identity);
                return true;
            },
            [this](const QString& s) { reported.push_back(s); }, [] {});
        bar->resize(470, 60);
        bar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }
    void type(const QString& text) {
        bar->queryBar()->field()->setFocus();
        QTest::keyClicks(bar->queryBar()->field(), text);
        // The first keys start the transcript's index on its way.
        ASSERT_TRUE(drainMainQueue([&] { return bar->indexReady(); }));
    }
};

TEST_F(MeetingSearchBar, TypingWaitsForAPauseAndSearchesOnceForTheWholeText) {
    make({"Welcome to the réunion", "Reunion notes", "Nothing"});
    type("r");
    ASSERT_EQ(reported, std::vector<QString>{QString()});
    type("eu");
    env.advance(0.2);
    EXPECT_EQ(reported.size(), 1u);
    type("n");
    env.advance(0.34);
    EXPECT_EQ(reported.size(), 1u);
    env.advance(0.02);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported.back(), "reun");
    EXPECT_EQ(bar->countOccurrences().count, 2);
    EXPECT_EQ(bar->resultsText(), "2 results");
    EXPECT_EQ(model->searchedText.value(), "reun");
    // The view centres the row after the first match.
    EXPECT_EQ(scrolled, std::vector<int>{1});
    EXPECT_TRUE(bar->results()->isVisible());
    test::snapshot(*bar, "transcript-search-results");
}

TEST_F(MeetingSearchBar, ArrowsStepThroughTheListedMessagesWithWrapAround) {
    std::vector<std::string> texts(10, "plain");
    for (int i : {2, 5, 9}) texts[static_cast<std::size_t>(i)] = "a match here";
    make(texts);
    type("match");
    env.advance(0.4);
    EXPECT_EQ(bar->resultsText(), "3 results");
    const struct {
        bool up;
        int position;
        const char* text;
    } steps[] = {{false, 1, "Section 2 of 3"}, {false, 2, "Section 3 of 3"}, {false, 0, "Section 1 of 3"}, {true, 2, "Section 3 of 3"}};
    for (const auto& s : steps) {
        QTest::mouseClick(s.up ? bar->upArrow() : bar->downArrow(), Qt::LeftButton);
        EXPECT_EQ(state.searchArrowIndex, s.position);
        EXPECT_EQ(bar->resultsText(), s.text);
    }
    EXPECT_EQ(state.sectionsSearchIndexes, (std::vector<int>{2, 5, 9}));
    // Message 9 is the last: no row follows it, so nothing scrolled for it.
    EXPECT_EQ(scrolled, (std::vector<int>{3, 6, 3}));
    // A new search forgets the active match; a first step up lands on n - 2.
    bar->queryBar()->field()->clear();
    type("a match");
    env.advance(0.4);
    EXPECT_FALSE(state.searchArrowIndex);
    QTest::mouseClick(bar->upArrow(), Qt::LeftButton);
    EXPECT_EQ(state.searchArrowIndex, 1);
}

TEST_F(MeetingSearchBar, TheCountAndTheSectionComeFromTheStringsTable) {
    velmora::test::StringsTable table(R"json({"%@ result": "%@ Treffer (eins)", "%@ results": "%@ Treffer", "Section %@ of %@": "Abschnitt %@ von %@"})json");
    make({"one match", "plain", "a match and a match"});
    type("match");
    env.advance(0.4);
    EXPECT_EQ(bar->resultsText(), "3 Treffer");
    QTest::mouseClick(bar->downArrow(), Qt::LeftButton);
    EXPECT_EQ(bar->resultsText(), "Abschnitt 2 von 2");
    bar->queryBar()->field()->clear();
    type("one");
    env.advance(0.4);
    EXPECT_EQ(bar->resultsText(), "1 Treffer (eins)");
}

// The transcript's index is built off the main thread: a search typed before
// it is ready shows nothing yet, and its results once the index arrives.
TEST_F(MeetingSearchBar, ASearchBeforeTheIndexIsReadyAnswersOnceItIs) {
    make({"one match", "plain", "a match and a match"});
    // The index's queue is held until the search has run.
    std::promise<void> hold;
    bool released = false;
    const auto release = [&] {
        if (!std::exchange(released, true)) hold.set_value();
    };
    // Released however the test ends.
    const std::unique_ptr<void, std::function<void(void*)>> atEnd(&hold, [&](void*) { release(); });
    MeetingTopSearchBar::indexQueue().async([held = hold.get_future().share()] { held.wait(); });
    bar->queryBar()->field()->setFocus();
    QTest::keyClicks(bar->queryBar()->field(), "match");
    env.advance(0.4);
    EXPECT_EQ(model->searchedText.value(), "match");
    EXPECT_FALSE(bar->indexReady());
    EXPECT_EQ(bar->countOccurrences().count, 0);
    EXPECT_TRUE(scrolled.empty());
    release();
    ASSERT_TRUE(drainMainQueue([&] { return bar->countOccurrences().count == 3; }));
    EXPECT_EQ(bar->resultsText(), "3 results");
    EXPECT_EQ(reported.back(), "match");
    EXPECT_EQ(scrolled, std::vector<int>{1});
}

TEST_F(MeetingSearchBar, NoMatchesAndEscape) {
    make({"alpha", "beta"});
    type("zz");
    env.advance(0.4);
    EXPECT_EQ(bar->resultsText(), "0 results");
    QTest::mouseClick(bar->downArrow(), Qt::LeftButton);
    EXPECT_FALSE(state.searchArrowIndex);
    EXPECT_TRUE(scrolled.empty());
    QTest::keyClick(bar->queryBar()->field(), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_FALSE(state.topSearchBarActive);
    EXPECT_TRUE(bar->fieldText().isEmpty());
}

} // namespace
} // namespace velmora::app
