#include "Velmora/app/FileChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <deque>
#include <mutex>

#include "Velmora/ui/helpers/ApplicationStyle.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace file_chooser {
namespace {
std::mutex lock;
std::deque<std::optional<std::filesystem::path>> preparedAnswers;
std::vector<SaveFileQuestion> questions;
std::deque<std::optional<OpenFileResult>> preparedOpenAnswers;
std::vector<OpenFileQuestion> openQuestions;

// The chosen name with the first allowed extension when it has none of them.
std::filesystem::path withExtension(const QString& file, const QStringList& extensions) {
    if (extensions.isEmpty()) return file.toStdString();
    const auto suffix = QFileInfo(file).suffix();
    for (const auto& e : extensions) {
        if (suffix.compare(e, Qt::CaseInsensitive) == 0) return file.toStdString();
    }
    return (file + "." + extensions.front()).toStdString();
}

// Files the tests prepared answer the question later, as a person would:
// never inside the caller. False when none is prepared.
template <class Question, class Answer>
bool answerAsPrepared(std::vector<Question>& asked, std::deque<std::optional<Answer>>& prepared, const Question& question,
                      std::function<void(std::optional<Answer>)>& chosen) {
    std::optional<std::optional<Answer>> answer;
    {
        std::lock_guard guard(lock);
        asked.push_back(question);
        if (!prepared.empty()) {
            answer = prepared.front();
            prepared.pop_front();
        }
    }
    if (!answer) return false;
    DispatchQueue::main().async([chosen = std::move(chosen), answer = *answer] {
        if (chosen) chosen(answer);
    });
    return true;
}

// The dialog both questions show, above ordinary windows, in the question's
// folder: the desktop's own where it offers one, else the toolkit's in the
// application's look (tests drive that one with real events).
QFileDialog* fileDialog(const QString& title, const QString& directory, const QStringList& extensions) {
    auto* dialog = new QFileDialog(nullptr, title);
    dialog->setObjectName(FileChooser::objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->setStyleSheet(style::stockDialogStyleSheet());
    dialog->setDirectory(directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : directory);
    if (!extensions.isEmpty()) {
        QStringList patterns;
        for (const auto& e : extensions) patterns << "*." + e;
        dialog->setNameFilter(patterns.join(' '));
    }
    return dialog;
}

// A dialog closed without a file answers nothing. The flag is set by the
// file's own answer, which comes first.
template <class Answer>
std::shared_ptr<bool> answerNothingOnClose(QFileDialog* dialog, const std::function<void(std::optional<Answer>)>& chosen) {
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [answered, chosen](int) {
        if (*answered) return;
        *answered = true;
        if (chosen) chosen(std::nullopt);
    });
    return answered;
}
} // namespace
} // namespace file_chooser

void FileChooser::chooseSaveLocation(const SaveFileQuestion& question,
                                     std::function<void(std::optional<std::filesystem::path>)> chosen) {
    if (file_chooser::answerAsPrepared(file_chooser::questions, file_chooser::preparedAnswers, question, chosen)) return;
    auto* dialog = file_chooser::fileDialog(question.title, question.directory, question.allowedExtensions);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setOption(QFileDialog::ReadOnly, !question.canCreateDirectories);
    // With the extension hidden the name field shows the bare name; it is added on the way out.
    if (!question.allowedExtensions.isEmpty() && !question.extensionHidden)
        dialog->setDefaultSuffix(question.allowedExtensions.front());
    dialog->selectFile(question.suggestedName);
    auto answered = file_chooser::answerNothingOnClose(dialog, chosen);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [answered, chosen, extensions = question.allowedExtensions](const QString& file) {
                         *answered = true;
                         if (chosen) chosen(file_chooser::withExtension(file, extensions));
                     });
    dialog->open();
}

void FileChooser::chooseFileToOpen(const OpenFileQuestion& question,
                                   std::function<void(std::optional<OpenFileResult>)> chosen) {
    if (file_chooser::answerAsPrepared(file_chooser::openQuestions, file_chooser::preparedOpenAnswers, question, chosen)) return;
    auto* dialog = file_chooser::fileDialog(question.title, question.directory, question.allowedExtensions);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::ReadOnly);
    auto answered = file_chooser::answerNothingOnClose(dialog, chosen);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answered, chosen](const QString& file) {
        *answered = true;
        if (!chosen) return;
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable()) {
            chosen(std::unexpected(QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened.").arg(info.fileName())));
            return;
        }
        chosen(OpenFileResult(file.toStdString()));
    });
    dialog->open();
}

void FileChooser::answerNextOpenWith(std::vector<std::optional<OpenFileResult>> answers) {
    std::lock_guard guard(file_chooser::lock);
    file_chooser::preparedOpenAnswers.assign(answers.begin(), answers.end());
}

std::vector<OpenFileQuestion> FileChooser::openAsked() {
    std::lock_guard guard(file_chooser::lock);
    return file_chooser::openQuestions;
}

void FileChooser::answerNextWith(std::vector<std::optional<std::filesystem::path>> answers) {
    std::lock_guard guard(file_chooser::lock);
    file_chooser::preparedAnswers.assign(answers.begin(), answers.end());
}

std::vector<SaveFileQuestion> FileChooser::asked() {
    std::lock_guard guard(file_chooser::lock);
    return file_chooser::questions;
}

void FileChooser::clearAsked() {
    std::lock_guard guard(file_chooser::lock);
    file_chooser::questions.clear();
    file_chooser::openQuestions.clear();
}

} // namespace velmora::app
