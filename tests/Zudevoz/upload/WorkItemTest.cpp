#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>

#include "Platform/sim/SimulatedDiskSpace.h"
#include "VelmoraKit/core/Logger.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/domain/MeetingPlatform.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/CaptureEnvironment.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"
#include "support/UploadFixtures.h"

namespace work_item_test {

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using velmora::test::loggedContaining;
using velmora::test::wasLogged;
using State = BaseWorkItem::State;

namespace {
struct Fixture {
    Fixture() { clearQueueDir(); }
    CaptureEnvironment env;
    std::shared_ptr<velmora::platform::sim::SimulatedDiskSpace> disk = velmora::platform::sim::SimulatedDiskSpace::install();
};
} // namespace

TEST(WorkItemTest, ANewItemIsIncompleteAndHasItsFileAtOnce) {
    Fixture f;
    std::vector<std::shared_ptr<Event>> events{event(), event()};
    auto item = EventWorkItem::make(events, 7, kOwner);
    EXPECT_EQ(item->state(), State::incomplete);
    EXPECT_EQ(item->tries(), 0);
    EXPECT_TRUE(item->canRetry());
    EXPECT_FALSE(item->id.empty());
    EXPECT_NE(item->id, EventWorkItem::make(events, 8, kOwner)->id);
    ASSERT_TRUE(std::filesystem::exists(queueFile(7)));
    auto onDisk = JSON::parse(readAll(queueFile(7)));
    ASSERT_EQ(onDisk.type(), JSON::Type::array) << "the events alone, no serial, state or tries";
    ASSERT_EQ(onDisk.count(), 2u);
    EXPECT_EQ(onDisk[0], JSON::parse(*events[0]->toJSON().rawString()));
}

TEST(WorkItemTest, StatesAndTheirDescriptions) {
    EXPECT_EQ(BaseWorkItem::description(State::incomplete), "incomplete");
    EXPECT_EQ(BaseWorkItem::description(State::succeeded), "succeeded");
    EXPECT_EQ(BaseWorkItem::description(State::failed), "failed");
    EXPECT_EQ(BaseWorkItem::stateFromRaw(2), State::failed);
    EXPECT_FALSE(BaseWorkItem::stateFromRaw(3));
    EXPECT_FALSE(BaseWorkItem::stateFromRaw(-1));
}

TEST(WorkItemTest, GiveUpRule) {
    Fixture f;
    struct Case {
        int tries;
        bool failed;
        bool canRetry;
        bool abandon;
        const char* key;
    };
    const Case cases[] = {
        {0, true, false, true, "giveUp_EventWorkItem"},
        {3, true, false, true, "giveUp_EventWorkItem"},
        {4, true, true, true, "giveUpAfterRetries_EventWorkItem"},
        {4, false, true, true, "giveUpAfterRetries_EventWorkItem"}, // a stop's take-back counts too
        {3, true, true, false, nullptr},
        {0, false, true, false, nullptr},
    };
    for (const auto& c : cases) {
        auto item = EventWorkItem::make({event()}, 1, kOwner);
        for (int i = 0; i < c.tries; ++i) item->retry();
        if (c.failed) item->fail({}, c.canRetry);
        EXPECT_EQ(item->shouldAbandon(), c.abandon) << c.tries << " " << c.failed << " " << c.canRetry;
        if (c.key && std::string(c.key).starts_with("giveUp_")) {
            EXPECT_TRUE(wasLogged(c.key, "no retries configured for item 1 of type EventWorkItem"));
        }
        if (c.key && std::string(c.key).starts_with("giveUpAfterRetries_")) {
            EXPECT_TRUE(wasLogged(c.key, "item 1 of type EventWorkItem has been retried more than 5 times, dropping"));
        }
    }
}

TEST(WorkItemTest, EveryStateChangeIsPublishedAndCompletionDeletesFileAndFiles) {
    Fixture f;
    std::vector<std::pair<std::string, State>> seen;
    auto token = UploadQueue::publisher().sink(
        [&](const std::shared_ptr<BaseWorkItem>& i) { seen.emplace_back(i->id, i->state()); });
    auto withShot = event(Event::Name::Kind::seen, "d1");
    withShot->snapshot.store(snapshotWithFile(f.env.blobs.path(), "d1"));
    auto item = EventWorkItem::make({withShot}, 3, kOwner);
    EXPECT_TRUE(seen.empty()) << "making an item is not a state change";

    item->retry();
    item->fail({}, true);
    EXPECT_TRUE(item->failed());
    bool called = false;
    item->complete([&] { called = item->state() == State::succeeded; });
    EXPECT_TRUE(called);
    EXPECT_EQ(item->tries(), 1);
    const std::vector<std::pair<std::string, State>> expected{
        {item->id, State::incomplete}, {item->id, State::failed}, {item->id, State::succeeded}};
    EXPECT_EQ(seen, expected);
    waitForRemovals();
    EXPECT_FALSE(std::filesystem::exists(queueFile(3)));
    EXPECT_FALSE(std::filesystem::exists(screenshotPath(*withShot->snapshot.load())));
}

TEST(WorkItemTest, QueueFilesNeedMoreThanSixtyFourMebibytesFree) {
    Fixture f;
    auto item = EventWorkItem::make({event()}, 4, kOwner);
    const auto before = readAll(queueFile(4));
    item->accumulate(event());

    f.disk->setAvailableBytes(67108864);
    EXPECT_FALSE(item->marshal());
    EXPECT_TRUE(wasLogged("outOfDiskSpace", "unable to write file " + queueFile(4).string() + ": not enough disk space left"));
    EXPECT_TRUE(wasLogged("marshalWriteFailed", "unable to write workitem to file " + queueFile(4).string()));
    EXPECT_EQ(readAll(queueFile(4)), before) << "the older content stays";

    f.disk->setAvailableBytes(std::nullopt);
    EXPECT_FALSE(item->marshal()) << "free space that cannot be told is not enough";

    f.disk->setAvailableBytes(67108865);
    EXPECT_TRUE(item->marshal());
    EXPECT_EQ(JSON::parse(readAll(queueFile(4))).count(), 2u);
}

// Each file is read as the kind its shape says it holds: reading a batch of
// events tries no moment first, so nothing claims a decoding failed.
TEST(WorkItemTest, FilesReadBackAsTheKindTheyHold) {
    Fixture f;
    auto trigger = event(Event::Name::Kind::seen, "d1");
    auto original = MomentWorkItem::make(moment({snapshotWithFile(f.env.blobs.path(), "d1")}, trigger), 5, kOwner);
    EventWorkItem::make({event(), event()}, 6, kOwner);

    auto m = BaseWorkItem::unmarshal(5, kOwner);
    ASSERT_TRUE(std::dynamic_pointer_cast<MomentWorkItem>(m));
    EXPECT_EQ(m->serial(), 5);
    EXPECT_NE(m->id, original->id) << "a read-back item is a new one";
    EXPECT_EQ(std::dynamic_pointer_cast<MomentWorkItem>(m)->item->triggeredBy->id, trigger->id);

    auto e = BaseWorkItem::unmarshal(6, kOwner);
    ASSERT_TRUE(std::dynamic_pointer_cast<EventWorkItem>(e));
    EXPECT_EQ(std::dynamic_pointer_cast<EventWorkItem>(e)->item.size(), 2u);
    EXPECT_FALSE(loggedContaining("unable to decode item"));

    // Asked for one kind, a file of another says so and stays.
    EXPECT_FALSE(MomentWorkItem::unmarshal(6, kOwner)) << "only as a moment";
    EXPECT_TRUE(loggedContaining("unable to decode item from " + queueFile(6).string() + " as class moment: not a Collection."));
    EXPECT_TRUE(std::filesystem::exists(queueFile(6))) << "the file is kept";
    EXPECT_FALSE(EventWorkItem::unmarshal(5, kOwner));
    EXPECT_TRUE(std::filesystem::exists(queueFile(5)));
}

// The folders files are set aside in are looked at without following a link:
// a link leads no file anywhere, and a folder the queue did not make keeps its mode.
TEST(WorkItemTest, FilesAreSetAsideOnlyInFoldersThatAreFoldersAndNoFolderOfAnothersChangesItsMode) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        bool accountOnly; // the account's folder is the link, in a folder of the queue's own
    } links[] = {{"the folder a link elsewhere", false}, {"the account's folder a link elsewhere", true}};
    for (const auto& c : links) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const auto damaged = *BaseWorkItem::damagedDirectory();
        fs::remove_all(damaged);
        velmora::test::TempDir outside;
        ASSERT_EQ(::chmod(outside.path().c_str(), 0755), 0);
        if (c.accountOnly) {
            fs::create_directory(damaged);
            fs::create_directory_symlink(outside.path(), damaged / BaseWorkItem::folderName(kOwner));
        } else {
            fs::create_directory_symlink(outside.path(), damaged);
        }
        writeAll(queueFile(8), "not json {");
        EXPECT_FALSE(BaseWorkItem::readBack(8, kOwner).item);
        EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing was moved through the link";
        EXPECT_EQ(fs::status(outside.path()).permissions(), fs::perms(0755));
        EXPECT_TRUE(loggedContaining("item 8 is not of a known type and cannot be set aside (" + damaged.string()));
        EXPECT_FALSE(fs::exists(queueFile(8)));
        fs::remove_all(damaged);
    }

    // Folders that are there already are used as they stand.
    Fixture f;
    const auto damaged = *BaseWorkItem::damagedDirectory();
    const auto account = damaged / BaseWorkItem::folderName(kOwner);
    fs::remove_all(damaged);
    ASSERT_TRUE(fs::create_directory(damaged));
    ASSERT_EQ(::chmod(damaged.c_str(), 0750), 0);
    writeAll(queueFile(8), "not json {");
    EXPECT_FALSE(BaseWorkItem::readBack(8, kOwner).item);
    EXPECT_EQ(readAll(account / "8.txt"), "not json {");
    EXPECT_EQ(fs::status(damaged).permissions(), fs::perms(0750));
    EXPECT_EQ(fs::status(account).permissions(), fs::perms(0700)) << "made private as it was made";
    fs::remove_all(damaged);
}

