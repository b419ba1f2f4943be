#include "Zudevoz/upload/Operations.h"

#include <QFileInfo>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/capture/Storage.h"
#include "Zudevoz/events/Collection.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/Snapshot.h"
#include "Zudevoz/upload/AudioRecording.h"

namespace zudevoz {

using velmora::Cloud;
using velmora::JSON;
using velmora::Log;
using velmora::telemetry::AggregationMethod;
using velmora::telemetry::Counter;

namespace {

void count(Counter counter, std::optional<std::string_view> tag = std::nullopt) {
    velmora::Telemetry::bump(counter, AggregationMethod::sum, tag, 1.0);
}

std::string uploadName(std::string_view extension) {
    return velmora::VelmoraKit::Util::generateBase62(12) + "." + std::string(extension);
}

// An answer that says it worked but names nothing is not taken as success:
// an empty id would later be sent on as if it were one.
UploadStatus idMissing(std::string_view what) {
    Log::warn("uploadIdMissing", [&] { return "upload succeeded but " + std::string(what) + " ID missing...."; });
    return UploadStatus::failure_recoverable;
}

std::string pathOf(const QUrl& url) { return url.toLocalFile().toStdString(); }

} // namespace

std::string_view caseName(UploadStatus status) {
    switch (status) {
    case UploadStatus::succeeded: return "succeeded";
    case UploadStatus::failure_recoverable: return "failure_recoverable";
    case UploadStatus::failure_giveup: return "failure_giveup";
    case UploadStatus::unknown: return "unknown";
    case UploadStatus::failure_unavailable: return "failure_unavailable";
    }
    return "unknown";
}

std::optional<UploadStatus> uploadStatusFromRaw(int raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<UploadStatus>(raw);
}

bool backendUnavailable(const Cloud::CloudError& error) {
    using CloudError = Cloud::CloudError;
    if (error.is<CloudError::Wrapped>() || error.is<CloudError::ServiceGone>()) return true;
    const auto* http = error.get<CloudError::HttpError>();
    return http && (http->status == 502 || http->status == 503 || http->status == 504);
}

template <class T, class R>
UploadStatus AsyncUploadOperation<T, R>::processResult(const Cloud::Result& result,
                                                        const std::function<Status(const JSON&)>& onSuccess) {
    if (result) return onSuccess(*result);
    const Status failure = processError(result.error());
    Log::error(std::nullopt, [&] {
        const auto description = result.error().description();
        return "failure:" + std::string(className()) + ":" + description + description + ":" +
               std::string(caseName(failure));
    });
    return failure;
}

template class AsyncUploadOperation<std::optional<QUrl>, std::string>;
template class AsyncUploadOperation<std::shared_ptr<Snapshot>, std::string>;
template class AsyncUploadOperation<std::vector<std::shared_ptr<Event>>, std::map<std::int64_t, std::optional<std::string>>>;
template class AsyncUploadOperation<std::shared_ptr<Collection>, std::string>;
template class AsyncUploadOperation<std::shared_ptr<AudioRecording>, std::string>;

void BlobUpload::run() {
    if (reportCached()) return;
    if (!toUpload) {
        Log::error("emptyBlob", "unable to initiate blob upload: target is empty");
        return;
    }
    const auto name = uploadName("blob");
    const auto path = pathOf(*toUpload);
    if (!storage::fileExists(path)) {
        Log::error("noFileFound", [&] { return "upload failed for blob " + path + ": file does not exist"; });
        return;
    }
    status = processResult(Cloud::uploadBLOB(name, *toUpload), [&](const JSON& answer) {
        auto id = answer["blobs"][name].stringValue();
        if (id.empty()) return idMissing("blob");
        saved = std::move(id);
        count(Counter::blob_uploaded);
        Log::debug([&] { return "upload succeeded for blob " + path + " (" + *saved + ")"; });
        return Status::succeeded;
    });
}

void SnapshotUpload::run() {
    if (reportCached()) return;
    const JSON content = toUpload ? toUpload->toJSON() : JSON();
    if (content.type() != JSON::Type::dictionary) {
        Log::error("snapshotEncodeFailed", [&] {
            return "failed to encodeToJSON " + (toUpload ? toUpload->title : std::string()) + " for app " +
                   (toUpload ? toUpload->application : std::string());
        });
        return;
    }
    status = processResult(Cloud::uploadSnapshot(content).callSync(), [&](const JSON& answer) {
        auto id = answer["result"]["snapshot_id"].string();
        if (!id || id->empty()) return idMissing("snapshot");
        saved = std::move(*id);
        const bool deduped = answer["result"]["is_duplicate"].boolean() == std::optional<bool>(true);
        const std::optional<std::string_view> tag = deduped ? std::optional<std::string_view>("deduped") : std::nullopt;
        count(Counter::snapshot_uploaded, tag);
        Log::debug([&] {
            return "upload succeeded for snapshot " + toUpload->title + " (" + *saved + ") " + (deduped ? "deduped" : "");
        });
        return Status::succeeded;
    });
}

void EventUpload::run() {
    std::vector<std::shared_ptr<Event>> toSend;
    const bool anyCached = cached && !cached->empty();
    for (const auto& event : toUpload) {
        if (!event) continue;
        if (anyCached) {
            auto it = cached->find(event->id);
            if (it != cached->end() && it->second && !it->second->empty()) continue;
        }
        toSend.push_back(event);
    }
    if (toSend.empty()) {
        saved = cached.value_or(Value{});
        return;
    }
    std::vector<JSON> dictionaries;
    dictionaries.reserve(toSend.size());
    for (const auto& event : toSend) {
        JSON json = event->toJSON();
        if (json.type() == JSON::Type::dictionary) dictionaries.push_back(std::move(json));
    }
    status = processResult(Cloud::uploadEvent(dictionaries).callSync(), [&](const JSON& answer) {
        std::vector<std::string> ids;
        for (const JSON& id : answer["result"].arrayValue()) ids.push_back(id.stringValue());
        if (ids.empty()) {
            Log::error("serverUnexpectedResults", "unexpected empty result from server");
            return Status::failure_recoverable;
        }
        // The i-th id is the i-th event sent; ids beyond the events sent belong to none.
        Value map;
        for (std::size_t i = 0; i < toSend.size(); ++i) {
            std::optional<std::string> id;
            if (i < ids.size() && !ids[i].empty()) id = ids[i];
            map[toSend[i]->id] = std::move(id);
        }
        if (cached)
            for (const auto& [eventId, id] : *cached)
                if (id && !id->empty()) map[eventId] = id;
        saved = std::move(map);
        count(Counter::event_uploaded);
        Log::debugFormat("upload succeeded for %@ events (%@)", toSend.size(), [&] {
            std::string list;
            for (const auto& id : ids) list += (list.empty() ? "" : ", ") + id;
            return "[" + list + "]";
        }());
        return Status::succeeded;
    });
}

void MomentUpload::run() {
    if (reportCached()) return;
    const JSON content = toUpload ? toUpload->toJSON() : JSON();
    if (content.type() != JSON::Type::dictionary) {
        Log::error("momentEncodeFailed", "failed to encodeToJSON moment");
        return;
    }
    status = processResult(Cloud::uploadMoment(content).callSync(), [&](const JSON& answer) {
        auto id = answer["result"].string();
        if (!id || id->empty()) return idMissing("moment");
        saved = std::move(*id);
        Log::debugFormat("upload succeeded for moment %@", *saved);
        return Status::succeeded;
    });
}

void AudioRecordingUpload::run() {
    if (reportCached()) return;
    if (!toUpload) {
        Log::error("audioEmptyTarget", "unable to initiate audio recording upload: target is empty");
        return;
    }
    const auto path = toUpload->path();
    const auto name = uploadName(QFileInfo(QString::fromStdString(path)).suffix().toStdString());
    if (!storage::fileExists(path)) {
        Log::error("audioFileNotFound", [&] { return "upload failed for audio recording " + path + ": file DNE"; });
        return;
    }
    if (storage::fileSize(path) == 0) {
        Log::error("audioFileSize0", [&] { return "upload failed for audio recording " + path + ": file size 0"; });
        return;
    }
    const auto& r = *toUpload;
    // The notes go first, as a blob the transcription names.
    auto notesId = r.notesBlobId.load();
    if (const auto notes = r.notesPath(); notes && !notesId && storage::fileExists(*notes)) {
        const auto notesName = uploadName("txt");
        status = processResult(Cloud::uploadBLOB(notesName, *r.notes), [&](const JSON& answer) {
            auto id = answer["blobs"][notesName].stringValue();
            if (id.empty()) return idMissing("notes blob");
            notesId = std::move(id);
            return Status::succeeded;
        });
        if (status != Status::succeeded) {
            Log::error("failedRecordingNotesUpload", [&] { return "failed to upload the notes of recording " + r.id + ": " + std::string(caseName(status)); });
            return;
        }
        r.notesBlobId.store(notesId);
        status = Status::unknown;
    }
    auto result = Cloud::uploadTranscription(name, r.audio, r.startTime, r.endTime, std::string(r.platform.rawValue()),
                                             r.duration, r.manual, r.attendeeNames, r.name, r.calendarEventId, notesId);
    status = processResult(result, [&](const JSON& answer) {
        auto id = answer["transcription"][name].stringValue();
        if (id.empty()) return idMissing("transcription job");
        saved = std::move(id);
        count(Counter::recording_uploaded);
        Log::debugFormat("upload succeeded for transcription job %@ (%@)", path, *saved);
        return Status::succeeded;
    });
    if (status != Status::succeeded) {
        count(Counter::recording_upload_failed);
        Log::error("failedRecordingUpload", [&] { return "failed to upload recording: " + std::string(caseName(status)); });
    }
}

} // namespace zudevoz
