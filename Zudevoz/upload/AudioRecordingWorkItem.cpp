#include <cmath>
#include <system_error>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/capture/Storage.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"

namespace zudevoz {

namespace fs = std::filesystem;
using velmora::Log;

namespace {

// A double as its shortest decimal text, whole numbers with ".0" ("100.0", "100.5").
std::string decimalText(double value) {
    auto text = velmora::JSONNumber(value).stringValue();
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

} // namespace

std::shared_ptr<AudioRecordingWorkItem> AudioRecordingWorkItem::make(std::shared_ptr<AudioRecording> recording,
                                                                     std::int64_t serial, std::string owner,
                                                                     Completion onComplete, const std::string* fileText) {
    std::shared_ptr<AudioRecordingWorkItem> item(
        new AudioRecordingWorkItem(std::move(recording), serial, std::move(owner), std::move(onComplete)));
    item->writeFirst(fileText);
    return item;
}

std::shared_ptr<AudioRecordingWorkItem> AudioRecordingWorkItem::unmarshal(std::int64_t serial, const std::string& owner) {
    auto data = readData(serial, owner);
    if (!data) return nullptr;
    return make(std::move(*data), serial, owner, [] {});
}

void AudioRecordingWorkItem::process() {
    auto& queue = UploadQueue::shared();
    std::shared_ptr<AudioRecording> recording;
    {
        std::lock_guard g(lock_);
        recording = item;
    }
    Log::debugFormat("[%@] processing transcription job [%@ retries]", serial(), tries());
    const double megabytes =
        recording ? static_cast<double>(storage::fileSize(recording->path())) / 1024.0 / 1024.0 : 0.0;
    const auto size = decimalText(megabytes);
    Log::debug([&] { return "audio transcription has size of " + size; });
    if (megabytes > 100.0) {
        Log::warn("largeTranscriptionFile:" + size, [&] { return "audio recording has transcription size of " + size + "MB"; });
    }
    queue.uploadAudioRecording(recording, shared_from_this());
    if (check()) return;
    Log::debugFormat("[%@] finished transcription job [%@ retries]", serial(), tries());
    std::lock_guard g(lock_);
    complete(onComplete);
}

void AudioRecordingWorkItem::abandon() {
    std::shared_ptr<AudioRecording> recording;
    bool uploaded = false;
    {
        std::lock_guard g(lock_);
        BaseWorkItem::abandon();
        recording = item;
        uploaded = state() == State::succeeded;
    }
    if (!recording) return;
    if (uploaded) recording->wipe();
    else keepAside(*recording);
}

std::optional<fs::path> AudioRecordingWorkItem::failedDirectory() {
    const auto queue = velmora::System::queueDirectory();
    if (!queue) return std::nullopt;
    return queue->parent_path() / "failed";
}

void AudioRecordingWorkItem::keepAside(const AudioRecording& recording) {
    const fs::path audio = recording.path();
    const std::string meeting = "\"" + recording.name.value_or("Meeting") + "\" (" + recording.startTime + ")";
    std::error_code ec;
    if (!fs::is_regular_file(audio, ec)) {
        Log::error("recordingGivenUp", [&] { return "recording " + recording.id + " given up; its file " + audio.string() + " is gone"; });
        UploadQueue::tellUser("A meeting recording could not be uploaded",
                              "The recording of " + meeting + " could not be uploaded and its audio file is missing.");
        return;
    }
    auto folder = failedDirectory();
    if (folder) {
        fs::create_directories(*folder, ec);
        fs::permissions(*folder, fs::perms::owner_all, ec);
    }
    fs::path kept = audio;
    if (folder && !ec) {
        auto target = *folder / audio.filename();
        if (fs::exists(target, ec)) target = *folder / (recording.id + "-" + audio.filename().string());
        fs::rename(audio, target, ec);
        if (ec) {
            // Another volume: copy, and remove the original only once the copy is whole.
            ec.clear();
            if (fs::copy_file(audio, target, fs::copy_options::none, ec) && !ec) fs::remove(audio, ec);
        }
        if (!ec) kept = target;
    }
    // The notes stay with their audio.
    if (const auto notes = recording.notesPath(); notes && folder && kept != audio) {
        std::error_code notesError;
        fs::rename(*notes, kept.parent_path() / (kept.stem().string() + ".txt"), notesError);
    }
    Log::error("recordingKeptAside", [&] { return "recording " + recording.id + " given up, kept at " + kept.string(); });
    UploadQueue::tellUser("A meeting recording could not be uploaded",
                          "The recording of " + meeting + " was kept at " + kept.string() + ".");
}

} // namespace zudevoz
