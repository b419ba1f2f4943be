// Saving a meeting's audio where the user chooses: the dialog's title and
// suggestion, replacing a file of that name, cancelling, and a failed copy
// that keeps the old file and tells the user in an alert.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "Velmora/app/Alerts.h"
#include "Velmora/app/FileChooser.h"
#include "Velmora/meetings/SaveAudioPanel.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::test;
using namespace velmora::app;
namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class W> W* shownTopLevel(const char* name) {
    for (auto* w : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<W*>(w); found && found->isVisible() && found->objectName() == name) return found;
    }
    return nullptr;
}

struct SaveAudioPanelTest : ::testing::Test {
    TempDir dir;
    fs::path audio = dir.path() / "downloaded.aac";
    void SetUp() override {
        // The alert draws with the application's colours and fonts.
        useSourceResources();
        std::ofstream(audio, std::ios::binary) << "new audio";
        FileChooser::clearAsked();
        Alerts::clearAsked();
    }
    void TearDown() override {
        FileChooser::answerNextWith({});
        Alerts::answerNextWith({});
        drainMainQueue();
    }
    // Shows the panel and waits until it is done.
    void run(const std::shared_ptr<SaveAudioPanel>& panel) {
        bool done = false;
        panel->onFinished([&] { done = true; });
        panel->show();
        drainMainQueue([&] { return done; });
        ASSERT_TRUE(done);
    }
};

} // namespace

TEST_F(SaveAudioPanelTest, TheChosenFileIsReplacedByACopyThroughTheDialog) {
    RecordedEvents events;
    const auto target = dir.path() / "Board review.aac";
    std::ofstream(target) << "old audio";
    auto panel = SaveAudioPanel::make(audio, "Board review");
    bool done = false;
    panel->onFinished([&] { done = true; });
    panel->show();
    auto* dialog = shownTopLevel<QFileDialog>(FileChooser::objectName);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Save Board review Audio Recording");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.aac"});
    dialog->setDirectory(QString::fromStdString(dir.path().string()));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Board review");
    QTest::keyClick(name, Qt::Key_Return);
    // The dialog of the toolkit asks before overwriting; the panel itself asks nothing more.
    drainMainQueue([&] { return done || shownTopLevel<QMessageBox>("") != nullptr || QApplication::activeModalWidget() != dialog; }, 2s);
    if (!done) {
        if (auto* confirm = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QTest::mouseClick(confirm->button(QMessageBox::Yes), Qt::LeftButton);
        }
    }
    drainMainQueue([&] { return done; });
    ASSERT_TRUE(done);
    EXPECT_EQ(readAll(target), "new audio");
    EXPECT_EQ(readAll(audio), "new audio");
    drainMainQueue([&] { return !events.of(telemetry::Command::meeting_detail_audio_downloaded).empty(); }, 5s);
    EXPECT_EQ(events.of(telemetry::Command::meeting_detail_audio_downloaded).size(), 1u);
    EXPECT_TRUE(Alerts::asked().empty());
    ASSERT_EQ(FileChooser::asked().size(), 1u);
    EXPECT_EQ(FileChooser::asked()[0], (SaveFileQuestion{"Save Board review Audio Recording", "Board review", {"aac"}, true, true, {}}));
}

TEST_F(SaveAudioPanelTest, CancellingRecordsNothingAndTouchesNothing) {
    RecordedEvents events;
    FileChooser::answerNextWith({std::nullopt});
    run(SaveAudioPanel::make(audio, "Weekly"));
    drainMainQueue();
    EXPECT_TRUE(events.of(telemetry::Command::meeting_detail_audio_downloaded).empty());
    EXPECT_EQ(fs::directory_iterator(dir.path()) == fs::directory_iterator(), false);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"downloaded.aac"});
}

TEST_F(SaveAudioPanelTest, AFailedCopyKeepsTheOldFileAndShowsTheAlert) {
    const auto target = dir.path() / "Weekly.aac";
    std::ofstream(target) << "old audio";
    FileChooser::answerNextWith({target});
    auto panel = SaveAudioPanel::make(dir.path() / "gone.aac", "Weekly");
    bool done = false;
    panel->onFinished([&] { done = true; });
    panel->show();
    AlertWindow* alert = nullptr;
    drainMainQueue([&] { return (alert = shownTopLevel<AlertWindow>(Alerts::objectName)) != nullptr; });
    ASSERT_TRUE(alert);
    EXPECT_TRUE(loggedContaining("<failSaveAudioRecording> failed to save audio recording file://" + (dir.path() / "gone.aac").string() +
                                 " to file://" + target.string() + ": "));
    EXPECT_EQ(alert->message()->text(), "Error");
    EXPECT_EQ(alert->informativeText()->text(), "Failed to save audio for Weekly");
    ASSERT_EQ(alert->buttons().size(), 1u);
    EXPECT_EQ(alert->buttons()[0]->accessibleName(), "OK");
    snapshot(*alert, "save-audio-panel-copy-failed-alert");
    EXPECT_FALSE(done) << "done once the alert is dismissed";
    QTest::mouseClick(alert->buttons()[0], Qt::LeftButton);
    drainMainQueue([&] { return done; });
    EXPECT_TRUE(done);
    EXPECT_EQ(readAll(target), "old audio") << "a failed copy leaves the old file";
}
