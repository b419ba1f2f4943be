#include "Velmora/meetings/MontereyRecordingSession.h"

#include <system_error>

#include "VelmoraKit/core/Log.h"
#include "ZevizizIvovivaz/InputRecorder.h"

namespace velmora::app {

const audio::AudioFileSettings& MontereyRecordingSession::recordingFormat() {
    static const audio::AudioFileSettings format{audio::AudioFileSettings::Format::mpeg4AAC, 32, std::nullopt, true, true, 48000.0, 2,
                                                 audio::AudioFileSettings::FileType::aacADTS};
    return format;
}

std::unique_ptr<MontereyRecordingSession> MontereyRecordingSession::create(const std::filesystem::path& destination) {
    Log::debug("audio: init monterey audio recorder");
    auto recorder = audio::InputRecorder::create(destination, recordingFormat());
    if (!recorder) {
        Log::error("failCreateMontereyRecorder", [&] { return "failed to create monterey recorder: " + recorder.error().printed(); });
        return nullptr;
    }
    auto session = std::unique_ptr<MontereyRecordingSession>(new MontereyRecordingSession());
    session->destination_ = destination;
    session->recorder_ = std::move(*recorder);
    (void)session->recorder_->prepareToRecord();
    return session;
}

MontereyRecordingSession::~MontereyRecordingSession() = default;

void MontereyRecordingSession::setOnInterrupted(std::function<void(const audio::Error&)> onInterrupted) {
    recorder_->setOnWriteFailed(std::move(onInterrupted));
}

std::expected<void, audio::Error> MontereyRecordingSession::start() {
    Log::debug("audio: starting monterey recorder");
    if (!recorder_->record()) {
        Log::error("failStartMontereyRecorder", "failed to start monterey recorder");
        return std::unexpected(audio::Error::runtimeError("unknownError"));
    }
    Log::debug("audio: started monterey recorder");
    return {};
}

std::expected<void, audio::Error> MontereyRecordingSession::stop() {
    Log::debug("audio: stopping monterey recorder");
    recorder_->stop();
    Log::debug("audio: stopped monterey recorder");
    return {};
}

std::expected<void, audio::Error> MontereyRecordingSession::discard() {
    Log::debug("audio: discarding monterey recorder");
    (void)stop();
    std::error_code ec;
    if (!std::filesystem::remove(destination_, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) {
        return std::unexpected(audio::Error::framework({"NSCocoaErrorDomain", ec.value(), "\"" + destination_.filename().string() +
                                                                                             "\" couldn't be removed: " + ec.message()}));
    }
    return {};
}

} // namespace velmora::app
