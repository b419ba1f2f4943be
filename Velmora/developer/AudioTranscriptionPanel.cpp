#include "Velmora/developer/AudioTranscriptionPanel.h"

#include <cmath>
#include <system_error>

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "Velmora/app/Alerts.h"
#include "Velmora/app/ExtensionStores.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "ZevizizIvovivaz/AudioFile.h"

namespace velmora::app {

namespace {

using ViewModel = AudioTranscriptionSelectorViewModel;

constexpr const char* uploadPlatform = "all";
constexpr const char* tooLargeKey = "fileUploadTooLarge";
constexpr const char* tooLargeLog = "audio file was too large to upload";
constexpr const char* failureKey = "failUploadAudioFile";

QString successTitle() { return QStringLiteral("Success"); }
QString successText() { return QStringLiteral("In a few minutes, Velmora will transcribe and summarize your audio file."); }
QString failureTitle() { return QStringLiteral("Failed To Upload"); }

// One upload, on the panel's queue: the outcome text ("" for success).
QString uploadNow(const std::string& name, const std::filesystem::path& file, const QDateTime& start, const QString& failureText) {
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(file, sizeError);
    if (!sizeError && size > ViewModel::maximumFileBytes) {
        Log::error(tooLargeKey, tooLargeLog);
        return ViewModel::tooLargeText();
    }
    // The file's own length, so the backend records a meeting as long as the audio.
    const auto seconds = audio::audioFileDuration(file);
    if (!seconds) {
        Log::error(failureKey, [&] { return "failed to read the length of the audio file: " + seconds.error().printed(); });
        return failureText;
    }
    const std::int64_t duration = std::llround(*seconds);
    const QDateTime end = start.addSecs(duration);
    const std::string title = QFileInfo(QString::fromStdString(file.string())).completeBaseName().toStdString();
    const auto result = Cloud::uploadTranscription(name, QUrl::fromLocalFile(QString::fromStdString(file.string())), iso8601(start),
                                                   iso8601(end), uploadPlatform, duration, true, {}, title, std::nullopt);
    if (result) {
        Log::debug("Upload succeeded for test transcription.");
        return QString();
    }
    const auto& error = result.error();
    const auto* http = error.get<cloud::CloudError::HttpError>();
    if (http && http->status == 413) {
        Log::error(tooLargeKey, tooLargeLog);
        return ViewModel::tooLargeText();
    }
    const std::string key = http ? std::string(failureKey) + ":" + std::to_string(http->status) : std::string(failureKey);
    Log::error(key, [&] { return "failed to upload the audio file: " + error.description(); });
    return failureText;
}

} // namespace

const QStringList& AudioTranscriptionSelectorViewModel::allowedExtensions() {
    // AIFF, MP3 and WAV audio, AAC and M4A.
    static const QStringList extensions = {"aiff", "aif", "aifc", "mp3", "wav", "aac", "m4a"};
    return extensions;
}

QString AudioTranscriptionSelectorViewModel::unableToGetFileText() { return QStringLiteral("Unable to get file."); }

QString AudioTranscriptionSelectorViewModel::tooLargeText() {
    return QStringLiteral("Chosen file is too large to upload. Please select a file under 100MB.");
}

QString AudioTranscriptionSelectorViewModel::failureText() {
    // The deployment's own address (config.yaml's "support"); without one the text asks only for a retry.
    const auto address = supportURL(SupportLink::supportEmail);
    if (!address || address->path().isEmpty()) return QStringLiteral("Failed to upload the audio file. Please try again.");
    return QStringLiteral("Failed to upload the audio file. Please try again or send us an email at ") + address->path() +
           QStringLiteral(" with more information.");
}

std::shared_ptr<AudioTranscriptionSelectorViewModel> AudioTranscriptionSelectorViewModel::make() {
    return std::shared_ptr<AudioTranscriptionSelectorViewModel>(new AudioTranscriptionSelectorViewModel());
}

AudioTranscriptionSelectorViewModel::AudioTranscriptionSelectorViewModel()
    : audioUploadQueue_(std::make_unique<DispatchQueue>(".AudioTranscriptionUpload")) {}

AudioTranscriptionSelectorViewModel::~AudioTranscriptionSelectorViewModel() = default;

void AudioTranscriptionSelectorViewModel::handleFileImport(const OpenFileResult& result) {
    if (!result) {
        Log::error(std::nullopt, result.error().toStdString());
        error.send(unableToGetFileText());
        return;
    }
    upload(*result);
    Telemetry::record(telemetry::Command::audio_file_manual_uploaded,
                      {{telemetry::MDKeys::file_type, JSON(QFileInfo(QString::fromStdString(result->string())).suffix())}});
}

void AudioTranscriptionSelectorViewModel::upload(const std::filesystem::path& file) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    Log::debug([&] { return "upload audio file: " + url.toString().toStdString(); });
    const std::string name = VelmoraKit::Util::generateBase62(12) + "." + QFileInfo(url.toLocalFile()).suffix().toStdString();
    const QDateTime start = clockNow();
    // The upload holds the model until its outcome is on the main queue, and
    // lets go of it only there: the model (and its queue) never ends on its own queue.
    // The addresses are read on the main thread.
    audioUploadQueue_->async([self = shared_from_this(), name, file, start, failure = failureText()]() mutable {
        const QString outcome = uploadNow(name, file, start, failure);
        DispatchQueue::main().async([self = std::move(self), outcome] { self->error.send(outcome); });
    });
}

