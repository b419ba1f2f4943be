#include "Velmora/meetings/SaveAudioPanel.h"

#include <QUrl>

#include "Velmora/app/Alerts.h"
#include "Velmora/app/FileChooser.h"
#include "Velmora/meetings/RecordingSession.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/AtomicFile.h"

namespace velmora::app {

namespace save_audio_panel {
namespace {

// Copies can be long: they run here, one at a time.
DispatchQueue& copyQueue() {
    static auto* queue = new DispatchQueue(".SaveAudioPanel");
    return *queue;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

std::string described(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

} // namespace
} // namespace save_audio_panel

std::shared_ptr<SaveAudioPanel> SaveAudioPanel::make(std::filesystem::path url, std::string title) {
    return std::shared_ptr<SaveAudioPanel>(new SaveAudioPanel(std::move(url), std::move(title)));
}

void SaveAudioPanel::show() {
    const auto extension = QString::fromLatin1(RecordingSession::recordingFileExtension.data(),
                                               qsizetype(RecordingSession::recordingFileExtension.size()));
    SaveFileQuestion question{"Save " + save_audio_panel::text(title) + " Audio Recording", save_audio_panel::text(title), {extension}, true, true, {}};
    FileChooser::chooseSaveLocation(question, [self = shared_from_this()](std::optional<std::filesystem::path> chosen) {
        if (!chosen) {
            self->finish();
            return;
        }
        Telemetry::record(telemetry::Command::meeting_detail_audio_downloaded);
        self->save(*chosen);
    });
}

void SaveAudioPanel::save(const std::filesystem::path& chosen) {
    save_audio_panel::copyQueue().async([self = shared_from_this(), chosen] {
        // A temporary file beside the target, renamed over it: the old file stays until the copy is whole.
        auto copied = AtomicFile::copy(self->url, chosen);
        DispatchQueue::main().async([self, chosen, error = copied ? std::string() : copied.error().message()] {
            if (!error.empty()) {
                self->failed(chosen, error);
                return;
            }
            self->finish();
        });
    });
}

void SaveAudioPanel::failed(const std::filesystem::path& chosen, const std::string& error) {
    Log::error("failSaveAudioRecording", [&] {
        return "failed to save audio recording " + save_audio_panel::described(url) + " to " + save_audio_panel::described(chosen) + ": " + error;
    });
    Alerts::ask({QStringLiteral("Error"), "Failed to save audio for " + save_audio_panel::text(title), {QStringLiteral("OK")}, true},
                [self = shared_from_this()](int) { self->finish(); });
}

void SaveAudioPanel::finish() {
    if (auto finished = std::exchange(finished_, {})) finished();
}

} // namespace velmora::app
