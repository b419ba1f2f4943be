#include "VelmoraKit/cloud/BaseRequest.h"

#include <QUrl>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/cloud/TransferLimits.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::cloud {

namespace base_request {
namespace {

constexpr FileId logFile{"VelmoraKit/BaseRequest"};

constexpr std::array<std::string_view, 11> serviceNames = {"",        "user", "service", "search",   "storage", "zidozeriv",
                                                           "ask",     "thread", "meetings", "recall", "graph"};
constexpr std::array<std::string_view, 5> methodNames = {"GET", "POST", "PUT", "PATCH", "DELETE"};

// Characters left as they are in a query name or value besides the unreserved
// ones; "&", "=", "+", "#" and blanks are always escaped so a value can never
// add items of its own.
const QByteArray querySafe = ",:/@!$'()*;";

QByteArray encodeQuery(const std::string& text) {
    return QUrl::toPercentEncoding(QString::fromStdString(text), querySafe);
}

DispatchQueue& timerQueue() {
    static DispatchQueue queue("Cloud.timers");
    return queue;
}

} // namespace
} // namespace base_request

std::string_view rawValue(Service service) { return base_request::serviceNames[static_cast<std::size_t>(service)]; }
std::string_view rawValue(Method method) { return base_request::methodNames[static_cast<std::size_t>(method)]; }

template <> std::optional<Service> fromRaw<Service>(std::string_view raw) {
    for (std::size_t i = 0; i < base_request::serviceNames.size(); ++i) {
        if (base_request::serviceNames[i] == raw) return static_cast<Service>(i);
    }
    return std::nullopt;
}

template <> std::optional<Method> fromRaw<Method>(std::string_view raw) {
    for (std::size_t i = 0; i < base_request::methodNames.size(); ++i) {
        if (base_request::methodNames[i] == raw) return static_cast<Method>(i);
    }
    return std::nullopt;
}

BaseRequest::BaseRequest(Service service, Method method, Endpoints endpoint, std::optional<JSON> data,
                         std::optional<QueryItems> params)
    : service_(service), method_(method), path_(rawValue(endpoint)), data_(std::move(data)), params_(std::move(params)) {}

BaseRequest& BaseRequest::appendPathPart(std::string_view part) {
    if (part.empty() || part == "." || part == "..") {
        if (!invalidPart_) invalidPart_ = std::string(part);
        return *this;
    }
    path_ += '/';
    path_ += QUrl::toPercentEncoding(QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()))).toStdString();
    return *this;
}

std::expected<std::string, CloudError> BaseRequest::urlText() const {
    const auto base = Cloud::shared().api();
    if (!base) return std::unexpected(CloudError::unexpected("can't call " + std::string(rawValue(service_)) + "; missing api"));
    if (invalidPart_) {
        return std::unexpected(CloudError::unexpected("invalid path part \"" + *invalidPart_ + "\" for " + path_));
    }
    std::string query;
    if (params_) {
        query = "?";
        bool first = true;
        for (const auto& [name, value] : *params_) {
            if (!first) query += '&';
            first = false;
            query += base_request::encodeQuery(name).toStdString();
            if (value) {
                query += '=';
                query += base_request::encodeQuery(*value).toStdString();
            }
        }
    }
    return *base + path_ + query;
}

