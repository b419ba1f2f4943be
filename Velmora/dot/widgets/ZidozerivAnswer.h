#pragma once
// One answer of the backend's text operations ("/v1/zidozeriv/<op>"), as the
// dot's AI widgets receive it: streamed as "zidozeriv" events whose "content"
// pieces add up to the answer, or in one reply for users who opted out of
// streaming. A stream is held to bounds (cloud::StreamedText): pieces reach
// `onText` merged, an answer cut at the size limit completes with what came,
// and one that goes quiet or runs too long fails with the reason. Every
// handler runs on the main thread, and only for the run that is current:
// starting a new run or stopping disconnects the old stream and drops
// whatever it still delivers (its chunks, its end, its "cancelled").
//
//   answer_.start("highlight", body, true, {onText, onComplete, onError});
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/VelmoraError.h"

namespace velmora::cloud {
class EventSource;
}

namespace velmora::app {

// Why an AI widget has no answer: the backend client's error, one of ours
// (no document, no selection) or the stream's own report.
struct AIWidgetError {
    std::string description;
    std::optional<cloud::CloudError> cloudError;
    std::optional<VelmoraError> velmoraError;

    static AIWidgetError from(const cloud::CloudError& error) { return {error.description(), error, std::nullopt}; }
    static AIWidgetError from(const VelmoraError& error) { return {error.description(), std::nullopt, error}; }
    static AIWidgetError stream(std::string text) { return {std::move(text), std::nullopt, std::nullopt}; }
};

using AnswerState = GenericLoadingState<std::string, AIWidgetError>;

// Whether the signed-in user takes text operations in one reply.
bool optsOutOfStreaming();

class ZidozerivAnswer {
public:
    struct Handlers {
        // The whole answer so far, as pieces arrive (several merged into one call).
        std::function<void(const std::string& text)> onText;
        // The answer ended normally (HTTP 200, or the one reply arrived).
        std::function<void(const std::string& text)> onComplete;
        std::function<void(const AIWidgetError& error)> onError;
    };

    ZidozerivAnswer() = default;
    ~ZidozerivAnswer();
    ZidozerivAnswer(const ZidozerivAnswer&) = delete;
    ZidozerivAnswer& operator=(const ZidozerivAnswer&) = delete;

    // Main thread. Stops the current run, then posts `body` to the operation `op`.
    void start(const std::string& op, const JSON& body, bool streamed, Handlers handlers);
    // Main thread. Disconnects the current run; none of its handlers runs afterwards.
    void stop();
    bool isRunning() const { return run_ != nullptr; }

private:
    struct Run;
    std::shared_ptr<Run> run_;
    std::shared_ptr<cloud::EventSource> source_;
    Cancellable call_;
};

} // namespace velmora::app