// A file that decodes as no kind is set aside, never deleted: its content
// stays for a look, and the files after it are read on.
TEST(WorkItemTest, FilesThatDecodeAsNoKindAreSetAsideButUnreadableOnesAreKept) {
    Fixture f;
    const auto damaged = *BaseWorkItem::damagedDirectory() / BaseWorkItem::folderName(kOwner);
    struct Damaged {
        const char* text;
        const char* warning; // what the reading said of it
        const char* keptAs;
    } files[] = {
        {"not json {", ": JSON is invalid.", "8.txt"},
        {R"({"type": "moment", "snapshots": 3})", " as class moment: not a Collection.", "8-2.txt"},
        {R"({"what": "nobody knows"})", ": it has the shape of no kind", "8-3.txt"},
        {R"([{"id": "seven"}])", " as class event: not a Array<Event>.", "8-4.txt"},
    };
    for (const auto& d : files) {
        SCOPED_TRACE(d.text);
        velmora::Logger::shared().resetForTesting();
        writeAll(queueFile(8), d.text);
        auto undecodable = BaseWorkItem::readBack(8, kOwner);
        EXPECT_FALSE(undecodable.item);
        EXPECT_FALSE(undecodable.unreadable);
        EXPECT_TRUE(loggedContaining("unable to decode item from " + queueFile(8).string() + d.warning));
        EXPECT_TRUE(wasLogged("unmarshalUnknownType", "item 8 is not of a known type, set aside at " +
                                                          velmora::Persister::absoluteText(damaged / d.keptAs)));
        EXPECT_FALSE(std::filesystem::exists(queueFile(8)));
        EXPECT_EQ(readAll(damaged / d.keptAs), d.text);
    }

    // A read that fails says nothing about the content: the file stays for a later try.
    struct Case {
        std::int64_t serial;
        std::function<void(const std::filesystem::path&)> put;
        const char* why;
    } cases[] = {
        {9, [](const auto& file) { std::filesystem::create_directory(file); }, "Is a directory"},
        // Opens, and fails at its first read: never taken for an empty file.
        {10, [](const auto& file) { std::filesystem::create_symlink("/proc/self/mem", file); }, "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto file = queueFile(c.serial);
        c.put(file);
        auto unreadable = BaseWorkItem::readBack(c.serial, kOwner);
        EXPECT_FALSE(unreadable.item);
        EXPECT_TRUE(unreadable.unreadable);
        const auto serial = std::to_string(c.serial);
        EXPECT_TRUE(wasLogged("unmarshelReadFailed", "unable to read queue file " + file.string() + " for item"));
        EXPECT_TRUE(loggedContaining("unable to read file " + velmora::Persister::absoluteText(file) + ": " + c.why));
        EXPECT_FALSE(wasLogged("unmarshalUnknownType", "item " + serial + " is not of a known type, nuking"));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file)));
    }
}

