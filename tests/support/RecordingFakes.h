#pragma once
// Recording tests: a recorder whose start, stop and discard a test decides
// (stop writes a small file at the destination, discard deletes it), and a
// session made with it in a folder of the test's own.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "Velmora/meetings/RecordingSession.h"

namespace velmora::test {

struct FakeRecorderScript {
    std::optional<std::string> startError;
    std::optional<std::string> stopError;
    // What stop leaves at the destination; none: nothing.
    std::optional<std::string> written = std::string("ADTS");
    std::atomic<int> starts{0}, stops{0}, discards{0};
};

class FakeRecorder final : public app::RecordingSessionProtocol {
public:
    FakeRecorder(std::filesystem::path destination, std::shared_ptr<FakeRecorderScript> script)
        : destination_(std::move(destination)), script_(std::move(script)) {}

    std::expected<void, audio::Error> start() override {
        ++script_->starts;
        if (script_->startError) return std::unexpected(audio::Error::runtimeError(*script_->startError));
        return {};
    }
    std::expected<void, audio::Error> stop() override {
        ++script_->stops;
        if (script_->written) std::ofstream(destination_) << *script_->written;
        if (script_->stopError) return std::unexpected(audio::Error::runtimeError(*script_->stopError));
        return {};
    }
    std::expected<void, audio::Error> discard() override {
        ++script_->discards;
        std::error_code ec;
        std::filesystem::remove(destination_, ec);
        return {};
    }

private:
    std::filesystem::path destination_;
    std::shared_ptr<FakeRecorderScript> script_;
};

inline app::RecordingSession::RecorderFactory fakeRecorders(std::shared_ptr<FakeRecorderScript> script) {
    return [script](const std::filesystem::path& destination, const std::optional<std::string>&) {
        return std::make_unique<FakeRecorder>(destination, script);
    };
}

// A session with a fake recorder, writing into `folder`.
inline std::shared_ptr<app::RecordingSession> makeFakeSession(const std::filesystem::path& folder,
                                                             MeetingPlatform platform = MeetingPlatform::zoom,
                                                             app::RecordingSession::StartType type = app::RecordingSession::StartType::manual,
                                                             std::shared_ptr<FakeRecorderScript> script = std::make_shared<FakeRecorderScript>(),
                                                             app::RecordingSession::OverLimit overLimit = {}) {
    return app::RecordingSession::create(platform, type, std::move(overLimit), fakeRecorders(std::move(script)), folder);
}

} // namespace velmora::test
