#include "Velmora/dot/widgets/ZidozerivAnswer.h"

#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/cloud/EventSource.h"
#include "VelmoraKit/cloud/StreamedText.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

bool optsOutOfStreaming() {
    const auto subject = Profile::current().load();
    if (!subject) return false;
    const auto profile = subject->value();
    return profile && profile->hasFeatureAccess(Profile::Feature::optOutStream);
}

// One request's text and handlers. A run that is no longer current is
// stopped: nothing it still receives reaches the handlers.
struct ZidozerivAnswer::Run {
    Handlers handlers;
    std::string text;
    // A streamed answer's text, shown in merged steps and held to the stream's bounds.
    std::unique_ptr<cloud::StreamedText> streamed;
    bool stopped = false;
};

ZidozerivAnswer::~ZidozerivAnswer() { stop(); }

void ZidozerivAnswer::stop() {
    if (run_) run_->stopped = true;
    run_.reset();
    call_.cancel();
    if (source_) source_->disconnect();
    source_.reset();
}

void ZidozerivAnswer::start(const std::string& op, const JSON& body, bool streamed, Handlers handlers) {
    stop();
    auto run = std::make_shared<Run>();
    run->handlers = std::move(handlers);
    run_ = run;
    const std::weak_ptr<Run> weak = run;
    auto request = Cloud::zidozeriv(op, body);

    if (!streamed) {
        call_ = request.callAsync([weak](cloud::Request::Result result) {
            DispatchQueue::main().async([weak, result = std::move(result)] {
                auto run = weak.lock();
                if (!run || run->stopped) return;
                run->stopped = true;
                if (!result) {
                    if (run->handlers.onError) run->handlers.onError(AIWidgetError::from(result.error()));
                    return;
                }
                run->text += (*result)["content"].stringValue();
                if (run->handlers.onText) run->handlers.onText(run->text);
                if (run->handlers.onComplete) run->handlers.onComplete(run->text);
            });
        });
        return;
    }

    // The stream's handlers run on the main queue, one at a time.
    auto finish = [this, weak](std::function<void(Run&)> last) {
        auto run = weak.lock();
        if (!run || run->stopped) return;
        run->streamed->finish();
        run->text = run->streamed->text();
        run->stopped = true;
        if (run_ == run) {
            run_.reset();
            if (source_) source_->disconnect();
            source_.reset();
        }
        last(*run);
    };
    run->streamed = std::make_unique<cloud::StreamedText>(
        [weak](const std::string& text) {
            auto run = weak.lock();
            if (run && !run->stopped && run->handlers.onText) run->handlers.onText(text);
        },
        [finish](cloud::StreamedText::Stop why) {
            Log::error("stoppedZidozerivAnswer", [&] { return "stopped a streamed answer: " + cloud::StreamedText::describe(why); });
            // A cut answer keeps what came; one that stalled or ran too long fails.
            if (why == cloud::StreamedText::Stop::tooLong) {
                finish([](Run& run) {
                    if (run.handlers.onComplete) run.handlers.onComplete(run.text);
                });
                return;
            }
            finish([why](Run& run) {
                if (run.handlers.onError) run.handlers.onError(AIWidgetError::stream(cloud::StreamedText::describe(why)));
            });
        });
    source_ = request.stream(
        cloud::StreamType::zidozeriv,
        [weak](JSON event) {
            auto run = weak.lock();
            if (!run || run->stopped) return;
            const auto piece = event["content"].string();
            run->streamed->add(piece ? *piece : std::string());
        },
        [finish] {
            finish([](Run& run) {
                if (run.handlers.onComplete) run.handlers.onComplete(run.text);
            });
        },
        {},
        [finish, weak](std::string error) {
            // A stream stopped on purpose reports "cancelled": not a failure.
            if (error == "cancelled") return;
            // The stream outran a bound of its own (events the card did not
            // take in time, or its size): the answer is cut there with what
            // came, as at its size limit.
            if (error == cloud::EventSource::overflowError) {
                DispatchQueue::main().async([weak] {
                    auto run = weak.lock();
                    if (run && !run->stopped && run->streamed) run->streamed->cut();
                });
                return;
            }
            if (DispatchQueue::isMainThread()) {
                finish([error](Run& run) {
                    if (run.handlers.onError) run.handlers.onError(AIWidgetError::stream(error));
                });
                return;
            }
            DispatchQueue::main().async([finish, error] {
                finish([error](Run& run) {
                    if (run.handlers.onError) run.handlers.onError(AIWidgetError::stream(error));
                });
            });
        });
}

} // namespace velmora::app