TEST(WorkItemTest, ResetStartsAMomentOverButABatchKeepsItsSnapshotIds) {
    Fixture f;
    auto shot = snapshotWithFile(f.env.blobs.path(), "d1");
    shot->screenshotBlobId.store("b1");
    shot->extractedBlobId.store("b2");
    shot->snapshotId.store("s1");
    auto trigger = event(Event::Name::Kind::seen, "d1");
    trigger->eventId.store("e1");
    trigger->metadata.mutate([](JSON& m) { m.set({"snapshot_id"}, "s1"); });
    auto m = moment({shot}, trigger);
    m->collectionId.store("c1");
    m->snapshotIds.store({"s1"});
    auto item = MomentWorkItem::make(m, 2, kOwner);
    bool called = false;
    item->reset([&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_EQ(item->tries(), 1);
    EXPECT_FALSE(shot->screenshotBlobId.load());
    EXPECT_FALSE(shot->extractedBlobId.load());
    EXPECT_EQ(shot->snapshotId.load(), "s1") << "the snapshot's own id stays";
    EXPECT_FALSE(trigger->eventId.load());
    EXPECT_TRUE(trigger->metadata.load()["snapshot_id"].isNull());
    EXPECT_FALSE(m->collectionId.load());
    EXPECT_TRUE(m->snapshotIds.load().empty());
    auto onDisk = JSON::parse(readAll(queueFile(2)));
    EXPECT_TRUE(onDisk["collection_id"].isNull()) << "the file is rewritten";
    EXPECT_EQ(onDisk["snapshot_ids"].count(), 0u);

    auto e = event(Event::Name::Kind::seen, "d1");
    e->eventId.store("e2");
    e->metadata.mutate([](JSON& meta) { meta.set({"snapshot_id"}, "s9"); });
    auto batch = EventWorkItem::make({e}, 3, kOwner);
    batch->reset();
    EXPECT_FALSE(e->eventId.load());
    EXPECT_EQ(e->metadata.load()["snapshot_id"].stringValue(), "s9");
    auto batchOnDisk = JSON::parse(readAll(queueFile(3)));
    EXPECT_EQ(batchOnDisk[0]["metadata"]["snapshot_id"].stringValue(), "s9");
}

TEST(WorkItemTest, AnEmptyBatchHasNoJSONValueButStillItsFile) {
    Fixture f;
    auto item = EventWorkItem::make({}, 1, kOwner);
    EXPECT_FALSE(item->toJSON());
    EXPECT_TRUE(wasLogged("toJSONFailed", "parsed json has nothing in it"));
    EXPECT_TRUE(item->marshal());
    EXPECT_EQ(readAll(queueFile(1)), "[]");
}

TEST(WorkItemTest, AbandoningAMomentWipesItsSnapshotsButNotTheTriggersOwn) {
    Fixture f;
    auto trigger = event(Event::Name::Kind::seen, "d0");
    trigger->snapshot.store(snapshotWithFile(f.env.blobs.path(), "d0"));
    auto shot = snapshotWithFile(f.env.blobs.path(), "d1");
    auto item = MomentWorkItem::make(moment({shot}, trigger), 4, kOwner);
    item->abandon();
    waitForRemovals();
    EXPECT_FALSE(std::filesystem::exists(queueFile(4)));
    EXPECT_FALSE(std::filesystem::exists(screenshotPath(*shot)));
    EXPECT_TRUE(std::filesystem::exists(screenshotPath(*trigger->snapshot.load())));
}

TEST(WorkItemTest, AQueueFileNamingAFileOutsideTheApplicationsFoldersIsDroppedAndThatFileLeftAlone) {
    Fixture f;
    namespace fs = std::filesystem;
    velmora::test::TempDir home;
    const fs::path document = home.path() / "Documents" / "contract.pdf";
    fs::create_directories(document.parent_path());
    writeAll(document, "the user's own");
    const fs::path blobs = f.env.blobs.path();
    const auto url = [](const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };
    writeAll(blobs / "rec.m4a", "audio");
    fs::create_symlink(document, blobs / "link.m4a");
    fs::create_symlink(document.parent_path() / "later.pdf", blobs / "dangling.m4a");
    // From the blobs folder up and over to the document.
    const fs::path dotDot = blobs / fs::relative(document, blobs);
    ASSERT_NE(dotDot.string().find(".."), std::string::npos);

    const auto recordingOf = [&](const fs::path& audio, std::optional<fs::path> notes) {
        return std::make_shared<AudioRecording>(url(audio), std::vector<JSON>{}, "start", "end", velmora::MeetingPlatform::zoom,
                                                60, false, std::nullopt, std::nullopt,
                                                notes ? std::optional<QUrl>(url(*notes)) : std::nullopt);
    };
    const struct {
        const char* name;
        std::function<void(std::int64_t)> plant;
        bool kept;
    } cases[] = {
        {"a recording of our own", [&](std::int64_t s) { AudioRecordingWorkItem::make(recordingOf(blobs / "rec.m4a", {}), s, kOwner, {}); }, true},
        {"a user's document", [&](std::int64_t s) { AudioRecordingWorkItem::make(recordingOf(document, {}), s, kOwner, {}); }, false},
        {"a way out by \"..\"", [&](std::int64_t s) { AudioRecordingWorkItem::make(recordingOf(dotDot, {}), s, kOwner, {}); }, false},
        {"a link in the blobs folder", [&](std::int64_t s) { AudioRecordingWorkItem::make(recordingOf(blobs / "link.m4a", {}), s, kOwner, {}); }, false},
        {"a link in the blobs folder leading out to nothing yet", [&](std::int64_t s) { AudioRecordingWorkItem::make(recordingOf(blobs / "dangling.m4a", {}), s, kOwner, {}); }, false},
        {"notes naming the document", [&](std::int64_t s) { AudioRecordingWorkItem::make(recordingOf(blobs / "rec.m4a", document), s, kOwner, {}); }, false},
        {"a screenshot naming the document", [&](std::int64_t s) {
             auto shot = snapshotWithFile(blobs, "d1");
             shot->screenshot.store(url(document));
             MomentWorkItem::make(moment({shot}, event()), s, kOwner);
         }, false},
    };
    std::int64_t serial = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++serial;
        c.plant(serial);
        ASSERT_TRUE(fs::exists(queueFile(serial)));
        auto back = BaseWorkItem::readBack(serial, kOwner);
        EXPECT_EQ(back.item != nullptr, c.kept);
        EXPECT_FALSE(back.unreadable);
        EXPECT_EQ(fs::exists(queueFile(serial)), c.kept);
        EXPECT_EQ(loggedContaining("item " + std::to_string(serial) + " names "), !c.kept);
        if (!c.kept) {
            EXPECT_FALSE(AudioRecordingWorkItem::readData(serial, kOwner));
        }
        EXPECT_EQ(readAll(document), "the user's own");
    }
    // Read as one kind only, the rule holds as well.
    AudioRecordingWorkItem::make(recordingOf(document, {}), 40, kOwner, {});
    EXPECT_FALSE(AudioRecordingWorkItem::readData(40, kOwner));
    EXPECT_FALSE(fs::exists(queueFile(40)));
    EXPECT_TRUE(wasLogged("queueFileOutsideOwnFolders",
                          "item 40 names " + document.string() + ", outside the application's folders; dropping the item"));
    EXPECT_EQ(readAll(document), "the user's own");
}

// A file an item names may go while the item is read back: the event batch
// that owns a trigger's snapshot wipes it when it finishes, while the moment
// that names the same trigger is read on.
TEST(WorkItemTest, AFileRemovedWhileItsItemIsReadBackDoesNotDropTheItem) {
    Fixture f;
    namespace fs = std::filesystem;
    const fs::path blobs = f.env.blobs.path();
    struct Removal {
        fs::path named;
        std::function<void()> remove;
    };
    const struct {
        const char* name;
        std::function<Removal(std::int64_t)> plant;
    } cases[] = {
        {"the trigger's screenshot, wiped by its event", [&](std::int64_t s) {
             auto trigger = event(Event::Name::Kind::seen, "d0");
             auto own = snapshotWithFile(blobs, "d0");
             trigger->snapshot.store(own);
             MomentWorkItem::make(moment({snapshotWithFile(blobs, "d1")}, trigger), s, kOwner);
             return Removal{screenshotPath(*own), [own] { own->wipe(); waitForRemovals(); }};
         }},
        {"a snapshot's own screenshot", [&](std::int64_t s) {
             auto shot = snapshotWithFile(blobs, "d2");
             MomentWorkItem::make(moment({shot}, event()), s, kOwner);
             const auto file = screenshotPath(*shot);
             return Removal{file, [file] { fs::remove(file); }};
         }},
        {"a link to one of our blobs", [&](std::int64_t s) {
             auto shot = snapshotWithFile(blobs, "d3");
             const fs::path link = blobs / "d3-link.jpg";
             fs::create_symlink(screenshotPath(*shot), link);
             shot->screenshot.store(QUrl::fromLocalFile(QString::fromStdString(link.string())));
             MomentWorkItem::make(moment({shot}, event()), s, kOwner);
             return Removal{link, [link] { fs::remove(link); }};
         }},
    };
    std::int64_t serial = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++serial;
        const auto removal = c.plant(serial);
        ASSERT_TRUE(fs::exists(fs::symlink_status(removal.named)));
        bool removed = false;
        BaseWorkItem::setLookingAtFileHookForTesting([&](const fs::path& file) {
            if (removed || file != removal.named) return;
            removal.remove();
            removed = true;
        });
        auto back = BaseWorkItem::readBack(serial, kOwner);
        BaseWorkItem::setLookingAtFileHookForTesting({});
        EXPECT_TRUE(removed);
        EXPECT_FALSE(fs::exists(fs::symlink_status(removal.named)));
        EXPECT_NE(back.item, nullptr);
        EXPECT_TRUE(fs::exists(queueFile(serial)));
        EXPECT_FALSE(loggedContaining("item " + std::to_string(serial) + " names "));
    }
}

