// The event stream panel against the real event log: events raised on
// another thread reach the list one by one and in order, the 250/125 bound,
// both row modes, the detail column and the clear button.
#include <QCheckBox>
#include <QScrollArea>
#include <algorithm>
#include <thread>

#include "DeveloperPanelsFixture.h"
#include "Velmora/developer/EventStreamWindow.h"
#include "Zudevoz/events/Events.h"

namespace velmora::app::test {
namespace {

using zudevoz::Event;
using zudevoz::Events;
using Kind = Event::Name::Kind;

class EventStream : public DeveloperPanels {
protected:
    void SetUp() override {
        DeveloperPanels::SetUp();
        window = std::make_unique<EventStreamWindow>();
    }
    void TearDown() override {
        Events::waitUntilIdle();
        window.reset();
        DeveloperPanels::TearDown();
    }
    EventStreamView::ViewModel& model() { return window->viewModel(); }
    const std::vector<EventStreamView::DebugEvent>& rows() { return model().eventStream.rows(); }
    QAbstractItemView& list() { return *window->findChild<QAbstractItemView*>("eventList"); }
    QWidget& detail() { return *window->findChild<QScrollArea*>("eventDetail")->widget(); }

    // Raised on a thread of their own, as the sensors raise them; waits until
    // the panel has them all.
    void raise(int count, std::function<void(int)> one) {
        const std::size_t before = received;
        std::thread([&] {
            for (int i = 0; i < count; ++i) one(i);
        }).join();
        Events::waitUntilIdle();
        received = before + std::size_t(count);
        ASSERT_TRUE(drainMainQueue([&] { return !rows().empty() && rows().back().id == lastId(); }));
        showRows(model().eventStream);
    }
    void raiseStarts(int count) {
        raise(count, [](int) { Events::create({Kind::captureStart}, Event::Sensor::zudevozSensor, JSON::makeDictionary({})); });
    }
    // The counter holds the id of the last event made.
    static std::int64_t lastId() { return Event::eventID().load(); }

    std::unique_ptr<EventStreamWindow> window;
    std::size_t received = 0;
};

TEST_F(EventStream, TheListKeepsTheLatestEventsTrimmingHalfAtOnce) {
    show(*window);
    const std::int64_t first = Event::eventID().load() + 1;
    struct Step {
        int raised;        // events raised so far
        std::size_t rows;  // rows listed
        int oldest;        // which event (1-based) is at the top
    };
    const std::vector<Step> steps = {
        {1, 1, 1}, {250, 250, 1}, {251, 126, 126}, {375, 250, 126}, {376, 126, 251},
    };
    int raised = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.raised);
        raiseStarts(step.raised - raised);
        raised = step.raised;
        ASSERT_EQ(rows().size(), step.rows);
        EXPECT_EQ(rows().front().id, first + step.oldest - 1);
        // Oldest first, one row per event, none lost or reordered.
        for (std::size_t i = 1; i < rows().size(); ++i) EXPECT_EQ(rows()[i].id, rows()[i - 1].id + 1);
        EXPECT_EQ(list().model()->rowCount(), int(step.rows));
    }
}

TEST_F(EventStream, ASelectedEventTrimmedAwayStaysInTheDetail) {
    show(*window);
    raiseStarts(3);
    clickRow(list(), 1);
    const auto selected = model().selectedEvent.value();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->id, rows()[1].id);
    raiseStarts(249);
    ASSERT_EQ(rows().size(), 127u);
    EXPECT_LT(selected->id, rows().front().id) << "trimmed from the list";
    EXPECT_EQ(model().selectedEvent.value()->id, selected->id);
    EXPECT_EQ(labelText(detail(), "detailName"), "capture-start");
}

