#pragma once
// Moments, events and snapshots with real screenshot files, and the queue
// directory's files, for the upload queue's tests.
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/events/Collection.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/Snapshot.h"

namespace zudevoz::test {

inline std::filesystem::path queueDir() { return *velmora::System::queueDirectory(); }
inline std::filesystem::path queueFile(std::int64_t serial) { return queueDir() / (std::to_string(serial) + ".txt"); }

inline std::set<std::string> queueFiles() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(queueDir())) names.insert(e.path().filename().string());
    return names;
}

inline void clearQueueDir() {
    for (const auto& e : std::filesystem::directory_iterator(queueDir())) std::filesystem::remove_all(e.path());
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

} // namespace zudevoz::test
