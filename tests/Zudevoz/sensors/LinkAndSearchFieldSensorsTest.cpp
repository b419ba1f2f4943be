#include <gtest/gtest.h>

#include <QJsonDocument>
#include <future>

#include "EventSensorTesting.h"
#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedGlobalEventMonitors.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowModel.h"
#include "SensorTesting.h"
#include "Zudevoz/sensors/LinkSensor.h"
#include "Zudevoz/sensors/SearchFieldSensor.h"
#include "support/CaptureEnvironment.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::platform::sim::SimulatedAccessibility;
using velmora::platform::sim::SimulatedGlobalEventMonitors;
using velmora::platform::sim::SimulatedScenario;
using velmora::platform::sim::SimulatedWindowModel;

namespace {

constexpr std::int32_t readerPid = 6100, notesPid = 6200;

class PageSensorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SimulatedScenario::shared().loadFile(sensorFixture("reader")));
        page = liveRecord("Weekly digest", QUrl("https://example.com/digest"), 6101, "com.example.reader");
        DORManager::focus(page);
    }
    void apply(const std::string& event) {
        auto r = SimulatedScenario::shared().apply(QJsonDocument::fromJson(QByteArray::fromStdString(event)).object());
        ASSERT_TRUE(r) << event << ": " << (r ? "" : r.error());
    }
    void focus(const std::string& ref) { apply(R"({"event": "focus", "ref": ")" + ref + R"("})"); }
    void activate(std::int32_t pid) { apply(R"({"event": "activate", "pid": )" + std::to_string(pid) + "}"); }
    // Brings the application to the front and waits until its focus changes are followed.
    void bringToFront(std::int32_t pid) {
        activate(pid);
        const auto app = *SimulatedAccessibility::current()->applicationElement(pid);
        ASSERT_TRUE(velmora::test::drainMainQueue(
            [&] { return SimulatedAccessibility::current()->registrationCount(app, "AXFocusedUIElementChanged") > 0; }, 10s));
    }
    // Runs `f` off the main thread while the main queue is served.
    template <class F> void offMain(F f) {
        auto done = std::async(std::launch::async, std::move(f));
        ASSERT_TRUE(velmora::test::drainMainQueue([&] { return done.wait_for(0s) == std::future_status::ready; }, 20s));
    }

    CaptureEnvironment env{std::nullopt, /*signedIn=*/false};
    EventRecorder recorder;
    std::shared_ptr<DOR> page;
    std::shared_ptr<SimulatedGlobalEventMonitors> user = SimulatedGlobalEventMonitors::current();
};

class LinkSensorTest : public PageSensorsTest {
protected:
    void SetUp() override {
        PageSensorsTest::SetUp();
        sensor = LinkSensor::make(SimulatedWindowModel::current());
        sensor->attemptDelays = {0.1, 0.2, 0.6};
        activate(notesPid);
        bringToFront(readerPid);
    }
    // The record the link opens, made `after` the click.
    std::shared_ptr<DOR> opened(const char* url, QDateTime clickedAt, std::chrono::milliseconds after) {
        return liveRecord("Roadmap", QUrl(url), 6102, "com.example.reader", clickedAt.addMSecs(after.count()));
    }
    std::shared_ptr<LinkSensor> sensor;
};

} // namespace

TEST_F(LinkSensorTest, AClickOnTheFocusedLinkTiesThePageToTheRecordItOpens) {
    focus("reader.link");
    velmora::test::drainMainQueue([&] { return sensor->focusedLinkElement().has_value(); }, 10s);
    const auto clickedAt = QDateTime::currentDateTimeUtc();
    user->click();
    // The new page appears after the first look, two seconds of its own time after the click.
    serveMainQueueFor(150ms);
    auto roadmap = opened("https://example.com/roadmap", clickedAt, 2000ms);
    const auto links = awaitEvents(recorder, "link-clicked", 1);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->dorId, page->id);
    EXPECT_EQ(rawValue(links[0]->sensor), "LinkSensor");
    const auto m = links[0]->metadata.load();
    EXPECT_EQ(m["app"].stringValue(), "com.example.reader");
    EXPECT_EQ(m["value"].stringValue(), "https://example.com/roadmap");
    EXPECT_EQ(m["fromDor"].stringValue(), page->id);
    EXPECT_EQ(m["toDor"].stringValue(), roadmap->id);
    EXPECT_EQ(m["fromTitle"].stringValue(), "Weekly digest");
    EXPECT_EQ(m["toTitle"].stringValue(), "Roadmap");
    EXPECT_FALSE(sensor->focusedLinkElement()) << "a clicked link is let go";
}

TEST_F(LinkSensorTest, RecordsOutsideTheEightSecondsAfterTheClickDoNotMatch) {
    focus("reader.link");
    velmora::test::drainMainQueue([&] { return sensor->focusedLinkElement().has_value(); }, 10s);
    const auto clickedAt = QDateTime::currentDateTimeUtc();
    opened("https://example.com/roadmap", clickedAt, -1000ms);
    opened("https://example.com/roadmap", clickedAt, 8200ms);
    opened("https://example.com/budget", clickedAt, 1000ms);
    user->click();
    serveMainQueueFor(1500ms); // past the third look
    EXPECT_TRUE(recorder.named("link-clicked").empty());
}

TEST_F(LinkSensorTest, AClickWithoutAFrontmostRecordIsNotNoted) {
    DORManager::focus(nullptr);
    user->click();
    DORManager::focus(page);
    // The link gains focus later: without a noted click there is nothing to look for.
    opened("https://example.com/roadmap", QDateTime::currentDateTimeUtc(), 500ms);
    focus("reader.link");
    serveMainQueueFor(1200ms);
    EXPECT_TRUE(recorder.named("link-clicked").empty());
}

