#include "VelmoraKit/cloud/Request.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/cloud/TransferLimits.h"
#include "VelmoraKit/core/JSONDocument.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::cloud {

namespace request_impl {
namespace {

constexpr FileId logFile{"VelmoraKit/Cloud"};

DispatchQueue& timerQueue() {
    static DispatchQueue queue("Cloud.requestTimers");
    return queue;
}

// Slack for a loaded machine past the token wait and the transfer's deadline.
constexpr double syncCallSlack = 30.0;

// The answer as a JSON value with the array at `path` cut to its first
// `count` elements before anything of the rest is built. `held`: how many
// the answer had.
JSON firstOfPage(const JSONDocumentNode& node, std::span<const std::string> path, std::size_t count, std::size_t& held) {
    if (path.empty()) {
        if (!node.isArray()) return node.toJSON();
        held = node.elementCount();
        JSON::Array items;
        items.reserve(std::min(count, held));
        node.forEachElement([&](const JSONDocumentNode& element) {
            if (items.size() < count) items.push_back(element.toJSON());
        });
        return JSON(std::move(items));
    }
    if (!node.isObject()) return node.toJSON();
    JSON out{JSON::Dictionary{}};
    node.forEachMember([&](std::string_view key, const JSONDocumentNode& value) {
        out.set({key}, key == path.front() ? firstOfPage(value, path.subspan(1), count, held) : value.toJSON());
    });
    return out;
}

} // namespace
} // namespace request_impl

struct Request::Call {
    std::mutex lock;
    bool over = false; // completed, cancelled or timed out
    Completion completion;
    std::shared_ptr<TransferHandle> transfer;

    // Takes the completion once; empty when the call is already over.
    Completion take() {
        std::lock_guard guard(lock);
        if (over) return {};
        over = true;
        transfer.reset();
        return std::move(completion);
    }
    void cancel() {
        std::shared_ptr<TransferHandle> t;
        {
            std::lock_guard guard(lock);
            over = true;
            completion = nullptr;
            t = std::move(transfer);
        }
        if (t) t->cancel();
    }
};

Request::Result Request::parse(const TransferResult& result) const {
    if (!result.status) {
        // A transport failure: the probe and the callers decide what it means.
        return std::unexpected(CloudError::noResponse(result.error.value_or("no response")));
    }
    if (skipResponseParsing_) return JSON();
    const auto status = Cloud::statusCode(result.status);
    if (!status) return std::unexpected(CloudError::serviceGone());
    if (*status < 200 || *status > 299) return std::unexpected(CloudError::httpError(*status));
    if (result.error) {
        if (result.tooLarge) Log::error("answerTooLarge", *result.error, request_impl::logFile);
        return std::unexpected(CloudError::wrapped(*result.error));
    }
    if (body_) {
        // Handed over unparsed (QByteArray shares, it does not copy).
        *body_ = result.data;
        return JSON();
    }
    std::expected<JSON, JSONError> parsed = std::unexpected(JSONError::invalidJSON);
    if (page_) {
        std::size_t held = 0;
        parsed = JSONDocument::readBody(result.data, [&](const JSONDocumentNode& root) {
            return request_impl::firstOfPage(root, page_->path, page_->count, held);
        });
        if (held > page_->count) {
            Log::warn("pageLargerThanAsked", [&] {
                return "the answer to " + path_ + " held " + std::to_string(held) + " items; " + std::to_string(page_->count) +
                       " were asked for and read";
            }, request_impl::logFile);
        }
    } else {
        parsed = JSON::fromData(std::string_view(result.data.constData(), static_cast<std::size_t>(result.data.size())));
    }
    if (!parsed || (parsed->type() != JSON::Type::dictionary && parsed->type() != JSON::Type::array)) {
        return std::unexpected(CloudError::jsonParseFailed());
    }
    return std::move(*parsed);
}