TEST(WorkItemTest, AQueueFileTooLargeForAnyItemIsRefusedByItsSize) {
    Fixture f;
    {
        // Sparse: the size is there without the disk space.
        std::ofstream out(queueFile(3), std::ios::binary);
        out.seekp(64ll * 1024 * 1024);
        out.put('x');
    }
    auto back = BaseWorkItem::readBack(3, kOwner);
    EXPECT_FALSE(back.item);
    EXPECT_FALSE(back.unreadable) << "it will never become readable";
    EXPECT_TRUE(loggedContaining("a queue file of 67108865 bytes is larger than any work item"));
    EXPECT_FALSE(std::filesystem::exists(queueFile(3)));
}

TEST(WorkItemTest, FolderNamesOfAccountIdsStayValidFileNames) {
    const std::string longId(300, 'a');
    const std::string longEscaped(100, '/'); // "%2F" each
    const struct {
        std::string owner;
        bool readable; // the id comes back from the name
    } cases[] = {
        {"user-1", true}, {"", true}, {"user/../2", true}, {"~x", true},
        {longId, false}, {longEscaped, false}, {longId + "b", false},
    };
    std::set<std::string> names;
    for (const auto& c : cases) {
        const auto name = BaseWorkItem::folderName(c.owner);
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), BaseWorkItem::maxFolderName);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_TRUE(names.insert(name).second) << "one folder per account";
        EXPECT_EQ(BaseWorkItem::ownerOfFolder(name), c.readable ? std::optional(c.owner) : std::nullopt);
    }
    Fixture f;
    EXPECT_TRUE(EventWorkItem::make({event()}, 1, longId)->marshal());
    EXPECT_TRUE(BaseWorkItem::readBack(1, longId).item);
}