TEST_F(LinkSensorTest, FocusLeavingTheLinkLetsGoOfItOnlyWhenTheLinkSaysSo) {
    focus("reader.link");
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return sensor->focusedLinkElement().has_value(); }, 10s));
    // The link's focus cannot be read: it is taken to keep it.
    SimulatedAccessibility::current()->unset(*SimulatedScenario::shared().element("reader.link"), "AXFocused");
    const auto comment = *SimulatedScenario::shared().element("reader.comment");
    SimulatedAccessibility::current()->set(comment, "AXFocused", velmora::platform::AXValue(true));
    SimulatedAccessibility::current()->post(comment, "AXFocusedUIElementChanged");
    serveMainQueueFor(200ms);
    EXPECT_TRUE(sensor->focusedLinkElement());

    SimulatedAccessibility::current()->set(*SimulatedScenario::shared().element("reader.link"), "AXFocused",
                                           velmora::platform::AXValue(true));
    focus("reader.comment");
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return !sensor->focusedLinkElement().has_value(); }, 10s));
}

TEST_F(LinkSensorTest, ALinkFocusedBeforeTheSwitchIsFoundInTheTree) {
    activate(notesPid);
    focus("reader.budget");
    bringToFront(readerPid);
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return sensor->focusedLinkElement().has_value(); }, 10s));
    EXPECT_EQ(sensor->focusedLinkElement()->title(), "Budget");
}

TEST_F(LinkSensorTest, AnObserverThatCannotBeMadeIsLoggedAndTheMonitorGoesWithTheSensor) {
    SimulatedAccessibility::current()->setObserverCreationError(notesPid, velmora::platform::AXError::failure);
    activate(notesPid);
    ASSERT_TRUE(velmora::test::drainMainQueue(
        [] { return velmora::test::wasLogged("failedCreateLinkObserver", "could not create application observer"); }, 10s));
    EXPECT_EQ(user->monitorCount(), 1);
    // Work in flight may hold the sensor a moment longer.
    sensor.reset();
    EXPECT_TRUE(velmora::test::drainMainQueue([&] { return user->monitorCount() == 0; }, 10s));
}

namespace {

class SearchFieldSensorTest : public PageSensorsTest {
protected:
    void SetUp() override {
        PageSensorsTest::SetUp();
        sensor = SearchFieldSensor::make(SimulatedWindowModel::current());
        activate(notesPid);
        activate(readerPid);
        ASSERT_TRUE(velmora::test::drainMainQueue(
            [&] {
                const auto app = *SimulatedAccessibility::current()->applicationElement(readerPid);
                return SimulatedAccessibility::current()->registrationCount(app, "AXFocusedUIElementChanged") > 0;
            },
            10s));
    }
    void press(std::uint16_t key) {
        user->pressKey(key);
        offMain([&] { sensor->waitUntilIdle(); });
        Events::waitUntilIdle();
    }
    // Focuses the element and waits until the sensor holds it as its search field, or holds none.
    void focusAndSettle(const std::string& ref, bool searchField) {
        focus(ref);
        const AXElement element(*SimulatedScenario::shared().element(ref));
        ASSERT_TRUE(velmora::test::drainMainQueue(
            [&] {
                const auto held = sensor->focusedSearchField();
                return searchField ? held == element : !held;
            },
            10s))
            << ref;
    }
    std::shared_ptr<SearchFieldSensor> sensor;
};

} // namespace

TEST_F(SearchFieldSensorTest, ReturnOrEnterInASearchFieldIsASearch) {
    focusAndSettle("reader.search", true);
    press(SearchFieldSensor::RETURN);
    for (std::uint16_t other : {48, 53, 0}) press(other); // Tab, Escape, A
    SimulatedAccessibility::current()->set(*SimulatedScenario::shared().element("reader.search"), "AXValue",
                                           velmora::platform::AXValue(std::string("roadmap 2025")));
    press(SearchFieldSensor::ENTER);
    const auto searches = recorder.named("search");
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0]->dorId, page->id);
    EXPECT_EQ(rawValue(searches[0]->sensor), "SearchFieldSensor");
    EXPECT_EQ(searches[0]->metadata.load()["app"].stringValue(), "com.example.reader");
    EXPECT_EQ(searches[0]->metadata.load()["value"].stringValue(), "quarterly numbers");
    EXPECT_EQ(searches[1]->metadata.load()["value"].stringValue(), "roadmap 2025");

    // A field labelled for finding counts as a search field too.
    focusAndSettle("reader.find", true);
    press(SearchFieldSensor::RETURN);
    ASSERT_EQ(recorder.named("search").size(), 3u);
    EXPECT_EQ(recorder.named("search")[2]->metadata.load()["value"].stringValue(), "roadmap");
}

TEST_F(SearchFieldSensorTest, OtherFieldsAndSwitchingAwayRaiseNothing) {
    focusAndSettle("reader.comment", false);
    press(SearchFieldSensor::RETURN);
    // Focus moving on to an ordinary field lets go of the search field.
    focusAndSettle("reader.search", true);
    focusAndSettle("reader.comment", false);
    press(SearchFieldSensor::RETURN);

    focusAndSettle("reader.search", true);
    const auto before = sensor->subscriptionId();
    activate(notesPid);
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return sensor->subscriptionId() != before && sensor->subscriptionId(); }, 10s));
    EXPECT_FALSE(sensor->focusedSearchField());
    press(SearchFieldSensor::RETURN);
    EXPECT_TRUE(recorder.named("search").empty());
    // The reader's subscription went when the notes application came to the front.
    const auto reader = *SimulatedAccessibility::current()->applicationElement(readerPid);
    EXPECT_EQ(SimulatedAccessibility::current()->registrationCount(reader, "AXFocusedUIElementChanged"), 0);
}