std::shared_ptr<Request::Call> Request::run(Completion completion, std::optional<double> timeout, bool timeoutFails) const {
    auto call = std::make_shared<Call>();
    call->completion = std::move(completion);
    auto finish = [call](Result result) {
        if (auto done = call->take()) done(std::move(result));
    };
    if (timeout) {
        std::weak_ptr<Call> weak = call;
        request_impl::timerQueue().asyncAfter(std::max(0.0, *timeout), [weak, timeoutFails] {
            auto c = weak.lock();
            if (!c) return;
            Completion done;
            std::shared_ptr<TransferHandle> t;
            {
                std::lock_guard guard(c->lock);
                if (c->over) return;
                c->over = true;
                done = std::move(c->completion);
                t = std::move(c->transfer);
            }
            if (t) t->cancel();
            if (timeoutFails && done) done(std::unexpected(CloudError::unexpected("request timed out")));
        });
    }
    const Request copy = *this;
    makeURLRequestAsync([call, finish, copy](std::expected<URLRequest, CloudError> request) {
        if (!request) {
            finish(std::unexpected(request.error()));
            return;
        }
        Transfer transfer;
        transfer.request = std::move(*request);
        transfer.session = copy.isBackground() ? SessionKind::background : SessionKind::json;
        transfer.onFinished = [finish, copy](TransferResult result) { finish(copy.parse(result)); };
        {
            std::lock_guard guard(call->lock);
            if (call->over) return;
        }
        // Not under the call's lock: a transfer may finish before start() returns.
        auto handle = Network::shared().start(std::move(transfer));
        std::unique_lock guard(call->lock);
        if (call->over) {
            guard.unlock();
            handle->cancel();
            return;
        }
        call->transfer = std::move(handle);
    });
    return call;
}

Future<JSON, CloudError> Request::publisher() const {
    Promise<JSON, CloudError> promise;
    run([promise](Result result) { promise.complete(std::move(result)); }, std::nullopt, false);
    return promise.future();
}

Cancellable Request::callAsync(Completion completion, std::optional<double> timeout) const {
    auto call = run(std::move(completion), timeout ? timeout : timeout_, false);
    return Cancellable([call] { call->cancel(); });
}

Cancellable Request::callAsyncForBody(BodyCompletion completion) const {
    Request copy = *this;
    copy.body_ = std::make_shared<QByteArray>();
    // parse() fills the body on the network thread just before the completion runs there.
    auto call = copy.run(
        [body = copy.body_, completion = std::move(completion)](Result result) {
            if (!completion) return;
            if (!result) {
                completion(std::unexpected(result.error()));
                return;
            }
            completion(std::move(*body));
        },
        timeout_, false);
    return Cancellable([call] { call->cancel(); });
}

void Request::callAsyncUncancellable(Completion completion) const {
    // The call's own state keeps it alive until it completes.
    run(std::move(completion), timeout_, false);
}

Request::Result Request::callSync() const {
    if (DispatchQueue::isMainThread() || Network::isNetworkThread()) {
        Log::error("syncCallOnWrongThread", [&] {
            return std::string("synchronous call of ") + path_ + " refused on the " +
                   (Network::isNetworkThread() ? "network" : "main") + " thread";
        }, request_impl::logFile);
        return std::unexpected(CloudError::unexpected("synchronous call on the " +
                                                      std::string(Network::isNetworkThread() ? "network" : "main") +
                                                      " thread"));
    }
    struct Wait {
        std::mutex lock;
        std::condition_variable ready;
        std::optional<Result> result;
    };
    auto wait = std::make_shared<Wait>();
    auto call = run(
        [wait](Result result) {
            std::lock_guard guard(wait->lock);
            wait->result = std::move(result);
            wait->ready.notify_all();
        },
        timeout_, true);
    // Nothing to finish at exit: a block waiting for an answer may be left behind.
    DispatchQueue::IdleScope idle;
    std::unique_lock guard(wait->lock);
    const TransferLimits limits = TransferLimits::current();
    const double deadline = limits.deadlineMs(background_ ? SessionKind::background : SessionKind::json, limits.maxBytes(answerKind_)) / 1000.0;
    const double limit = timeout_ ? *timeout_ + 5.0 : accessTokenWait + deadline + request_impl::syncCallSlack;
    if (!wait->ready.wait_for(guard, std::chrono::duration<double>(limit), [&] { return wait->result.has_value(); })) {
        guard.unlock();
        call->cancel();
        return std::unexpected(CloudError::unexpected("request timed out"));
    }
    return std::move(*wait->result);
}

void Retry::function(DispatchQueue& queue, double interval, std::function<bool()> condition, std::function<void()> action) {
    // A zero or tiny interval would reschedule without pause.
    const double every = std::isfinite(interval) ? std::max(interval, 0.1) : 1.0;
    struct Poll {
        static void schedule(DispatchQueue& q, double every, std::shared_ptr<std::function<bool()>> condition,
                             std::shared_ptr<std::function<void()>> action) {
            q.asyncAfter(every, [&q, every, condition, action] {
                if ((*condition)()) {
                    schedule(q, every, condition, action);
                } else {
                    (*action)();
                }
            });
        }
    };
    Poll::schedule(queue, every, std::make_shared<std::function<bool()>>(std::move(condition)),
                   std::make_shared<std::function<void()>>(std::move(action)));
}

} // namespace velmora::cloud
