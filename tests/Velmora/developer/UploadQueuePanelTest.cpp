// The upload queue panel against the real upload queue and the fake backend:
// rows by kind, replaced in place, the 250/125 bound, the status line, and a
// detail drawn from the work item as it was when its row was clicked.
#include <QScrollArea>

#include "DeveloperPanelsFixture.h"
#include "Platform/Bundle.h"
#include "Velmora/developer/UploadQueueStreamWindow.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "support/UploadFixtures.h"

namespace velmora::app::test {
namespace {

using namespace zudevoz::test;
using zudevoz::BaseWorkItem;
using zudevoz::Event;
using zudevoz::UploadQueue;
using Kind = Event::Name::Kind;
using DebugWorkItem = UploadQueueView::DebugWorkItem;

// A kind of work the panel does not know.
class OddWorkItem final : public BaseWorkItem {
public:
    OddWorkItem() : BaseWorkItem(0, kOwner) {}
    std::string_view className() const override { return "OddWorkItem"; }
};

std::shared_ptr<zudevoz::AudioRecording> recording(const std::filesystem::path& folder, std::optional<std::string> name,
                                                   std::int64_t duration) {
    const auto file = folder / "talk.m4a";
    writeAll(file, "audio");
    return std::make_shared<zudevoz::AudioRecording>(QUrl::fromLocalFile(QString::fromStdString(file.string())),
                                                     std::vector<JSON>{}, "2024-01-01T10:00:00+01:00",
                                                     "2024-01-01T10:00:42+01:00", MeetingPlatform::all, duration, true,
                                                     std::move(name), std::nullopt, std::nullopt);
}

std::shared_ptr<Event> semanticEvent(std::optional<std::string> snapshotId) {
    auto e = event(Kind::copyClipboard, std::string("d1"));
    e->metadata.mutate([&](JSON& m) {
        m.set({"app"}, "com.apple.mail");
        if (snapshotId) m.set({"snapshot_id"}, *snapshotId);
        else m.set({"snapshot_id"}, 7); // not a text: counts as none
    });
    return e;
}

class UploadQueuePanel : public DeveloperPanels {
protected:
    void TearDown() override {
        window.reset();
        DeveloperPanels::TearDown();
    }
    // Items that earlier cases of this process left waiting are listed by
    // the initial state; `fresh` starts the list empty after them.
    void open(bool fresh = true) {
        linkSourceResources(platform::Bundle::resourcesDirectory().value());
        window = std::make_unique<UploadQueueStreamWindow>();
        show(*window);
        drainMainQueue();
        if (fresh) model().uploadQueue.clear();
        showRows(model().uploadQueue);
    }
    UploadQueueView::ViewModel& model() { return window->viewModel(); }
    const std::vector<DebugWorkItem>& rows() { return model().uploadQueue.rows(); }
    QAbstractItemView& list() { return *window->findChild<QAbstractItemView*>("workItemList"); }
    QWidget& detail() { return *window->findChild<QScrollArea*>("workItemDetail")->widget(); }
    // Waits until the panel has received what the queue published.
    bool settle(const std::function<bool()>& done) {
        UploadQueueAccess::settle();
        const bool settled = drainMainQueue(done);
        showRows(model().uploadQueue);
        return settled;
    }

    std::unique_ptr<UploadQueueStreamWindow> window;
};

TEST_F(UploadQueuePanel, QueueStateTexts) {
    struct Case {
        std::optional<UploadQueue::State> state;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, "N/A"},
                                           {UploadQueue::State::started, "started"},
                                           {UploadQueue::State::stopping, "stopping"},
                                           {UploadQueue::State::stopped, "stopped"}}) {
        EXPECT_EQ(UploadQueueView::stateText(c.state), c.text);
    }
}

TEST_F(UploadQueuePanel, TheStatusLineReadsTheQueueOnceASecond) {
    UploadEnvironment u(/*run=*/false);
    UploadQueue::shared().enqueue(moment({}));
    UploadQueue::shared().enqueue(moment({}));
    UploadQueueAccess::settle();
    open(/*fresh=*/false);
    EXPECT_EQ(labelText(*window, "uploadQueueState"), "Upload Queue State: N/A");
    EXPECT_EQ(labelText(*window, "uploadQueueCount"), "# of items in queue: 0");
    ASSERT_TRUE(advance(0.9));
    EXPECT_FALSE(model().uploadQueueState.value()) << "read a second after the panel was made";
    ASSERT_TRUE(advance(0.1, [&] { return model().uploadQueueState.value().has_value(); }));
    EXPECT_EQ(labelText(*window, "uploadQueueState"),
              "Upload Queue State: " + std::string(UploadQueue::rawValue(UploadQueue::shared().state())));
    // The running serial less one, not the number of items waiting.
    EXPECT_EQ(labelText(*window, "uploadQueueCount"),
              "# of items in queue: " + std::to_string(UploadQueue::shared().nextSerial() - 1));
    EXPECT_EQ(rows().size(), UploadQueue::shared().todo().size()) << "the items waiting when the panel was made";
    EXPECT_GE(rows().size(), 2u);
}

