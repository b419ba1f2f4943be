#include "Velmora/meetings/VenturaRecordingSession.h"

#include "VelmoraKit/core/Log.h"

namespace velmora::app {

void ZevizizIvovivazLog::info(const std::string& message) {
    Log::info([&] { return "recorder: " + message; });
}

void ZevizizIvovivazLog::error(const std::string& message) {
    Log::error("failedZevizizIvovivaz", [&] { return "recorder: " + message; });
}

void ZevizizIvovivazLog::debug(const std::string& message) {
    Log::debug([&] { return "recorder: " + message; });
}

void ZevizizIvovivazLog::warn(const std::string& message) {
    Log::warn(std::nullopt, [&] { return "recorder: " + message; });
}

std::shared_ptr<ZevizizIvovivazLog> ZevizizIvovivazLog::shared() {
    static auto log = std::make_shared<ZevizizIvovivazLog>();
    return log;
}

std::unique_ptr<VenturaRecordingSession> VenturaRecordingSession::create(const std::filesystem::path& destination,
                                                                         const std::optional<std::string>& bundleID) {
    Log::debug([&] { return "audio: init ventura audio recorder for application " + audio::optionalDescription(bundleID); });
    auto session = std::unique_ptr<VenturaRecordingSession>(new VenturaRecordingSession());
    session->destination_ = destination;
    session->zevizizIvovivaz_ = audio::ZevizizIvovivaz::create(destination, bundleID, ZevizizIvovivazLog::shared());
    if (!session->zevizizIvovivaz_) return nullptr;
    return session;
}

namespace {

std::expected<void, audio::Error> around(const char* first, const char* second,
                                         const std::function<std::expected<void, audio::Error>()>& call) {
    Log::debug(first);
    auto result = call();
    if (result) Log::debug(second);
    return result;
}

} // namespace

std::expected<void, audio::Error> VenturaRecordingSession::start() {
    return around("audio: starting ventura recorder", "audio: started ventura recorder", [this] { return zevizizIvovivaz_->start(); });
}

std::expected<void, audio::Error> VenturaRecordingSession::stop() {
    return around("audio: stopping ventura recorder", "audio: stopped ventura recorder", [this] { return zevizizIvovivaz_->stop(false); });
}

void VenturaRecordingSession::setOnInterrupted(std::function<void(const audio::Error&)> onInterrupted) {
    zevizizIvovivaz_->setOnWriteFailed(std::move(onInterrupted));
}

std::expected<void, audio::Error> VenturaRecordingSession::discard() {
    return around("audio: discarding ventura recorder", "audio: discarded ventura recorder", [this] { return zevizizIvovivaz_->stop(true); });
}

} // namespace velmora::app
