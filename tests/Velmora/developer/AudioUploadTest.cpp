// The audio upload panel against the fake backend: the chosen file's upload
// with its real length, the outcome alert for each answer, the chooser's
// failures, files refused before any upload, and a panel that lasts until
// its alert is answered.
#include <QApplication>
#include <fstream>

#include "DeveloperPanelsFixture.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/app/ExtensionStores.h"
#include "Velmora/developer/AudioTranscriptionPanel.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "support/CloudTestSupport.h"
#include "support/FakeBackend.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/TempDir.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include <QRegularExpression>

namespace velmora::app::test {
namespace {

using Reply = FakeBackend::Reply;
using ViewModel = AudioTranscriptionSelectorViewModel;

// `seconds` of silence as 16-bit WAVE.
void writeSilence(const std::filesystem::path& file, double seconds) {
    auto writer = audio::AudioFileWriter::create(file, audio::wavSettings, false);
    ASSERT_TRUE(writer);
    const auto frames = std::uint32_t(seconds * audio::wavSettings.sampleRate);
    std::vector<float> silence(frames, 0.0f);
    const float* channels[] = {silence.data()};
    ASSERT_TRUE((*writer)->write(channels, frames));
    ASSERT_TRUE((*writer)->finish());
}

AlertWindow* openAlert() {
    for (auto* w : QApplication::topLevelWidgets()) {
        if (auto* box = dynamic_cast<AlertWindow*>(w); box && box->isVisible() && box->objectName() == Alerts::objectName) return box;
    }
    return nullptr;
}

class AudioUpload : public ::testing::Test {
protected:
    void SetUp() override {
        cloud.auth->signIn();
        panels = std::make_unique<PanelEnvironment>(/*applications=*/false, /*backendResources=*/true);
        Alerts::clearAsked();
        FileChooser::clearAsked();
        interview = folder.path() / "interview.wav";
        writeSilence(interview, 3.2);
    }
    void TearDown() override {
        Alerts::answerNextWith({});
        FileChooser::answerNextOpenWith({});
        panels.reset();
    }
    // A panel whose chooser answers `choice` and whose alert is answered;
    // waits until the outcome has been told.
    void runWith(std::optional<OpenFileResult> choice) {
        FileChooser::answerNextOpenWith({choice});
        Alerts::answerNextWith({0});
        const auto before = Alerts::asked().size();
        std::weak_ptr<AudioTranscriptionPanel> weak = AudioTranscriptionPanel::make();
        ASSERT_TRUE(drainMainQueue([&] { return Alerts::asked().size() > before; }));
        // Answered: the panel goes.
        EXPECT_TRUE(drainMainQueue([&] { return weak.expired(); }));
    }
    std::vector<FakeBackend::Request> uploads() const { return cloud.backend.requests("/v1/transcription"); }

    CloudEnvironment cloud;
    std::unique_ptr<PanelEnvironment> panels;
    TempDir folder;
    std::filesystem::path interview;
    RecordedEvents events;
};

TEST_F(AudioUpload, EachAnswerOfTheBackendHasItsAlertAndLogLine) {
    struct Case {
        const char* what;
        Reply reply;
        QString title;
        QString text;
        std::optional<std::string> key;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"accepted", Reply::json(200, R"({"transcription": {"id": "t1"}})"), "Success",
         "In a few minutes, Velmora will transcribe and summarize your audio file.", std::nullopt,
         "Upload succeeded for test transcription."},
        {"too large", Reply::json(413, "{}"), "Failed To Upload", ViewModel::tooLargeText(), "fileUploadTooLarge",
         "audio file was too large to upload"},
        {"server error", Reply::json(500, "{}"), "Failed To Upload", ViewModel::failureText(), "failUploadAudioFile:500",
         "failed to upload the audio file: CloudError: HTTP 500"},
        {"connection dropped", Reply::dropped(), "Failed To Upload", ViewModel::failureText(), "failUploadAudioFile", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cloud.backend.clearRequests();
        cloud.backend.on("POST", "/v1/transcription", c.reply);
        runWith(OpenFileResult(interview));
        const auto asked = Alerts::asked();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), (AlertQuestion{c.title, c.text, {"OK"}}));
        if (!c.message.empty()) {
            EXPECT_TRUE(wasLogged(c.key, c.message));
        } else {
            EXPECT_TRUE(loggedContaining("<failUploadAudioFile> failed to upload the audio file: CloudError: "));
        }
        // The backend client tries a call that got no answer once more.
        ASSERT_GE(uploads().size(), 1u);
    }
    EXPECT_EQ(events.of(telemetry::Command::audio_file_manual_uploaded).size(), cases.size());
    EXPECT_EQ(events.of(telemetry::Command::audio_file_manual_uploaded)[0].second,
              (std::map<std::string, std::string>{{"file_type", "wav"}}));
}

