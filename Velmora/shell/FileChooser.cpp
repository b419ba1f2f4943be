#include "Velmora/shell/FileChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <deque>
#include <mutex>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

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
} // namespace

void FileChooser::chooseSaveLocation(const SaveFileQuestion& question,
                                     std::function<void(std::optional<std::filesystem::path>)> chosen) {
    std::optional<std::optional<std::filesystem::path>> prepared;
    {
        std::lock_guard guard(lock);
        questions.push_back(question);
        if (!preparedAnswers.empty()) {
            prepared = preparedAnswers.front();
            preparedAnswers.pop_front();
        }
    }
    if (prepared) {
        // Answered later, as a person would: never inside the caller.
        DispatchQueue::main().async([chosen = std::move(chosen), answer = *prepared] {
            if (chosen) chosen(answer);
        });
        return;
    }
    auto* dialog = new QFileDialog(nullptr, question.title);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Floats above ordinary windows, as a modal panel does.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The same dialog everywhere, which tests can drive with real events.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setOption(QFileDialog::ReadOnly, !question.canCreateDirectories);
    dialog->setDirectory(question.directory.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                             : question.directory);
    if (!question.allowedExtensions.isEmpty()) {
        QStringList patterns;
        for (const auto& e : question.allowedExtensions) patterns << "*." + e;
        dialog->setNameFilter(patterns.join(' '));
        // With the extension hidden the name field shows the bare name; it is added on the way out.
        if (!question.extensionHidden) dialog->setDefaultSuffix(question.allowedExtensions.front());
    }
    dialog->selectFile(question.suggestedName);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [answered, chosen, extensions = question.allowedExtensions](const QString& file) {
                         *answered = true;
                         if (chosen) chosen(withExtension(file, extensions));
                     });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [answered, chosen](int) {
        if (*answered) return;
        *answered = true;
        if (chosen) chosen(std::nullopt);
    });
    dialog->open();
}

void FileChooser::chooseFileToOpen(const OpenFileQuestion& question,
                                   std::function<void(std::optional<OpenFileResult>)> chosen) {
    std::optional<std::optional<OpenFileResult>> prepared;
    {
        std::lock_guard guard(lock);
        openQuestions.push_back(question);
        if (!preparedOpenAnswers.empty()) {
            prepared = preparedOpenAnswers.front();
            preparedOpenAnswers.pop_front();
        }
    }
    if (prepared) {
        // Answered later, as a person would: never inside the caller.
        DispatchQueue::main().async([chosen = std::move(chosen), answer = *prepared] {
            if (chosen) chosen(answer);
        });
        return;
    }
    auto* dialog = new QFileDialog(nullptr, question.title);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly);
    dialog->setDirectory(question.directory.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                             : question.directory);
    if (!question.allowedExtensions.isEmpty()) {
        QStringList patterns;
        for (const auto& e : question.allowedExtensions) patterns << "*." + e;
        dialog->setNameFilter(patterns.join(' '));
    }
    auto answered = std::make_shared<bool>(false);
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
    QObject::connect(dialog, &QFileDialog::finished, dialog, [answered, chosen](int) {
        if (*answered) return;
        *answered = true;
        if (chosen) chosen(std::nullopt);
    });
    dialog->open();
}

void FileChooser::answerNextOpenWith(std::vector<std::optional<OpenFileResult>> answers) {
    std::lock_guard guard(lock);
    preparedOpenAnswers.assign(answers.begin(), answers.end());
}

std::vector<OpenFileQuestion> FileChooser::openAsked() {
    std::lock_guard guard(lock);
    return openQuestions;
}

void FileChooser::answerNextWith(std::vector<std::optional<std::filesystem::path>> answers) {
    std::lock_guard guard(lock);
    preparedAnswers.assign(answers.begin(), answers.end());
}

std::vector<SaveFileQuestion> FileChooser::asked() {
    std::lock_guard guard(lock);
    return questions;
}

void FileChooser::clearAsked() {
    std::lock_guard guard(lock);
    questions.clear();
    openQuestions.clear();
}

} // namespace velmora::app
