#pragma once
// Moments, events and snapshots with real screenshot files, and the queue
// directory's files, for the upload queue's tests.
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/events/Collection.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/Snapshot.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/upload/WorkItem.h"
#include "support/CaptureEnvironment.h"
#include "support/UploadBackend.h"
#include "support/UploadQueueAccess.h"

namespace zudevoz::test {

// The account the queue tests sign in as.
inline const std::string kOwner = "user-1";

// Signs `id` in as the account whose work the queue uploads.
inline void signInAs(const std::string& id) {
    velmora::UserProfile profile;
    profile.id = id;
    velmora::AuthRepository::shared().authState.send(velmora::AuthState::signedIn(profile, std::nullopt));
}

inline std::filesystem::path queueRoot() { return *velmora::System::queueDirectory(); }
// The owner's folder, made when missing.
inline std::filesystem::path queueDir(const std::string& owner = kOwner) {
    return *zudevoz::BaseWorkItem::directoryFor(owner);
}
inline std::filesystem::path queueFile(std::int64_t serial, const std::string& owner = kOwner) {
    return queueDir(owner) / (std::to_string(serial) + ".txt");
}

// Names in the owner's folder.
inline std::set<std::string> queueFiles(const std::string& owner = kOwner) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(queueDir(owner))) names.insert(e.path().filename().string());
    return names;
}

inline void clearQueueDir() {
    for (const auto& e : std::filesystem::directory_iterator(queueRoot())) std::filesystem::remove_all(e.path());
}

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A snapshot of record `dorId` whose screenshot file lies in `blobs`.
inline std::shared_ptr<Snapshot> snapshotWithFile(const std::filesystem::path& blobs, const std::string& dorId) {
    auto s = std::make_shared<Snapshot>();
    s->dorId = dorId;
    s->dorCreatedOn = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    s->dorLastUpdated = s->dorCreatedOn;
    s->snapshotCapturedAt = s->dorCreatedOn;
    s->deviceId = "dev";
    s->type = DOR::DORType::abstract;
    s->title = "T " + dorId;
    s->application = "com.x";
    const auto file = blobs / (dorId + "-shot.jpg");
    writeAll(file, "jpeg");
    s->screenshot.store(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    return s;
}

inline std::filesystem::path screenshotPath(const Snapshot& s) { return s.screenshot.load()->toLocalFile().toStdString(); }

inline std::shared_ptr<Event> event(Event::Name::Kind kind = Event::Name::Kind::captureStart,
                                    std::optional<std::string> dorId = std::nullopt) {
    return std::make_shared<Event>(Event::Name{kind, dorId}, Event::Sensor::zudevozSensor, velmora::JSON::makeDictionary({}));
}

inline std::shared_ptr<Collection> moment(std::vector<std::shared_ptr<Snapshot>> snapshots,
                                          std::shared_ptr<Event> trigger = nullptr) {
    return std::make_shared<Collection>(QDateTime::fromSecsSinceEpoch(1700000100, QTimeZone::utc()), std::nullopt,
                                        CollectionType::moment, std::move(snapshots), std::move(trigger));
}

inline void waitForRemovals() { velmora::Persister::persisterQueue()->syncBarrier([] {}); }

// An event that the fake backend can tell apart by its "marker".
inline std::shared_ptr<Event> markedEvent(const std::string& marker, Event::Name::Kind kind = Event::Name::Kind::captureStart,
                                          std::optional<std::string> dorId = std::nullopt) {
    auto e = event(kind, std::move(dorId));
    e->metadata.mutate([&](velmora::JSON& m) { m.set({"marker"}, marker); });
    return e;
}

// The account kOwner signed in against a fake backend that takes uploads, an
// empty queue directory and to-do list, and the queue running (or held:
// started, but the runner takes nothing, so what is enqueued stays in the
// to-do list).
struct UploadEnvironment {
    explicit UploadEnvironment(bool run = true) {
        // Nothing left of an earlier test's work, on disk or in the queue's memory.
        UploadQueueAccess::hold(true);
        EXPECT_TRUE(UploadQueueAccess::waitUntilEmptyHanded()) << "an earlier test's item is still being sent";
        UploadQueueAccess::forgetAsAKillWould();
        clearQueueDir();
        signInAs(kOwner);
        // The accounts code took over the client's tokens; the scripted user gives them again.
        velmora::Cloud::shared().setAuth(env.cloud.auth);
        UploadQueueAccess::hold(!run);
        UploadQueueAccess::settle();
    }
    ~UploadEnvironment() { Zudevoz::shared().setPaused(false); }

    std::filesystem::path blobs() const { return env.blobs.path(); }

    CaptureEnvironment env;
    velmora::test::UploadBackend uploads{env.cloud.backend};
};

} // namespace zudevoz::test
