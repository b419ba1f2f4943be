#pragma once
// One backend call as data: service, method, path, optional JSON body and
// optional query items. Turning it into an HTTP request adds the active
// stack's base URL, the JSON headers and the user's bearer token.
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/cloud/Endpoints.h"
#include "VelmoraKit/cloud/Network.h"
#include "VelmoraKit/cloud/AnswerKind.h"
#include "VelmoraKit/core/JSON.h"

namespace velmora::cloud {

enum class Service { root, user, service, search, storage, zidozeriv, ask, thread, meetings, recall, graph };
enum class Method { GET, POST, PUT, PATCH, DELETE };

std::string_view rawValue(Service service);
std::string_view rawValue(Method method);
template <> std::optional<Service> fromRaw<Service>(std::string_view raw);
template <> std::optional<Method> fromRaw<Method>(std::string_view raw);

// Query items by name; an absent value is sent as the bare name.
using QueryItems = std::map<std::string, std::optional<std::string>>;

class BaseRequest {
public:
    BaseRequest(Service service, Method method, Endpoints endpoint, std::optional<JSON> data = std::nullopt,
                std::optional<QueryItems> params = std::nullopt);
    virtual ~BaseRequest() = default;

    Service service() const { return service_; }
    Method method() const { return method_; }
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    // The JSON body (a dictionary); absent means no body.
    const std::optional<JSON>& data() const { return data_; }
    const std::optional<QueryItems>& params() const { return params_; }
    std::optional<QueryItems>& params() { return params_; }

    // Appends "/" and one path segment, percent-encoded so that "/", "?" or
    // "#" inside it stay part of the segment. "", "." and ".." are refused:
    // the request then fails to build.
    BaseRequest& appendPathPart(std::string_view part);

    // What the answer is: its size limit, and so its deadline, follow
    // (TransferLimits). A JSON answer of no particular kind by default.
    AnswerKind answerKind() const { return answerKind_; }
    void setAnswerKind(AnswerKind kind) { answerKind_ = kind; }
    // Nobody waits on screen for the answer: the call travels on connections
    // of its own, so a slow one never holds up the calls someone waits on.
    bool isBackground() const { return background_; }
    void setBackground(bool background) { background_ = background; }

    // The HTTP request for the active stack. Waits up to 5 seconds for the
    // access token; never call it on the thread that completes the token.
    std::expected<URLRequest, CloudError> makeURLRequest() const;
    // The same without blocking: `done` runs once, on any thread.
    void makeURLRequestAsync(std::function<void(std::expected<URLRequest, CloudError>)> done) const;

    // The URL text without the token step: base URL, path and query.
    std::expected<std::string, CloudError> urlText() const;

    static constexpr double accessTokenWait = 5.0;

protected:
    Service service_;
    Method method_;
    std::string path_;
    std::optional<JSON> data_;
    std::optional<QueryItems> params_;
    std::optional<std::string> invalidPart_;
    AnswerKind answerKind_ = AnswerKind::json;
    bool background_ = false;
};

} // namespace velmora::cloud
