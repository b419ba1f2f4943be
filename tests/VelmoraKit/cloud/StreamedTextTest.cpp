// A streamed answer's text on a clock the test moves: pieces shown together,
// the size limit, a stream that goes quiet and one that runs too long.
#include <gtest/gtest.h>

#include "Platform/sim/SimulatedClock.h"
#include "VelmoraKit/cloud/StreamedText.h"
#include "support/MainQueue.h"

using namespace velmora;
using namespace velmora::cloud;
using namespace velmora::test;
using Stop = StreamedText::Stop;

namespace {

class Streamed : public ::testing::Test {
protected:
    void SetUp() override { clock->freeze(); }
    void TearDown() override { clock->resume(); }

    std::unique_ptr<StreamedText> make(StreamedText::Limits limits) {
        return std::make_unique<StreamedText>([this](const std::string& t) { shown.push_back(t); },
                                              [this](Stop why) { stops.push_back(why); }, limits);
    }
    void advance(double seconds) {
        clock->advance(seconds);
        drainMainQueue();
    }

    std::shared_ptr<platform::sim::SimulatedClock> clock = platform::sim::SimulatedClock::current();
    std::vector<std::string> shown;
    std::vector<Stop> stops;
};

TEST_F(Streamed, PiecesWithinOnePeriodAreShownTogether) {
    auto text = make({.maxBytes = 1000, .mergeSeconds = 0.05, .idleSeconds = 60, .totalSeconds = 600});
    text->add("a");
    for (const char* piece : {"b", "c", "d"}) text->add(piece);
    EXPECT_EQ(shown, (std::vector<std::string>{"a"})); // the first piece at once, the rest held
    advance(0.05);
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "abcd"}));
    advance(0.05); // nothing new: nothing shown
    text->add("e");
    text->finish();
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "abcd", "abcde"}));
    advance(1000); // a finished text has no bounds left
    EXPECT_TRUE(stops.empty());
}

TEST_F(Streamed, TheSizeLimitCutsAtACharactersEndAndStopsOnce) {
    // "é" is two bytes: the limit falls inside the second one.
    auto text = make({.maxBytes = 4, .mergeSeconds = 0.05, .idleSeconds = 60, .totalSeconds = 600});
    text->add("ab");
    text->add("\xC3\xA9\xC3\xA9");
    EXPECT_EQ(text->text(), "ab\xC3\xA9");
    EXPECT_EQ(shown.back(), "ab\xC3\xA9"); // what was held back is shown before the stop
    EXPECT_EQ(stops, (std::vector<Stop>{Stop::tooLong}));
    EXPECT_TRUE(text->isStopped());
    text->add("more");
    advance(1000);
    EXPECT_EQ(text->text(), "ab\xC3\xA9");
    EXPECT_EQ(stops.size(), 1u);
}

TEST_F(Streamed, QuietAndOvertimeTable) {
    struct Case {
        const char* what;
        double idle, total;
        std::vector<double> eventsAt; // seconds from the start
        double until;
        std::vector<Stop> stops;
        bool withText = true;
    };
    const Case cases[] = {
        {"events closer than the idle limit keep it going", 10, 600, {6, 12, 18, 24}, 30, {}},
        {"a gap as long as the idle limit ends it", 10, 600, {6, 12}, 22, {Stop::quiet}},
        {"an event without text counts as life", 10, 600, {9}, 18, {}, false},
        {"a stream that never pauses still ends at the deadline", 10, 40, {5, 10, 15, 20, 25, 30, 35}, 40, {Stop::overtime}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stops.clear();
        auto text = make({.maxBytes = 1000, .mergeSeconds = 0.05, .idleSeconds = c.idle, .totalSeconds = c.total});
        double now = 0;
        for (double at : c.eventsAt) {
            advance(at - now);
            now = at;
            text->add(c.withText ? "x" : "");
        }
        advance(c.until - now);
        EXPECT_EQ(stops, c.stops);
    }
}

TEST_F(Streamed, DroppingTheTextInItsOwnCallbackIsSafe) {
    std::unique_ptr<StreamedText> text;
    int shows = 0;
    text = std::make_unique<StreamedText>([&](const std::string&) { ++shows; text.reset(); }, [](Stop) {},
                                          StreamedText::Limits{.maxBytes = 2, .mergeSeconds = 0.05, .idleSeconds = 1, .totalSeconds = 2});
    text->add("abc");
    EXPECT_EQ(text, nullptr);
    advance(5);
    EXPECT_EQ(shows, 1);
}

} // namespace
