#pragma once
// A JSON call of the backend, run once or as a stream:
//
//   auto call = Cloud::getThreads().callAsync([](Cloud::Request::Result r) { ... });  // keep `call`
//   auto answer = Cloud::user().callSync();   // off the main thread only
//
// Completions run on the client's network thread (a request that cannot be
// built fails on the thread that found it out); callers that touch views move
// to the main queue themselves.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelmoraKit/cloud/BaseRequest.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Future.h"

namespace velmora::cloud {

class EventSource;

class Request : public BaseRequest {
public:
    using Result = std::expected<JSON, CloudError>;
    using Completion = std::function<void(Result)>;
    using BodyResult = std::expected<QByteArray, CloudError>;
    using BodyCompletion = std::function<void(BodyResult)>;

    using BaseRequest::BaseRequest;

    Request& appendPathPart(std::string_view part) {
        BaseRequest::appendPathPart(part);
        return *this;
    }
    Request& setTimeout(std::optional<double> seconds) {
        timeout_ = seconds;
        return *this;
    }
    // The answer's kind: its size limit and deadline follow (TransferLimits).
    Request& expecting(AnswerKind kind) {
        setAnswerKind(kind);
        return *this;
    }
    // Nobody waits on screen for this call (see BaseRequest::setBackground).
    Request& inBackground() {
        setBackground(true);
        return *this;
    }
    // A page that asked for `count` items: of the array at `path` only the
    // first `count` are read, however many the answer holds.
    Request& pageOf(std::vector<std::string> path, std::size_t count) {
        page_ = Page{std::move(path), count};
        return *this;
    }
    // Every answer, whatever its status, becomes a JSON null.
    Request& skipResponseParsing() {
        skipResponseParsing_ = true;
        return *this;
    }
    std::optional<double> timeout() const { return timeout_; }
    bool skipsResponseParsing() const { return skipResponseParsing_; }

    // The call as a one-shot value: it starts at once and completes with the
    // answer or the failure, on the network thread. It has no time-out of its
    // own (callAsync applies the request's).
    Future<JSON, CloudError> publisher() const;

    // Runs the call; cancelling or dropping the result cancels it and the
    // completion is not called. With a time-out (the argument, else the
    // request's own) a call that has produced nothing by then ends quietly.
    [[nodiscard]] Cancellable callAsync(Completion completion = {}, std::optional<double> timeout = std::nullopt) const;
    // As callAsync, but hands over the answer's body unparsed once the
    // transport and the status have been checked as for a JSON answer: for
    // large answers read straight from their text.
    [[nodiscard]] Cancellable callAsyncForBody(BodyCompletion completion) const;
    // Runs the call to its end although the caller keeps nothing.
    void callAsyncUncancellable(Completion completion = {}) const;
    // Blocks until the answer, the request's time-out (a failure) or the
    // transfer limit. Refused on the main thread and the network thread.
    Result callSync() const;

    // Streams the answer as server-sent events named after `type`; each
    // event's data is parsed as JSON. Callbacks run on the main queue.
    std::shared_ptr<EventSource> stream(StreamType type, std::function<void(JSON)> onEvent,
                                        std::function<void()> onComplete, std::function<void()> onOpen = {},
                                        std::function<void(std::string)> onError = {});

    // Maps one finished transfer to the call's result.
    Result parse(const TransferResult& result) const;

private:
    struct Call;
    std::shared_ptr<Call> run(Completion completion, std::optional<double> timeout, bool timeoutFails) const;

    struct Page {
        std::vector<std::string> path;
        std::size_t count = 0;
    };

    bool skipResponseParsing_ = false;
    std::optional<Page> page_;
    // Set by callAsyncForBody: parse() leaves the checked body here.
    std::shared_ptr<QByteArray> body_;
    std::optional<double> timeout_;
};

// Polls `condition` on `queue` every `interval` seconds (the fraction kept,
// at least 0.1) until it is false, then runs `action` there once.
struct Retry {
    static void function(DispatchQueue& queue, double interval, std::function<bool()> condition,
                         std::function<void()> action);
};

} // namespace velmora::cloud
