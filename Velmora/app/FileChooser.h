#pragma once
// The application's questions of where to save a file and of which file to
// open: a dialog above ordinary windows whose answer arrives by callback
// (never a nested event loop), with a way for tests to answer in the user's
// place. Beside `Alerts`.
#include <QString>
#include <QStringList>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::app {

struct SaveFileQuestion {
    QString title;
    // The name field's text, without extension.
    QString suggestedName;
    // File name extensions without the dot; empty: any file.
    QStringList allowedExtensions;
    bool extensionHidden = false;
    bool canCreateDirectories = true;
    // Where the dialog starts; empty: the user's Documents folder.
    QString directory;
    bool operator==(const SaveFileQuestion&) const = default;
};

struct OpenFileQuestion {
    QString title;
    // File name extensions without the dot that can be chosen; empty: any file.
    QStringList allowedExtensions;
    // Where the dialog starts; empty: the user's Documents folder.
    QString directory;
    bool operator==(const OpenFileQuestion&) const = default;
};

// The file chosen to open, or why none could be had.
using OpenFileResult = std::expected<std::filesystem::path, QString>;

class FileChooser {
public:
    static constexpr const char* objectName = "velmoraFileChooser";

    // Main thread. `chosen` gets the chosen file (with an allowed extension
    // added when the name has none), or nothing when the user cancelled.
    static void chooseSaveLocation(const SaveFileQuestion& question,
                                   std::function<void(std::optional<std::filesystem::path>)> chosen);

    // Main thread. `chosen` gets one existing, readable file of an allowed
    // extension, or the failure, or nothing when the user cancelled.
    static void chooseFileToOpen(const OpenFileQuestion& question, std::function<void(std::optional<OpenFileResult>)> chosen);

    // Tests: the next questions are answered with these files, in order
    // (nothing: cancelled), without showing anything.
    static void answerNextWith(std::vector<std::optional<std::filesystem::path>> answers);
    static void answerNextOpenWith(std::vector<std::optional<OpenFileResult>> answers);
    // Every question asked so far (tests).
    static std::vector<SaveFileQuestion> asked();
    static std::vector<OpenFileQuestion> openAsked();
    static void clearAsked();
};

} // namespace velmora::app
