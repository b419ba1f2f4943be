#include "VelmoraKit/cloud/ApiServer.h"

#include "VelmoraKit/cloud/NetworkModule.h"
#include "VelmoraKit/core/Log.h"

namespace velmora {

namespace api_server {
namespace {

constexpr FileId logFile{"VelmoraKit/ApiServer"};

cloud::NetworkModule* sessionModule() {
    // A session exists only once a server has loaded the module.
    return cloud::NetworkModule::loaded();
}

} // namespace
} // namespace api_server

// The engine, or why the network module gave none.
struct ApiServer::Impl {
    std::unique_ptr<ApiServerEngine> engine;
    std::string unavailable;
};

std::optional<ApiServer::RegisteredPort> ApiServer::registeredPort(int raw) {
    if (raw == 42650) return RegisteredPort::Tolvane;
    if (raw == 42651) return RegisteredPort::Auth;
    return std::nullopt;
}

ApiServer::ApiServer(RegisteredPort port, std::string name) : ApiServer(static_cast<std::uint16_t>(port), std::move(name)) {}

ApiServer::ApiServer(std::uint16_t port, std::string name) : name_(std::move(name)), port_(port), impl_(std::make_unique<Impl>()) {
    if (auto module = cloud::NetworkModule::shared()) {
        impl_->engine = (*module)->makeServer(name_);
    } else {
        impl_->unavailable = module.error();
    }
}

ApiServer::~ApiServer() = default; // the engine stops listening and ends its thread

bool ApiServer::start() {
    registerPaths();
    std::expected<std::uint16_t, std::string> bound = std::unexpected(impl_->unavailable);
    if (impl_->engine) bound = impl_->engine->listen(port_);
    if (!bound) {
        Log::logText(Log::Level::ERROR, name_ + ": error booting listener: " + bound.error(), api_server::logFile);
        return false;
    }
    Log::info([&] { return name_ + ": listening on 127.0.0.1:" + std::to_string(port()); }, api_server::logFile);
    return true;
}

std::uint16_t ApiServer::port() const {
    const std::uint16_t bound = impl_->engine ? impl_->engine->boundPort() : 0;
    return bound ? bound : port_;
}

void ApiServer::setMaxBodySize(qint64 bytes) {
    if (impl_->engine) impl_->engine->setMaxBodySize(bytes);
}

void ApiServer::setConnectionLimits(const ConnectionLimits& limits) {
    if (impl_->engine) impl_->engine->setConnectionLimits(limits);
}

void ApiServer::registerJson(HttpMethod method, const std::string& path, JsonHandler handler) {
    if (impl_->engine) impl_->engine->route(method, path, std::move(handler));
}

void ApiServer::registerRequestHandler(HttpMethod method, const std::string& path, RequestHandler handler) {
    if (impl_->engine) impl_->engine->route(method, path, std::move(handler));
}

void ApiServer::createWebSocket(const std::string& path, SessionAction connected, SessionAction disconnected) {
    if (impl_->engine) impl_->engine->webSocket(path, std::move(connected), std::move(disconnected));
}

std::uint16_t ApiServer::peerPort(QObject* session) {
    auto* module = api_server::sessionModule();
    return module && session ? module->peerPort(session) : 0;
}

void ApiServer::sendText(QObject* session, const QString& text) {
    if (auto* module = api_server::sessionModule(); module && session) module->sendText(session, text);
}

void ApiServer::closeSession(QObject* session, const QString& reason) {
    if (auto* module = api_server::sessionModule(); module && session) module->closeSession(session, reason);
}

std::optional<QUrl> ApiServer::getURL(RegisteredPort port, std::optional<std::string> path) {
    QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(static_cast<int>(port)));
    if (!url.isValid()) {
        Log::error("urlBuilder", "Could not create URL", api_server::logFile);
        return std::nullopt;
    }
    if (path) {
        if (!path->empty() && !path->starts_with("/")) return std::nullopt;
        url.setPath(QString::fromStdString(*path));
    }
    return url;
}

} // namespace velmora
