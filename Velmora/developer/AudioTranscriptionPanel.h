#pragma once
// The audio upload: an invisible panel that asks for one audio file, uploads
// it for transcription on a queue of its own (its real length, as a manual
// upload) and tells the outcome in an alert. A panel lives until its alert is
// answered, whoever lets go of it first.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "Velmora/app/FileChooser.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora {
class DispatchQueue;
}

namespace velmora::app {

class AudioTranscriptionSelectorViewModel : public std::enable_shared_from_this<AudioTranscriptionSelectorViewModel> {
public:
    // The backend takes files under this size; larger ones are not sent.
    static constexpr std::uintmax_t maximumFileBytes = 100ull * 1024 * 1024;
    static const QStringList& allowedExtensions();
    static QString unableToGetFileText();
    static QString tooLargeText();
    // Names the deployment's support address when one is configured; main thread.
    static QString failureText();

    static std::shared_ptr<AudioTranscriptionSelectorViewModel> make();
    ~AudioTranscriptionSelectorViewModel();

    // After an attempt: "" for success, else the text for the user. Sent on the main queue.
    CurrentValueSubject<std::optional<QString>> error{std::nullopt};

    // Main thread: the chooser's answer.
    void handleFileImport(const OpenFileResult& result);
    // Main thread; returns at once, the upload runs on the panel's queue.
    void upload(const std::filesystem::path& file);

private:
    AudioTranscriptionSelectorViewModel();
    std::unique_ptr<DispatchQueue> audioUploadQueue_;
};

class AudioTranscriptionPanel;

// The panel's content: an empty button that asks for a file again, and the
// alert that tells each new outcome.
class AudioTranscriptionSelector : public QWidget {
public:
    AudioTranscriptionSelector(std::shared_ptr<AudioTranscriptionSelectorViewModel> viewModel, AudioTranscriptionPanel* parentPanel,
                               QWidget* parent = nullptr);
    // Presents the file chooser.
    void chooseFile();
    bool choosing() const { return shouldShow_; }

private:
    void showOutcome(const QString& error);

    std::shared_ptr<AudioTranscriptionSelectorViewModel> selectorViewModel_;
    AudioTranscriptionPanel* parentPanel_;
    bool shouldShow_ = false;
    std::optional<QString> shown_;
    std::vector<Cancellable> subs_;
};

class AudioTranscriptionPanel : public QWidget {
public:
    static constexpr QSize panelSize{100, 100};

    // Made hidden; asks for the file at once.
    static std::shared_ptr<AudioTranscriptionPanel> make();
    ~AudioTranscriptionPanel() override;

    AudioTranscriptionSelectorViewModel& viewModel() const { return *viewModel_; }
    // Kept until the outcome alert is answered (or the choice is cancelled).
    void keepUntilAnswered(bool keep);

private:
    AudioTranscriptionPanel();
    std::shared_ptr<AudioTranscriptionSelectorViewModel> viewModel_;
    AudioTranscriptionSelector* selector_ = nullptr;
    std::shared_ptr<AudioTranscriptionPanel> self_;
    std::weak_ptr<AudioTranscriptionPanel> weak_;
};

} // namespace velmora::app