TEST_F(UploadQueuePanel, KindsAreDescribedByTheirOwnTexts) {
    UploadEnvironment u(/*run=*/false);
    open();
    auto& queue = UploadQueue::shared();
    queue.enqueue(moment({snapshotWithFile(u.blobs(), "d1"), snapshotWithFile(u.blobs(), "d2")}));
    queue.enqueue(recording(u.blobs(), std::nullopt, 42), [] {});
    queue.enqueue(recording(u.blobs(), std::string("Weekly sync"), 1800), [] {});
    queue.enqueue(std::vector<std::shared_ptr<Event>>{event(), event(), event()});
    ASSERT_TRUE(settle([&] { return rows().size() == 4; }));
    UploadQueue::publisher().send(std::make_shared<OddWorkItem>());
    ASSERT_TRUE(settle([&] { return rows().size() == 5; }));
    struct Expected {
        const char* type;
        const char* summary;
    };
    const std::vector<Expected> expected = {
        {"Moment Work Item", "2 Snapshots"},
        {"Audio Recording Work Item", "audio_record_no_item_name uploaded (42s)"},
        {"Audio Recording Work Item", "Weekly sync uploaded (1800s)"},
        {"Event Work Item", "3 Events"},
        {"Unknown", ""},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows()[i].type, expected[i].type);
        EXPECT_EQ(rows()[i].shortDescription, expected[i].summary);
        EXPECT_EQ(rows()[i].state, "incomplete");
    }
    // An unknown kind has no detail of its own.
    clickRow(list(), 4);
    EXPECT_EQ(labels(detail()), (std::vector<std::string>{"Unknown", "ID: " + rows()[4].id, "State: incomplete"}));
}

TEST_F(UploadQueuePanel, AWorkItemPublishedAgainKeepsItsRow) {
    UploadEnvironment u(/*run=*/true);
    open();
    std::vector<std::string> published;
    auto token = UploadQueue::publisher().sink([&](const std::shared_ptr<BaseWorkItem>& item) {
        if (auto batch = std::dynamic_pointer_cast<zudevoz::EventWorkItem>(item)) published.push_back(item->id);
    });
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{markedEvent("a")});
    ASSERT_TRUE(UploadQueueAccess::waitUntilIdle());
    ASSERT_TRUE(settle([&] { return !published.empty(); }));
    const std::string id = published.front();
    auto rowsOf = [&] { return std::count_if(rows().begin(), rows().end(), [&](const DebugWorkItem& e) { return e.id == id; }); };
    ASSERT_TRUE(settle([&] {
        auto it = std::find_if(rows().begin(), rows().end(), [&](const DebugWorkItem& e) { return e.id == id; });
        return it != rows().end() && it->state == "succeeded";
    }));
    EXPECT_GE(published.size(), 2u) << "pushed, then its state set";
    EXPECT_EQ(rowsOf(), 1);
}

TEST_F(UploadQueuePanel, EventsAddedToAWaitingBatchGrowItsRow) {
    UploadEnvironment u(/*run=*/false);
    open();
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event(), event()});
    ASSERT_TRUE(settle([&] { return rows().size() == 1; }));
    EXPECT_EQ(rows()[0].shortDescription, "2 Events");
    UploadQueue::shared().enqueue(std::vector<std::shared_ptr<Event>>{event(), event(), event()});
    ASSERT_TRUE(settle([&] { return rows()[0].shortDescription == "5 Events"; }));
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(UploadQueuePanel, The251stWorkItemLeaves126Rows) {
    UploadEnvironment u(/*run=*/false);
    open();
    std::vector<std::string> ids;
    auto token = UploadQueue::publisher().sink([&](const std::shared_ptr<BaseWorkItem>& item) { ids.push_back(item->id); });
    for (int i = 0; i < 251; ++i) UploadQueue::shared().enqueue(moment({}));
    ASSERT_TRUE(settle([&] { return !rows().empty() && ids.size() == 251 && rows().back().id == ids.back(); }));
    ASSERT_EQ(rows().size(), 126u);
    EXPECT_EQ(rows().front().id, ids[125]);
    EXPECT_EQ(rows().back().id, ids[250]);
}

