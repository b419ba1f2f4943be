#include "Zudevoz/upload/AudioRecording.h"

#include <system_error>

#include "Zudevoz/upload/UploadQueue.h"

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/capture/Storage.h"

namespace zudevoz {

using velmora::JSON;

AudioRecording::AudioRecording(QUrl url, std::vector<JSON> attendeeNames, std::string startTime, std::string endTime,
                               velmora::MeetingPlatform platform, std::int64_t duration, bool manual,
                               std::optional<std::string> transcriptName, std::optional<std::string> calendarEventId,
                               std::optional<QUrl> notes)
    : id(velmora::VelmoraKit::Util::generateBase62(12)), audio(std::move(url)), attendeeNames(std::move(attendeeNames)),
      name(std::move(transcriptName)), startTime(std::move(startTime)), endTime(std::move(endTime)), platform(platform),
      duration(duration), manual(manual), calendarEventId(std::move(calendarEventId)), notes(std::move(notes)) {}

JSON AudioRecording::toJSON() const {
    auto text = [](const std::optional<std::string>& s) { return s ? JSON(*s) : JSON(); };
    JSON j = JSON::makeDictionary({});
    j.set({"id"}, id);
    j.set({"audio"}, audio.toString(QUrl::FullyEncoded).toStdString());
    j.set({"attendee_names"}, JSON(JSON::Array(attendeeNames)));
    j.set({"name"}, text(name));
    j.set({"start_time"}, startTime);
    j.set({"end_time"}, endTime);
    j.set({"platform"}, std::string(platform.rawValue()));
    j.set({"duration"}, duration);
    j.set({"manual"}, manual);
    j.set({"transcriptin_job_id"}, text(transcriptionJobId.load()));
    j.set({"calendar_event_id"}, text(calendarEventId));
    j.set({"notes"}, notes ? JSON(notes->toString(QUrl::FullyEncoded).toStdString()) : JSON());
    return j;
}

std::expected<std::shared_ptr<AudioRecording>, std::string> AudioRecording::fromJSON(const JSON& json) {
    auto fail = [](std::string why) { return std::unexpected(std::move(why)); };
    if (json.type() != JSON::Type::dictionary) return fail("not an object");
    // Absent and null both mean no value; any other kind is refused.
    auto optionalText = [&](std::string_view key, std::optional<std::string>& out) {
        const JSON v = json[key];
        if (!v.exists() || v.isNull()) return true;
        out = v.string();
        return out.has_value();
    };
    std::shared_ptr<AudioRecording> r(new AudioRecording());
    auto id = json["id"].string();
    if (!id) return fail("key \"id\" is missing or not a string");
    r->id = *id;
    auto audio = json["audio"].string();
    if (!audio) return fail("key \"audio\" is missing or not a string");
    r->audio = QUrl(QString::fromStdString(*audio), QUrl::StrictMode);
    if (!r->audio.isValid() || !r->audio.isLocalFile()) return fail("key \"audio\" is not a file address");
    auto attendees = json["attendee_names"].array();
    if (!attendees) return fail("key \"attendee_names\" is missing or not an array");
    r->attendeeNames = std::move(*attendees);
    if (!optionalText("name", r->name)) return fail("key \"name\" is not a string");
    auto start = json["start_time"].string();
    auto end = json["end_time"].string();
    if (!start || !end) return fail("key \"start_time\" or \"end_time\" is missing or not a string");
    r->startTime = *start;
    r->endTime = *end;
    auto platformText = json["platform"].string();
    auto platform = platformText ? velmora::MeetingPlatform::fromRaw(*platformText) : std::nullopt;
    if (!platform) return fail("key \"platform\" is missing or not a known platform");
    r->platform = *platform;
    auto duration = json["duration"].number();
    if (json["duration"].type() != JSON::Type::number || !duration || !duration->isInteger())
        return fail("key \"duration\" is missing or not an integer");
    r->duration = duration->integerValue();
    auto manual = json["manual"].boolean();
    if (json["manual"].type() != JSON::Type::boolean || !manual) return fail("key \"manual\" is missing or not a boolean");
    r->manual = *manual;
    std::optional<std::string> job;
    if (!optionalText("transcriptin_job_id", job)) return fail("key \"transcriptin_job_id\" is not a string");
    r->transcriptionJobId.store(job);
    if (!optionalText("calendar_event_id", r->calendarEventId)) return fail("key \"calendar_event_id\" is not a string");
    std::optional<std::string> notes;
    if (!optionalText("notes", notes)) return fail("key \"notes\" is not a string");
    if (notes) {
        r->notes = QUrl(QString::fromStdString(*notes), QUrl::StrictMode);
        if (!r->notes->isValid() || !r->notes->isLocalFile()) return fail("key \"notes\" is not a file address");
    }
    return r;
}

std::optional<std::string> AudioRecording::notesPath() const {
    if (!notes) return std::nullopt;
    return notes->toLocalFile().toStdString();
}

void AudioRecording::wipe() const {
    auto logFailure = [](const std::optional<QUrl>& url, const std::optional<std::string>& error) {
        if (!error) return;
        velmora::Log::error(std::nullopt, [&] {
            return "could not remove file " + (url ? url->toString(QUrl::FullyEncoded).toStdString() : std::string("[filename NA]")) +
                   ": " + *error;
        });
    };
    // A journal whose session or recovery ended before it let go goes first:
    // the next start must not finish and hand on an uploaded recording again.
    const std::filesystem::path file = path();
    std::error_code ec;
    std::filesystem::remove(file.parent_path() / (file.stem().string() + "." + std::string(UploadQueue::unfinishedRecordingExtension)), ec);
    storage::remove(audio, logFailure);
    if (notes) storage::remove(*notes, logFailure);
}

} // namespace zudevoz