namespace {
std::vector<std::string> markers(const std::vector<std::shared_ptr<Event>>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e->metadata.load()["marker"].stringValue());
    return out;
}
std::string journalLine(std::int64_t at, const std::string& marker) {
    auto line = JSON::makeDictionary({{"at", JSON(at)}, {"event", markedEvent(marker)->toJSON()}}).rawData();
    return line->toStdString() + "\n";
}
} // namespace

TEST(WorkItemTest, CapturedEventsAreLinesAddedToAJournalUntilTheFileIsWrittenWhole) {
    Fixture f;
    auto batch = EventWorkItem::make({markedEvent("e0")}, 3, kOwner);
    const auto journal = *BaseWorkItem::journalFor(3, kOwner);
    const auto fileText = readAll(queueFile(3));
    std::vector<std::string> kept{"e0"};
    for (std::size_t i = 1; i <= EventWorkItem::journalLines; ++i) {
        kept.push_back("e" + std::to_string(i));
        const auto writes = BaseWorkItem::writesDone();
        ASSERT_TRUE(batch->keep(markedEvent(kept.back())));
        EXPECT_EQ(BaseWorkItem::writesDone() - writes, 1u) << "one write for each event";
    }
    EXPECT_EQ(readAll(queueFile(3)), fileText) << "the file is not rewritten for each event";
    EXPECT_EQ(markers(EventWorkItem::journaled(journal, 1)), std::vector<std::string>(kept.begin() + 1, kept.end()));
    EXPECT_EQ(queueFiles(), (std::set<std::string>{"3.txt", "3-added.jsonl"}));

    // A full journal: the whole file is written and the journal goes.
    kept.push_back("last");
    ASSERT_TRUE(batch->keep(markedEvent("last")));
    EXPECT_EQ(queueFiles(), std::set<std::string>{"3.txt"});
    EXPECT_EQ(markers(*EventWorkItem::decodeText(readAll(queueFile(3)), queueFile(3))), kept);
    // The next one begins a new journal.
    ASSERT_TRUE(batch->keep(markedEvent("next")));
    EXPECT_EQ(markers(EventWorkItem::journaled(journal, kept.size())), std::vector<std::string>{"next"});
}