TEST_F(UploadQueuePanel, TheDetailKeepsTheClickedValuesAndTheRowFollowsTheItem) {
    UploadEnvironment u(/*run=*/false);
    open();
    UploadQueue::shared().enqueue(moment({}));
    ASSERT_TRUE(settle([&] { return rows().size() == 1; }));
    clickRow(list(), 0);
    EXPECT_EQ(labelText(detail(), "detailState"), "State: incomplete");
    std::shared_ptr<BaseWorkItem> item;
    for (const auto& waiting : UploadQueue::shared().todo())
        if (waiting->id == rows()[0].id) item = waiting;
    ASSERT_TRUE(item);
    item->setState(BaseWorkItem::State::failed);
    ASSERT_TRUE(settle([&] { return rows()[0].state == "failed"; }));
    EXPECT_EQ(labelText(detail(), "detailState"), "State: incomplete") << "until clicked again";
    EXPECT_EQ(model().selectedWorkItem.value()->id, rows()[0].id) << "still highlighted: same id";
    clickRow(list(), 0);
    EXPECT_EQ(labelText(detail(), "detailState"), "State: failed");
}

TEST_F(UploadQueuePanel, TheEventBatchDetailCountsSemanticEventsWithSnapshots) {
    UploadEnvironment u(/*run=*/false);
    open();
    // A batch of its own (a waiting one would take the events in).
    UploadQueue::publisher().send(zudevoz::EventWorkItem::make(
        {semanticEvent(std::string("s1")), semanticEvent(std::nullopt), event()}, 9000, kOwner));
    ASSERT_TRUE(settle([&] { return rows().size() == 1; }));
    clickRow(list(), 0);
    auto* counts = detail().findChild<QLabel*>("semanticCounts");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->text(), "Semantic Events w/Snapshot IDs: 1/2");
    const auto blocks = detail().findChildren<QWidget*>("eventBlock");
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(labels(*blocks[0]), (std::vector<std::string>{"copy-clipboard", "Type: semantic",
                                                               "<p style=\"margin:0;\">copied item to clipboard from <b>com.apple.mail</b></p>",
                                                               "DOR id: d1", "Snapshot id: s1"}));
    EXPECT_EQ(labels(*blocks[1]).back(), "Snapshot id: nil");
    EXPECT_EQ(labels(*blocks[2])[3], "DOR id: nil");
}

TEST_F(UploadQueuePanel, TheMomentDetailListsItsTriggerAndSnapshotsThatOpenTheirLinks) {
    UploadEnvironment u(/*run=*/false);
    open();
    auto shot = snapshotWithFile(u.blobs(), "d1");
    shot->application = "com.not.installed";
    shot->deepLink.store(QUrl("https://example.com/doc"));
    auto trigger = event(Kind::seen, std::string("d1"));
    UploadQueue::shared().enqueue(moment({shot}, trigger));
    UploadQueue::shared().enqueue(moment({snapshotWithFile(u.blobs(), "d2")}));
    ASSERT_TRUE(settle([&] { return rows().size() == 2; }));

    clickRow(list(), 0);
    auto* moment = detail().findChild<QWidget*>("momentView");
    ASSERT_TRUE(moment);
    EXPECT_EQ(labels(*moment), (std::vector<std::string>{"Triggering Event", "id: " + std::to_string(trigger->id),
                                                          "event name: seen", "name: seen", "dor id: d1", "snapshot id: nil",
                                                          "Snapshots", "T d1"}));
    auto* row = detail().findChild<QAbstractButton*>("snapshotRow");
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    drainMainQueue();
    ASSERT_FALSE(workspace->opened().empty());
    EXPECT_EQ(workspace->opened().back().url, "https://example.com/doc");
    EXPECT_FALSE(workspace->opened().back().application) << "not installed: the default handler";

    clickRow(list(), 1);
    EXPECT_EQ(labels(*detail().findChild<QWidget*>("momentView")), (std::vector<std::string>{"Snapshots", "T d2"}));
}

TEST_F(UploadQueuePanel, Gallery) {
    UploadEnvironment u(/*run=*/false);
    open();
    auto& queue = UploadQueue::shared();
    auto shot = snapshotWithFile(u.blobs(), "d1");
    shot->application = "com.apple.mail";
    shot->title = "Re: Q3 planning";
    auto other = snapshotWithFile(u.blobs(), "d2");
    other->application = "com.apple.Safari";
    other->title = "Release notes — Velmora";
    auto trigger = event(Kind::seen, std::string("d1"));
    trigger->metadata.mutate([](JSON& m) {
        m.set({"app"}, "com.apple.mail");
        m.set({"title"}, "Re: Q3 planning");
    });
    queue.enqueue(moment({shot, other}, trigger));
    queue.enqueue(std::vector<std::shared_ptr<Event>>{semanticEvent(std::string("s1")), semanticEvent(std::nullopt), event()});
    queue.enqueue(recording(u.blobs(), std::nullopt, 42), [] {});
    ASSERT_TRUE(settle([&] { return rows().size() == 3; }));
    ASSERT_TRUE(advance(1.0, [&] { return model().uploadQueueState.value().has_value(); }));
    clickRow(list(), 0);
    snapshot(*window, "upload-queue-moment");
    clickRow(list(), 1);
    snapshot(*window, "upload-queue-event-batch");
}

} // namespace
} // namespace velmora::app::test
