#include <gtest/gtest.h>

#include "EventSensorTesting.h"
#include "Platform/Pasteboard.h"
#include "Zudevoz/sensors/ClipboardSensor.h"
#include "support/CaptureEnvironment.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::platform::Pasteboard;
using velmora::platform::PasteboardItem;

namespace {

// A pasteboard whose contents only count; optionally another copy lands right
// after the count is read, the way the user's copy can fall between two reads.
class CountingPasteboard final : public Pasteboard {
public:
    void declareTypes(const std::vector<std::string>&) override {}
    bool setData(const QByteArray&, const std::string&) override { return false; }
    std::vector<PasteboardItem> items() const override {
        ++contentReads;
        return {};
    }
    void writeItems(const std::vector<PasteboardItem>&) override {}
    int changeCount() const override {
        ++countReads;
        const int seen = count.load();
        if (copyAfterNextRead.exchange(false)) ++count;
        return seen;
    }
    void copy() { ++count; }

    mutable std::atomic<int> count{0};
    mutable std::atomic<bool> copyAfterNextRead{false};
    mutable std::atomic<int> contentReads{0};
    mutable std::atomic<int> countReads{0};
};

class ClipboardSensorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Pasteboard::install(pasteboard);
        sensor = std::make_shared<ClipboardSensor>(nullptr);
        sensor->monitorInterval = 0.02;
        dor = liveRecord("Notes.txt", QUrl::fromLocalFile("/tmp/Notes.txt"));
    }
    void TearDown() override {
        sensor->stopMonitoringAsync();
        velmora::test::drainMainQueue();
        Pasteboard::install(nullptr);
    }
    std::size_t copies() const { return recorder.named("copy-clipboard").size(); }

    CaptureEnvironment env;
    std::shared_ptr<CountingPasteboard> pasteboard = std::make_shared<CountingPasteboard>();
    std::shared_ptr<ClipboardSensor> sensor;
    std::shared_ptr<DOR> dor;
    EventRecorder recorder;
};

} // namespace

TEST_F(ClipboardSensorTest, TheFirstCountIsRecordedAndEachLaterChangeIsOneCopy) {
    pasteboard->copy();
    DORManager::focus(dor);
    sensor->startMonitoring();
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return pasteboard->countReads.load() > 0; }));
    serveMainQueueFor(150ms);
    EXPECT_EQ(copies(), 0u) << "a count seen first is no copy";

    // Three copies between two checks are one event.
    pasteboard->count += 3;
    auto events = awaitEvents(recorder, "copy-clipboard", 1);
    serveMainQueueFor(100ms);
    ASSERT_EQ(copies(), 1u);
    events = recorder.named("copy-clipboard");
    EXPECT_EQ(events[0]->dorId, dor->id);
    EXPECT_EQ(rawValue(events[0]->sensor), "ClipboardSensor");
    EXPECT_EQ(events[0]->metadata.load()["title"].stringValue(), "Notes.txt");
    EXPECT_EQ(events[0]->metadata.load()["app"].stringValue(), "com.apple.TextEdit");
    EXPECT_EQ(pasteboard->contentReads.load(), 0) << "what was copied is never read";
}

TEST_F(ClipboardSensorTest, ACopyLandingRightAfterTheReadIsNotLost) {
    DORManager::focus(dor);
    pasteboard->copy();
    sensor->startMonitoring();
    // The first count seen is the sensor's starting point.
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return pasteboard->countReads.load() > 0; }));
    pasteboard->copy();
    pasteboard->copyAfterNextRead = true;
    ASSERT_EQ(awaitEvents(recorder, "copy-clipboard", 2).size(), 2u);
}

TEST_F(ClipboardSensorTest, ACopyWithoutAFrontmostRecordIsDroppedButCounted) {
    DORManager::focus(nullptr);
    pasteboard->copy();
    sensor->startMonitoring();
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return pasteboard->countReads.load() > 0; }));
    pasteboard->copy();
    // Two more checks: one of them surely came after the copy, with no record in front.
    const int reads = pasteboard->countReads.load();
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return pasteboard->countReads.load() >= reads + 2; }));
    DORManager::focus(dor);
    serveMainQueueFor(150ms);
    EXPECT_EQ(copies(), 0u);
}

TEST_F(ClipboardSensorTest, StoppedPollingSeesNothingUntilStartedAgain) {
    DORManager::focus(dor);
    pasteboard->copy();
    sensor->startMonitoring();
    // The first check takes the starting count, however long the machine makes it wait.
    ASSERT_TRUE(velmora::test::drainMainQueue([&] { return pasteboard->countReads.load() > 0; }));
    sensor->stopMonitoringAsync();
    EXPECT_FALSE(sensor->isMonitoring());
    pasteboard->copy();
    serveMainQueueFor(200ms);
    EXPECT_EQ(copies(), 0u);

    // Copies made meanwhile give one event at the first check.
    pasteboard->copy();
    sensor->startMonitoring();
    EXPECT_TRUE(sensor->isMonitoring());
    awaitEvents(recorder, "copy-clipboard", 1);
    serveMainQueueFor(100ms);
    EXPECT_EQ(copies(), 1u);

    // A start right before a stop leaves polling stopped.
    sensor->startMonitoring();
    sensor->stopMonitoringAsync();
    pasteboard->copy();
    serveMainQueueFor(200ms);
    EXPECT_EQ(copies(), 1u);
}
