#pragma once
// The application's questions of where to save a file: a save dialog above
// ordinary windows whose answer arrives by callback (never a nested event
// loop), with a way for tests to answer in the user's place. Beside `Alerts`.
#include <QString>
#include <QStringList>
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

class FileChooser {
public:
    static constexpr const char* objectName = "velmoraFileChooser";

    // Main thread. `chosen` gets the chosen file (with an allowed extension
    // added when the name has none), or nothing when the user cancelled.
    static void chooseSaveLocation(const SaveFileQuestion& question,
                                   std::function<void(std::optional<std::filesystem::path>)> chosen);

    // Tests: the next questions are answered with these files, in order
    // (nothing: cancelled), without showing anything.
    static void answerNextWith(std::vector<std::optional<std::filesystem::path>> answers);
    // Every question asked so far (tests).
    static std::vector<SaveFileQuestion> asked();
    static void clearAsked();
};

} // namespace velmora::app