TEST_F(AudioUpload, TheFailureTextNamesTheConfiguredSupportAddress) {
    cloud.backend.on("POST", "/v1/transcription", Reply::json(500, "{}"));
    struct Case {
        std::optional<QUrl> address;
        QString text;
    };
    const Case cases[] = {
        {QUrl("mailto:help@example.org"),
         "Failed to upload the audio file. Please try again or send us an email at help@example.org with more information."},
        {std::nullopt, "Failed to upload the audio file. Please try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        SupportAddresses addresses;
        addresses.supportEmail = c.address;
        SupportAddresses::setCurrent(addresses);
        runWith(OpenFileResult(interview));
        ASSERT_FALSE(Alerts::asked().empty());
        EXPECT_EQ(Alerts::asked().back().informativeText, c.text);
    }
    SupportAddresses::setCurrent(std::nullopt);
}

TEST_F(AudioUpload, TheUploadCarriesTheFilesRealLengthAsAManualUpload) {
    cloud.backend.on("POST", "/v1/transcription", Reply::json(200, "{}"));
    runWith(OpenFileResult(interview));
    ASSERT_EQ(uploads().size(), 1u);
    std::map<std::string, std::optional<std::string>> query;
    for (const auto& [name, value] : uploads()[0].queryItems())
        query[name.toStdString()] = value ? std::optional(value->toStdString()) : std::nullopt;
    auto item = [&](const char* name) { return query.count(name) ? query.at(name).value_or("<no value>") : "<absent>"; };
    const QString uploadName = QString::fromStdString(item("file[filename]"));
    EXPECT_TRUE(QRegularExpression("^[0-9A-Za-z]+\\.wav$").match(uploadName).hasMatch()) << uploadName.toStdString();
    EXPECT_EQ(uploadName.size(), qsizetype(VelmoraKit::Util::generateBase62(12).size() + 4));
    EXPECT_EQ(item("file[name]"), uploadName.toStdString());
    EXPECT_EQ(item("name"), "interview");
    EXPECT_EQ(item("platform"), "all");
    EXPECT_EQ(item("duration"), "3") << "the file's own length, rounded";
    EXPECT_EQ(item("manual"), "true");
    EXPECT_EQ(item("attendees"), "[]");
    EXPECT_EQ(item("calendar_event_id"), "<no value>");
    auto date = [&](const char* name) { return QDateTime::fromString(QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(item(name)))), Qt::ISODate); };
    const QDateTime start = date("start"), end = date("end");
    ASSERT_TRUE(start.isValid() && end.isValid());
    EXPECT_EQ(start.secsTo(end), 3) << "end = start + duration";
    EXPECT_EQ(start.toSecsSinceEpoch(), clockNow().toSecsSinceEpoch()) << "now on the (frozen) platform clock";
    const auto asked = FileChooser::openAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].allowedExtensions, ViewModel::allowedExtensions());
}

TEST_F(AudioUpload, FilesRefusedBeforeAnyUploadAndTheChoosersFailure) {
    const auto large = folder.path() / "long meeting.m4a";
    { std::ofstream(large, std::ios::binary).put('x'); }
    std::filesystem::resize_file(large, ViewModel::maximumFileBytes + 1);
    const auto notAudio = folder.path() / "notes.m4a";
    { std::ofstream(notAudio, std::ios::binary) << "not audio at all"; }
    struct Case {
        const char* what;
        OpenFileResult choice;
        QString text;
        std::optional<std::string> key;
        bool usageEvent;
    };
    const std::vector<Case> cases = {
        {"over 100 MB", OpenFileResult(large), ViewModel::tooLargeText(), "fileUploadTooLarge", true},
        {"not readable as audio", OpenFileResult(notAudio), ViewModel::failureText(), "failUploadAudioFile", true},
        {"the chooser failed", std::unexpected(QString("The file could not be opened.")), "Unable to get file.", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto usage = events.of(telemetry::Command::audio_file_manual_uploaded).size();
        runWith(c.choice);
        EXPECT_EQ(Alerts::asked().back(), (AlertQuestion{"Failed To Upload", c.text, {"OK"}}));
        EXPECT_EQ(events.of(telemetry::Command::audio_file_manual_uploaded).size(), usage + (c.usageEvent ? 1 : 0));
    }
    EXPECT_TRUE(uploads().empty()) << "nothing was sent";
    EXPECT_TRUE(wasLogged("fileUploadTooLarge", "audio file was too large to upload"));
    EXPECT_TRUE(loggedContaining("<failUploadAudioFile> failed to read the length of the audio file"));
    EXPECT_TRUE(wasLogged(std::nullopt, "The file could not be opened."));
}

TEST_F(AudioUpload, ACancelledChoiceEndsThePanelWithoutAnAlert) {
    FileChooser::answerNextOpenWith({std::nullopt});
    std::weak_ptr<AudioTranscriptionPanel> weak = AudioTranscriptionPanel::make();
    EXPECT_TRUE(drainMainQueue([&] { return weak.expired(); }));
    EXPECT_TRUE(Alerts::asked().empty());
    EXPECT_TRUE(uploads().empty());
}

TEST_F(AudioUpload, APanelLastsUntilItsAlertIsAnsweredAndNeverShowsItself) {
    cloud.backend.on("POST", "/v1/transcription", std::vector<Reply>{Reply::json(200, "{}"), Reply::json(413, "{}"), Reply::json(500, "{}")});
    struct Shot {
        const char* name;
    };
    for (const auto& shot : {Shot{"audio-upload-success"}, Shot{"audio-upload-too-large"}, Shot{"audio-upload-failed"}}) {
        SCOPED_TRACE(shot.name);
        FileChooser::answerNextOpenWith({OpenFileResult(interview)});
        std::weak_ptr<AudioTranscriptionPanel> weak;
        {
            auto panel = AudioTranscriptionPanel::make();
            weak = panel;
            EXPECT_FALSE(panel->isVisible());
            EXPECT_EQ(panel->size(), QSize(100, 100));
            // Its owner lets go while the upload runs.
            panel->close();
        }
        AlertWindow* box = nullptr;
        ASSERT_TRUE(drainMainQueue([&] { return (box = openAlert()) != nullptr; }));
        EXPECT_FALSE(weak.expired()) << "kept while the alert is up";
        snapshot(*box, shot.name);
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
        EXPECT_TRUE(drainMainQueue([&] { return weak.expired(); }));
    }
}

} // namespace
} // namespace velmora::app::test