TEST_F(EventStream, IconsFollowTheApplicationsOfTheMetadata) {
    struct Case {
        const char* what;
        JSON metadata;
        std::vector<std::string> icons;
    };
    const std::vector<Case> cases = {
        {"app wins over the other two",
         JSON::makeDictionary({{"app", "com.apple.mail"}, {"fromApp", "com.apple.Safari"}, {"toApp", "com.tinyspeck.slackmacgap"}}),
         {"com.apple.mail"}},
        {"from and to", JSON::makeDictionary({{"fromApp", "com.apple.Safari"}, {"toApp", "com.apple.mail"}}),
         {"com.apple.Safari", "com.apple.mail"}},
        {"the same application once", JSON::makeDictionary({{"fromApp", "com.apple.mail"}, {"toApp", "com.apple.mail"}}),
         {"com.apple.mail"}},
        {"from without to", JSON::makeDictionary({{"fromApp", "com.apple.mail"}}), {}},
        {"app that is not a text", JSON::makeDictionary({{"app", 42}}), {}},
        {"no metadata", JSON::makeDictionary({}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EventStreamView::iconApplications(c.metadata), c.icons);
    }
}

TEST_F(EventStream, SentencesDrawTheirBoldRunsAndNeverMarkupFromTitles) {
    show(*window);
    raise(1, [](int) {
        Events::create({Kind::windowActivate, "dor-1"}, Event::Sensor::windowSystem,
                       JSON::makeDictionary({{"title", "<i>Q3</i> & <b>plan</b>"}, {"app", "com.apple.mail"}}));
    });
    const StyledText runs = developer::sentenceRuns(rows().back().description);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (StyledRun{"activated window ", false, false}));
    EXPECT_EQ(runs[1], (StyledRun{"<i>Q3</i> & <b>plan</b>", true, false}));
}

TEST_F(EventStream, TheDetailShowsTheClickedEventWithItsMetadataInOrder) {
    show(*window);
    raise(1, [](int) {
        Events::create({Kind::applicationSwitch}, Event::Sensor::windowSystem,
                       JSON::makeDictionary({{"toApp", "com.apple.mail"},
                                             {"fromApp", "com.apple.Safari"},
                                             {"windows", JSON::makeArray({1, "two/three"})},
                                             {"blocked", false}}));
    });
    raiseStarts(1);
    EXPECT_EQ(labels(detail()), std::vector<std::string>{}) << "nothing selected";

    clickRow(list(), 0);
    const auto& event = rows()[0];
    const std::vector<std::string> expected = {
        "application-switch",
        "Timestamp: " + window->view().dateFormatter().string(event.timestamp).toStdString(),
        "Type: contextual",
        "Sensor: WindowSystemSensor",
        "DOR ID: N/A",
        "Metadata:",
        "toApp", "com.apple.mail",
        "fromApp", "com.apple.Safari",
        "windows", R"([1,"two/three"])",
        "blocked", "false",
    };
    EXPECT_EQ(labels(detail()), expected);
    EXPECT_EQ(detail().findChild<QLabel*>("detailName")->font().pixelSize(), 24);
    EXPECT_EQ(detail().findChild<QLabel*>("detailDorId")->font().pixelSize(), 16);
    EXPECT_EQ(detail().findChild<QLabel*>("detailMetadata")->font().pixelSize(), 14);

    // An event without metadata members shows no "Metadata:" line.
    clickRow(list(), 1);
    EXPECT_EQ(labels(detail()).size(), 5u);
    EXPECT_EQ(labels(detail()).front(), "capture-start");
}

TEST_F(EventStream, SwitchingModesKeepsTheListAndTheSelection) {
    show(*window);
    raiseStarts(4);
    clickRow(list(), 2);
    const auto selected = model().selectedEvent.value()->id;
    auto* mode = window->findChild<QCheckBox*>("plainEnglishMode");
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->isChecked());
    const int plainHeight = list().visualRect(list().model()->index(0, 0)).height();
    QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(8, mode->height() / 2));
    drainMainQueue();
    EXPECT_FALSE(model().plainEnglishMode.value());
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(model().selectedEvent.value()->id, selected);
    EXPECT_GT(plainHeight, 0);
    QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(8, mode->height() / 2));
    drainMainQueue();
    EXPECT_TRUE(model().plainEnglishMode.value());
    EXPECT_EQ(model().selectedEvent.value()->id, selected);
}

