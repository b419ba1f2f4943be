#include "Velmora/meetings/RecordingJournal.h"

#include <system_error>

#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "VelmoraKit/system/Persister.h"
#include "Zudevoz/upload/UploadQueue.h"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

DispatchQueue& journalQueue() {
    static auto* queue = new DispatchQueue(".RecordingJournal"); // lives as long as the process
    return *queue;
}

JSON optionalText(const std::optional<std::string>& text) { return text ? JSON(*text) : JSON(); }

} // namespace

std::string_view RecordingJournal::rawValue(Recorder recorder) {
    return recorder == Recorder::application ? "application" : "microphone";
}

fs::path RecordingJournal::fileFor(const fs::path& folder, const std::string& id) {
    return folder / (id + "." + std::string(zudevoz::UploadQueue::unfinishedRecordingExtension));
}

JSON RecordingJournal::toJSON(const Content& c) {
    JSON j = JSON::makeDictionary({});
    j.set({"id"}, c.id);
    j.set({"platform"}, std::string(c.platform.rawValue()));
    j.set({"start_type"}, c.startType);
    j.set({"recorder"}, std::string(rawValue(c.recorder)));
    j.set({"start_time"}, c.startTime);
    j.set({"duration"}, c.duration);
    j.set({"owner"}, optionalText(c.owner));
    j.set({"name"}, c.name);
    j.set({"notes"}, c.notes);
    j.set({"calendar_event_id"}, optionalText(c.calendarEventId));
    return j;
}

std::expected<RecordingJournal::Content, std::string> RecordingJournal::fromJSON(const JSON& json) {
    auto fail = [](std::string why) { return std::unexpected(std::move(why)); };
    if (json.type() != JSON::Type::dictionary) return fail("not an object");
    Content c;
    auto text = [&](std::string_view key, std::string& out) {
        auto v = json[key].string();
        if (v) out = *v;
        return v.has_value();
    };
    auto optional = [&](std::string_view key, std::optional<std::string>& out) {
        const JSON v = json[key];
        if (!v.exists() || v.isNull()) return true;
        out = v.string();
        return out.has_value();
    };
    for (const auto& [key, out] : {std::pair<std::string_view, std::string*>{"id", &c.id}, {"start_type", &c.startType},
                                   {"start_time", &c.startTime}, {"name", &c.name}, {"notes", &c.notes}}) {
        if (!text(key, *out)) return fail("key \"" + std::string(key) + "\" is missing or not a string");
    }
    std::string platform;
    if (!text("platform", platform)) return fail("key \"platform\" is missing or not a string");
    auto known = MeetingPlatform::fromRaw(platform);
    if (!known) return fail("key \"platform\" is not a known platform");
    c.platform = *known;
    std::string recorder;
    if (!text("recorder", recorder) || (recorder != "microphone" && recorder != "application"))
        return fail("key \"recorder\" is missing or not a recorder");
    c.recorder = recorder == "application" ? Recorder::application : Recorder::microphone;
    if (json["duration"].type() != JSON::Type::number) return fail("key \"duration\" is missing or not a number");
    c.duration = json["duration"].doubleValue();
    if (!optional("owner", c.owner)) return fail("key \"owner\" is not a string");
    if (!optional("calendar_event_id", c.calendarEventId)) return fail("key \"calendar_event_id\" is not a string");
    if (c.id.empty()) return fail("key \"id\" is empty");
    return c;
}

std::expected<RecordingJournal::Content, std::string> RecordingJournal::decode(std::string_view text) {
    auto json = JSON::fromData(text);
    if (!json) return std::unexpected(std::string("not JSON"));
    return fromJSON(*json);
}

std::expected<RecordingJournal::Content, std::string> RecordingJournal::read(const fs::path& file) {
    const auto bytes = Persister::readBytes(file, maxFileBytes, /*followLinks=*/false);
    if (!bytes) return std::unexpected("cannot be read: " + bytes.error());
    return decode(*bytes);
}

void RecordingJournal::removeWorkingFiles(const fs::path& folder, const std::string& id) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        // "<id>-input_0.aiff", ".<id>-mixed_0.wav.<pid>-<n>.tmp", ".<id>.aac.<pid>-<n>.tmp"
        const bool working = name.starts_with(id + "-") || name.starts_with("." + id + "-") || name.starts_with("." + id + ".aac.");
        if (!working) continue;
        std::error_code removal;
        if (!fs::remove(it->path(), removal) && removal) {
            Log::error("recordingWorkingFileKept", [&] { return "could not remove " + it->path().string() + ": " + removal.message(); });
        }
    }
}

RecordingJournal::RecordingJournal(fs::path folder, std::string id) : folder_(std::move(folder)), id_(std::move(id)) {}

void RecordingJournal::write(Content content) {
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
    }
    journalQueue().async([file = fileFor(folder_, id_), content = std::move(content)] {
        const auto text = toJSON(content).rawString(WritingOptions{});
        if (!text) return;
        if (auto written = AtomicFile::write(file, *text); !written) {
            Log::error("recordingJournalNotWritten", [&] { return "could not write " + file.string() + ": " + written.error().message(); });
        }
    });
}

void RecordingJournal::close() {
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        closed_ = true;
    }
    journalQueue().async([folder = folder_, id = id_] {
        removeWorkingFiles(folder, id);
        std::error_code ec;
        fs::remove(fileFor(folder, id), ec);
    });
}

bool RecordingJournal::closed() const {
    std::lock_guard guard(lock_);
    return closed_;
}

void RecordingJournal::waitUntilWritten() { journalQueue().sync([] {}); }

} // namespace velmora::app