// What a kill leaves of a batch, read back: each event once, in order; the
// file written whole again and the journal gone.
TEST(WorkItemTest, ABatchIsReadBackWithItsJournalWhateverAKillLeftOfIt) {
    struct Case {
        const char* name;
        std::vector<std::string> inFile;
        std::string journal; // none when empty
        std::vector<std::string> readBack;
    };
    const Case cases[] = {
        {"lines after the file", {"a"}, journalLine(1, "b") + journalLine(2, "c"), {"a", "b", "c"}},
        {"the file written whole, the journal not yet gone", {"a", "b", "c"}, journalLine(1, "b") + journalLine(2, "c"), {"a", "b", "c"}},
        {"a last line cut short", {"a"}, journalLine(1, "b") + journalLine(2, "c").substr(0, 30), {"a", "b"}},
        {"a line that skips events", {"a"}, journalLine(2, "c"), {"a"}},
        {"a file of the previous build, no journal", {"a", "b"}, "", {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::vector<std::shared_ptr<Event>> events;
        for (const auto& m : c.inFile) events.push_back(markedEvent(m));
        writeAll(queueFile(4), *WorkItem<std::vector<std::shared_ptr<Event>>>::toString(events));
        const auto journal = *BaseWorkItem::journalFor(4, kOwner);
        if (!c.journal.empty()) writeAll(journal, c.journal);

        auto item = std::dynamic_pointer_cast<EventWorkItem>(BaseWorkItem::readBack(4, kOwner).item);
        ASSERT_TRUE(item);
        EXPECT_EQ(markers(item->item), c.readBack);
        EXPECT_EQ(markers(*EventWorkItem::decodeText(readAll(queueFile(4)), queueFile(4))), c.readBack);
        EXPECT_FALSE(std::filesystem::exists(journal));
        // Done with, it leaves nothing behind.
        item->locked([&] { item->abandon(); });
        EXPECT_TRUE(queueFiles().empty());
    }
}

// A batch's journal is read only when it is a file of the queue's own: one
// that is a link (to a file elsewhere) or larger than any queue file adds
// nothing, is never read, and goes as the batch's file is written whole.
TEST(WorkItemTest, AJournalThatIsALinkOrPastTheQueuesCapIsNotRead) {
    namespace fs = std::filesystem;
    velmora::test::TempDir outside;
    const auto theirs = outside / "lines.jsonl";
    const std::string lines = journalLine(1, "b") + journalLine(2, "c");
    writeAll(theirs, lines);
    const struct {
        const char* name;
        std::function<void(const fs::path& journal)> put;
    } cases[] = {
        {"a link to a file elsewhere", [&](const fs::path& journal) { fs::create_symlink(theirs, journal); }},
        {"larger than any queue file",
         [&](const fs::path& journal) {
             writeAll(journal, lines);
             fs::resize_file(journal, (std::uintmax_t(64) << 20) + 1); // sparse: the lines, then nothing
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        writeAll(queueFile(4), *WorkItem<std::vector<std::shared_ptr<Event>>>::toString({markedEvent("a")}));
        const auto journal = *BaseWorkItem::journalFor(4, kOwner);
        c.put(journal);

        auto item = std::dynamic_pointer_cast<EventWorkItem>(BaseWorkItem::readBack(4, kOwner).item);
        ASSERT_TRUE(item);
        EXPECT_EQ(markers(item->item), std::vector<std::string>{"a"});
        EXPECT_TRUE(loggedContaining("<journalReadFailed> unable to read " + journal.string()));
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
        EXPECT_EQ(readAll(theirs), lines);
        item->locked([&] { item->abandon(); });
    }
}

}  // namespace work_item_test