TEST_F(EventStream, ClearingEmptiesTheListAndTheDetailAndLaterEventsFillItAgain) {
    show(*window);
    raiseStarts(3);
    clickRow(list(), 0);
    ASSERT_FALSE(labels(detail()).empty());
    auto* clear = window->findChild<QAbstractButton*>("clearHistory");
    ASSERT_TRUE(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    showRows(model().eventStream);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(list().model()->rowCount(), 0);
    EXPECT_FALSE(model().selectedEvent.value());
    EXPECT_TRUE(labels(detail()).empty());
    raiseStarts(2);
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(EventStream, EventsRaisedWhileClosedAreThereWhenShownAgain) {
    show(*window);
    raiseStarts(2);
    window->close();
    EXPECT_FALSE(window->isVisible());
    raiseStarts(3);
    window->present();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(rows().size(), 5u);
}

TEST_F(EventStream, AWindowIsAFloatingPanelOfItsSize) {
    EXPECT_EQ(window->windowTitle(), "Event Stream");
    EXPECT_EQ(window->size(), QSize(860, 640));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
}

// The list takes the window's width until a row is chosen, and every
// sentence starts level whether its row shows no icon, one or two.
TEST_F(EventStream, TheListFillsTheWindowAndItsSentencesStartLevel) {
    show(*window);
    const JSON metadata[] = {JSON::makeDictionary({}), JSON::makeDictionary({{"app", "com.apple.mail"}}),
                             JSON::makeDictionary({{"fromApp", "com.apple.Safari"}, {"toApp", "com.apple.mail"}})};
    for (const auto& m : metadata)
        raise(1, [&](int) { Events::create({Kind::captureStart}, Event::Sensor::zudevozSensor, m); });
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_GE(list().width(), window->width() * 9 / 10) << "a narrow column beside an empty detail";
    EXPECT_FALSE(window->findChild<QScrollArea*>("eventDetail")->isVisible());

    // The same sentence on each row: past the icons' places the rows' ink is the same.
    const auto inkRight = [&](int row) {
        const QRect rect = list().visualRect(list().model()->index(row, 0));
        const QImage image = list().viewport()->grab(rect).toImage();
        const qreal ratio = image.devicePixelRatio();
        std::vector<bool> ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = int(60 * ratio); x < image.width(); ++x) ink.push_back(qGray(image.pixel(x, y)) < 128);
        return ink;
    };
    const auto none = inkRight(0);
    ASSERT_NE(std::count(none.begin(), none.end(), true), 0) << "the sentence is not drawn past the icons";
    EXPECT_EQ(inkRight(1), none) << "one icon moves the sentence";
    EXPECT_EQ(inkRight(2), none) << "two icons move the sentence";

    clickRow(list(), 1);
    EXPECT_TRUE(window->findChild<QScrollArea*>("eventDetail")->isVisible());
    EXPECT_LT(list().width(), window->width() * 3 / 4);
    snapshot(*window, "event-stream-level-sentences");
}

TEST_F(EventStream, Gallery) {
    show(*window);
    raise(1, [](int) {
        Events::create({Kind::applicationSwitch}, Event::Sensor::windowSystem,
                       JSON::makeDictionary({{"fromApp", "com.apple.Safari"}, {"toApp", "com.apple.mail"}}));
    });
    raise(1, [](int) {
        Events::create({Kind::windowActivate, "dor-42"}, Event::Sensor::windowSystem,
                       JSON::makeDictionary({{"title", "Q3 planning — budget review with the whole finance team and a very long title"},
                                             {"app", "com.apple.mail"}}));
    });
    raise(1, [](int) {
        Events::create({Kind::applicationLaunch}, Event::Sensor::windowSystem, JSON::makeDictionary({{"app", "com.unknown.app"}}));
    });
    raise(1, [](int) {
        Events::create({Kind::browserTabSwitch, "dor-7"}, Event::Sensor::web,
                       JSON::makeDictionary({{"fromTitle", "Inbox"}, {"toTitle", "Release notes"}, {"app", "com.apple.Safari"}}));
    });
    raiseStarts(1);
    clickRow(list(), 1);
    snapshot(*window, "event-stream-plain-english");
    QTest::mouseClick(window->findChild<QCheckBox*>("plainEnglishMode"), Qt::LeftButton, {}, QPoint(8, 8));
    drainMainQueue();
    snapshot(*window, "event-stream-technical");
    QTest::mouseClick(window->findChild<QAbstractButton*>("clearHistory"), Qt::LeftButton);
    drainMainQueue();
    snapshot(*window, "event-stream-empty");
}

} // namespace
} // namespace velmora::app::test