AudioTranscriptionSelector::AudioTranscriptionSelector(std::shared_ptr<AudioTranscriptionSelectorViewModel> viewModel,
                                                       AudioTranscriptionPanel* parentPanel, QWidget* parent)
    : QWidget(parent), selectorViewModel_(std::move(viewModel)), parentPanel_(parentPanel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::defaultPadding, style::defaultPadding, style::defaultPadding, style::defaultPadding);
    column->setSpacing(0);
    auto* again = new VmButton(new QLabel(QString()), nullptr, [this] { chooseFile(); }, std::nullopt, std::nullopt, this);
    again->setObjectName("chooseFile");
    again->setAccessibleName(QStringLiteral("Choose an audio file"));
    column->addWidget(again, 0, Qt::AlignCenter);
    // Sent on the main queue only: each new outcome is told at once.
    selectorViewModel_->error.sink([this](const std::optional<QString>& error) {
        if (error) showOutcome(*error);
    }).store(subs_);
}

void AudioTranscriptionSelector::chooseFile() {
    shouldShow_ = true;
    OpenFileQuestion question;
    question.allowedExtensions = AudioTranscriptionSelectorViewModel::allowedExtensions();
    // The panel is kept until the chooser answers, and longer while an outcome is due.
    FileChooser::chooseFileToOpen(question, [this](std::optional<OpenFileResult> result) {
        shouldShow_ = false;
        if (result) selectorViewModel_->handleFileImport(*result);
        if (!parentPanel_) return;
        parentPanel_->close();
        // Cancelled: no outcome will come.
        if (!result) parentPanel_->keepUntilAnswered(false);
    });
}

void AudioTranscriptionSelector::showOutcome(const QString& error) {
    if (shown_ == error) return;
    shown_ = error;
    const AlertQuestion question = error.isEmpty() ? AlertQuestion{successTitle(), successText(), {QStringLiteral("OK")}}
                                                   : AlertQuestion{failureTitle(), error, {QStringLiteral("OK")}};
    QPointer<AudioTranscriptionPanel> panel(parentPanel_);
    Alerts::ask(question, [panel](int) {
        if (panel) panel->keepUntilAnswered(false);
    });
}

std::shared_ptr<AudioTranscriptionPanel> AudioTranscriptionPanel::make() {
    std::shared_ptr<AudioTranscriptionPanel> panel(new AudioTranscriptionPanel());
    panel->weak_ = panel;
    panel->keepUntilAnswered(true);
    panel->selector_->chooseFile();
    return panel;
}

AudioTranscriptionPanel::AudioTranscriptionPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("audioTranscriptionPanel");
    setWindowTitle(QStringLiteral("Audio Transcription Panel"));
    // Never seen: it only hosts the chooser and the alert.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowOpacity(0);
    resize(panelSize);
    viewModel_ = AudioTranscriptionSelectorViewModel::make();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    selector_ = new AudioTranscriptionSelector(viewModel_, this, this);
    layout->addWidget(selector_);
}

AudioTranscriptionPanel::~AudioTranscriptionPanel() = default;

void AudioTranscriptionPanel::keepUntilAnswered(bool keep) {
    if (keep) {
        self_ = weak_.lock();
        return;
    }
    // Whoever else holds the panel keeps it; otherwise it goes once this returns.
    auto release = std::move(self_);
    DispatchQueue::main().async([release = std::move(release)] {});
}

} // namespace velmora::app
