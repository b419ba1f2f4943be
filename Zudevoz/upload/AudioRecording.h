#pragma once
// One finished meeting recording waiting to be transcribed: the audio file,
// the meeting's times, platform and attendees, and the file of the notes taken
// during it. Its JSON is what the queue file of its work item holds, so a
// recording survives a restart.
//
//   auto rec = std::make_shared<AudioRecording>(url, attendees, start, end, Meeting::Platform::zoom,
//                                               1800, false, "Weekly", std::nullopt, std::nullopt);
//   UploadQueue::shared().enqueue(rec, [] { /* uploaded, local files gone */ });
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/domain/MeetingPlatform.h"

namespace zudevoz {

class AudioRecording {
public:
    // `notes`: the meeting's notes file, sent before the audio and deleted with it.
    AudioRecording(QUrl url, std::vector<velmora::JSON> attendeeNames, std::string startTime, std::string endTime,
                   velmora::MeetingPlatform platform, std::int64_t duration, bool manual,
                   std::optional<std::string> transcriptName, std::optional<std::string> calendarEventId,
                   std::optional<QUrl> notes);

    std::string id;
    QUrl audio;
    std::vector<velmora::JSON> attendeeNames;
    std::optional<std::string> name;
    // Opaque texts, sent on as they are.
    std::string startTime;
    std::string endTime;
    velmora::MeetingPlatform platform;
    std::int64_t duration;
    bool manual;
    // Set once the backend has accepted the upload, so it is not sent again.
    velmora::Atomic<std::optional<std::string>> transcriptionJobId;
    std::optional<std::string> calendarEventId;
    std::optional<QUrl> notes;
    // The backend's id of the notes once sent (not kept across restarts), so a
    // retry of the audio does not send them again.
    mutable velmora::Atomic<std::optional<std::string>> notesBlobId;

    // All twelve keys, absent optionals as null.
    velmora::JSON toJSON() const;
    // Fails on a missing or mistyped key, an address that is not a local file
    // or an unknown platform; the text says which.
    static std::expected<std::shared_ptr<AudioRecording>, std::string> fromJSON(const velmora::JSON& json);

    // Deletes the audio and notes files (later, and only while someone is signed in).
    void wipe() const;
    std::string path() const { return audio.toLocalFile().toStdString(); }
    // The notes file's path; none without notes.
    std::optional<std::string> notesPath() const;

private:
    AudioRecording() : platform(velmora::MeetingPlatform::all), duration(0), manual(false) {}
};

} // namespace zudevoz
