#pragma once
// The AI highlighter: the operations the backend offers for selected text,
// and one run of one operation over the text selected in another application.
//
// The operations are asked for once an hour per process (one cache for every
// application). A run takes the selection by posting Command-C to the
// frontmost application and reading what its copy put on the pasteboard, puts
// the user's pasteboard back, sends the text and publishes the answer.
//
//   auto list = TextSelectionViewModel::make("com.apple.TextEdit");   // starts the fetch
//   auto run = std::make_shared<TextSelectionOptionViewModel>(option, "com.apple.TextEdit");
//   run->run(false);
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QUrl>

#include "Velmora/dot/widgets/ZidozerivAnswer.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/VelmoraError.h"

namespace velmora {
class DispatchQueue;
}

namespace velmora::app {

// One operation. Two operations are the same when their commands are.
struct TextSelectionOption {
    // Made when decoded; tells rows of a list apart.
    std::string id;
    std::string label;
    // The operation's name: the request's last path part and its "op".
    std::string command;
    // Empty when the backend named none (or no address).
    QUrl icon;

    bool operator==(const TextSelectionOption& other) const { return command == other.command; }
};

class TextSelectionViewModel : public std::enable_shared_from_this<TextSelectionViewModel> {
public:
    using OptionsState = GenericLoadingState<std::vector<TextSelectionOption>, AIWidgetError>;
    static constexpr double cacheLifetime = 3600;

    // Main thread: a model for the application's selection, its fetch started.
    static std::shared_ptr<TextSelectionViewModel> make(std::string bundleIdentifier);

    CurrentValueSubject<OptionsState> options{OptionsState::idle()};
    const std::string bundleIdentifier;

    // Main thread: from the cache while it is younger than an hour, else from the backend.
    void fetchOptions();

    // The answer's "ops": [[command, {"label", "icon"}], ...] in order; an
    // entry without a command text is left out.
    static std::vector<TextSelectionOption> decodeOptions(const JSON& answer);
    // Tests: forgets the cached operations.
    static void clearCache();

private:
    explicit TextSelectionViewModel(std::string bundleIdentifier) : bundleIdentifier(std::move(bundleIdentifier)) {}
    Cancellable optionsCancellable_;
};

class TextSelectionOptionViewModel : public std::enable_shared_from_this<TextSelectionOptionViewModel> {
public:
    using SelectedText = std::expected<std::string, VelmoraError>;
    // How long the frontmost application has to put its copy on the pasteboard.
    static constexpr double copyWait = 0.6;
    // The pause before a run takes the selection.
    static constexpr double runPause = 0.05;

    explicit TextSelectionOptionViewModel(TextSelectionOption option, std::string bundleIdentifier = {});
    virtual ~TextSelectionOptionViewModel();

    const TextSelectionOption option;
    const std::string bundleIdentifier;
    const std::string type = "highlight";
    CurrentValueSubject<AnswerState> responseState{AnswerState::idle()};
    CurrentValueSubject<bool> isFullResponse{false};

    // Main thread. Before a regenerate.
    void resetResponse();
    // Main thread. Takes the selection of the frontmost application; the
    // completion runs once, on the model's own queue. Nothing copied (the
    // pasteboard unchanged), or no plain text copied: failDetectSelectedString,
    // and the old contents are never taken for the selection.
    void copySelectedText(std::function<void(SelectedText)> completion);
    // Main thread. Takes the selection and runs the operation over it; a newer
    // run replaces this one.
    void run(bool refresh);

private:
    void send(const std::string& text, bool refresh);

    std::shared_ptr<DispatchQueue> textSelectionQ_;
    ZidozerivAnswer answer_;
    std::uint64_t run_ = 0;
};

} // namespace velmora::app