void BaseRequest::makeURLRequestAsync(std::function<void(std::expected<URLRequest, CloudError>)> done) const {
    auto text = urlText();
    if (!text) {
        done(std::unexpected(text.error()));
        return;
    }
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(*text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        done(std::unexpected(CloudError::unexpected("unable to parse URL " + *text)));
        return;
    }
    URLRequest request;
    request.url = url;
    request.method = QByteArray(rawValue(method_).data(), static_cast<qsizetype>(rawValue(method_).size()));
    request.timeoutMs = 60000;
    request.setHeader("Content-Type", "application/json");
    if (data_) {
        auto body = data_->rawString(WritingOptions{.prettyPrinted = true});
        if (!body || (data_->type() != JSON::Type::dictionary && data_->type() != JSON::Type::array)) {
            done(std::unexpected(CloudError::couldNotParseJSON()));
            return;
        }
        request.body = QByteArray::fromStdString(*body);
    }
    // The body's size and the answer's limit bound how long the exchange may take.
    {
        const TransferLimits limits = TransferLimits::current();
        request.maxAnswerBytes = limits.maxBytes(answerKind_);
        const qint64 sent = request.body ? request.body->size() : 0;
        request.deadlineMs = limits.deadlineMs(background_ ? SessionKind::background : SessionKind::json, request.maxAnswerBytes + sent);
    }

    // The token may come from any thread, or not at all: whichever of the
    // token and the 5-second limit comes first decides.
    struct Pending {
        std::mutex lock;
        bool finished = false;
        URLRequest request;
        std::function<void(std::expected<URLRequest, CloudError>)> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->request = std::move(request);
    pending->done = std::move(done);
    auto finish = [pending](std::expected<URLRequest, CloudError> result) {
        std::function<void(std::expected<URLRequest, CloudError>)> done;
        {
            std::lock_guard guard(pending->lock);
            if (pending->finished) return;
            pending->finished = true;
            done = std::move(pending->done);
        }
        done(std::move(result));
    };

    base_request::timerQueue().asyncAfter(accessTokenWait, [pending, finish] {
        {
            std::lock_guard guard(pending->lock);
            if (pending->finished) return;
        }
        Log::error("accessTokenTimedOut", "access token timed out", base_request::logFile);
        finish(std::unexpected(CloudError::unexpected("failed to get access token")));
    });

    const Service service = service_;
    const std::string path = path_;
    const std::string method(rawValue(method_));
    auto auth = Cloud::shared().auth();
    auth->accessToken([pending, finish, service, path, method](CloudAuth::Token token) {
        URLRequest ready;
        {
            std::lock_guard guard(pending->lock);
            if (pending->finished) return;
            ready = pending->request;
        }
        if (!token) {
            Log::logText(Log::Level::ERROR, token.error(), base_request::logFile);
        } else if (*token) {
            if (!mayCarryCredentials(ready.url)) {
                Log::error("insecureApi", [&] {
                    return "refusing to send an access token over " + ready.url.scheme().toStdString() + " to " +
                           ready.url.host().toStdString();
                }, base_request::logFile);
                finish(std::unexpected(CloudError::couldNotPrepare()));
                return;
            }
            ready.addHeader("Authorization", "Bearer " + QByteArray::fromStdString(**token));
        } else if (service != Service::root && path != rawValue(Endpoints::hello)) {
            Log::info([&] {
                return "can't call " + method + " " + std::string(rawValue(service)) + ":" + path + " without an access_token";
            }, base_request::logFile);
        }
        finish(std::move(ready));
    });
}

std::expected<URLRequest, CloudError> BaseRequest::makeURLRequest() const {
    struct Wait {
        std::mutex lock;
        std::condition_variable ready;
        std::optional<std::expected<URLRequest, CloudError>> result;
    };
    auto wait = std::make_shared<Wait>();
    makeURLRequestAsync([wait](std::expected<URLRequest, CloudError> result) {
        std::lock_guard guard(wait->lock);
        wait->result = std::move(result);
        wait->ready.notify_all();
    });
    std::unique_lock guard(wait->lock);
    // The async form always finishes within the token limit; the margin only
    // covers a stalled timer thread.
    if (!wait->ready.wait_for(guard, std::chrono::duration<double>(accessTokenWait + 5.0), [&] { return wait->result.has_value(); })) {
        return std::unexpected(CloudError::unexpected("failed to get access token"));
    }
    return std::move(*wait->result);
}

} // namespace velmora::cloud
