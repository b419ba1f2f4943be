#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <fstream>

#include "Velmora/app/FileChooser.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

using namespace velmora;
using velmora::app::FileChooser;
using velmora::app::SaveFileQuestion;

namespace {

struct FileChooserTest : ::testing::Test {
    void SetUp() override {
        test::useSourceResources();
        FileChooser::clearAsked();
    }
    void TearDown() override { FileChooser::answerNextWith({}); }

    static QFileDialog* openDialog() {
        for (auto* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->objectName() == FileChooser::objectName) return d;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(FileChooserTest, PreparedAnswersComeLaterInOrderAndTheQuestionsAreKept) {
    FileChooser::answerNextWith({std::filesystem::path("/tmp/a.aac"), std::nullopt});
    std::vector<std::optional<std::filesystem::path>> answers;
    const SaveFileQuestion question{"Save Weekly Audio Recording", "Weekly", {"aac"}, true, true, {}};
    FileChooser::chooseSaveLocation(question, [&](auto chosen) { answers.push_back(chosen); });
    FileChooser::chooseSaveLocation(question, [&](auto chosen) { answers.push_back(chosen); });
    EXPECT_TRUE(answers.empty()); // never inside the caller
    test::drainMainQueue([&] { return answers.size() == 2; });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::filesystem::path("/tmp/a.aac"));
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(FileChooser::asked(), (std::vector<SaveFileQuestion>{question, question}));
}

TEST_F(FileChooserTest, TheDialogSuggestsTheNameAndAnswersWithTheTypedFileAndItsExtension) {
    test::TempDir folder;
    struct Case {
        const char* typed;
        const char* expected; // relative to the folder; null: cancelled
    } cases[] = {
        {"Weekly sync", "Weekly sync.aac"},
        {"Board.aac", "Board.aac"},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancel");
        std::optional<std::optional<std::filesystem::path>> answer;
        FileChooser::chooseSaveLocation({"Save Weekly sync Audio Recording", "Weekly sync", {"aac"}, true, true,
                                         QString::fromStdString(folder.path().string())},
                                        [&](auto chosen) { answer = chosen; });
        auto* dialog = openDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Save Weekly sync Audio Recording");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text(), "Weekly sync");
        // The desktop's own dialog where it offers one; here the toolkit's, in the application's faces and pills.
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        const QString family = app::style::font("MatterSQTrial-Regular", 14).family();
        EXPECT_EQ(name->font().family(), family);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        for (auto* button : buttons->buttons()) EXPECT_EQ(button->font().family(), family) << button->text().toStdString();
        if (c.typed && std::string(c.typed) == "Weekly sync") test::snapshot(*dialog, "file-chooser-save-suggested-name");
        if (c.typed) {
            name->selectAll();
            QTest::keyClicks(name, c.typed);
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        test::drainMainQueue([&] { return answer.has_value(); });
        ASSERT_TRUE(answer.has_value());
        if (c.expected) {
            EXPECT_EQ(*answer, folder.path() / c.expected);
        } else {
            EXPECT_EQ(*answer, std::nullopt);
        }
        test::drainMainQueue([&] { return openDialog() == nullptr; });
    }
}

TEST_F(FileChooserTest, TheOpenDialogAnswersWithAnExistingFileOfAnAllowedKind) {
    test::TempDir folder;
    std::ofstream(folder.path() / "talk.wav") << "RIFF";
    std::ofstream(folder.path() / "notes.txt") << "text";
    struct Case {
        const char* typed; // null: cancelled
        bool answered;
    } cases[] = {
        {"talk.wav", true},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancel");
        std::optional<std::optional<app::OpenFileResult>> answer;
        FileChooser::chooseFileToOpen({QString(), {"wav", "m4a"}, QString::fromStdString(folder.path().string())},
                                      [&](auto chosen) { answer = chosen; });
        auto* dialog = openDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->nameFilters(), QStringList{"*.wav *.m4a"});
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        if (c.typed) {
            QTest::keyClicks(name, c.typed);
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        test::drainMainQueue([&] { return answer.has_value(); });
        ASSERT_TRUE(answer.has_value());
        if (c.answered) {
            ASSERT_TRUE(*answer && **answer);
            EXPECT_EQ(***answer, folder.path() / c.typed);
        } else {
            EXPECT_FALSE(answer->has_value()) << "cancelled";
        }
        test::drainMainQueue([&] { return openDialog() == nullptr; });
    }
    EXPECT_EQ(FileChooser::openAsked().size(), 2u);
}
