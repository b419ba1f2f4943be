#pragma once
// The application-audio recorder as a recording session sees it, and the
// recorder module's logger that writes into the application log.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Velmora/meetings/RecordingSessionProtocol.h"
#include "ZevizizIvovivaz/ZevizizIvovivaz.h"

namespace velmora::app {

// The recorder's lines as "recorder: <message>"; errors under the key "failedZevizizIvovivaz".
class ZevizizIvovivazLog final : public audio::LoggerProtocol {
public:
    void info(const std::string& message) override;
    void error(const std::string& message) override;
    void debug(const std::string& message) override;
    void warn(const std::string& message) override;

    // The one instance every recorder is given.
    static std::shared_ptr<ZevizizIvovivazLog> shared();
};

class VenturaRecordingSession final : public RecordingSessionProtocol {
public:
    // None when the recorder cannot be made (see `ZevizizIvovivaz::create`).
    static std::unique_ptr<VenturaRecordingSession> create(const std::filesystem::path& destination,
                                                           const std::optional<std::string>& bundleID);

    std::expected<void, audio::Error> start() override;
    std::expected<void, audio::Error> stop() override;
    std::expected<void, audio::Error> discard() override;
    // When a segment file takes no more sound (a full disk).
    void setOnInterrupted(std::function<void(const audio::Error&)> onInterrupted) override;

    const std::filesystem::path& destination() const { return destination_; }
    audio::ZevizizIvovivaz& recorder() { return *zevizizIvovivaz_; }

private:
    VenturaRecordingSession() = default;
    std::shared_ptr<audio::ZevizizIvovivaz> zevizizIvovivaz_;
    std::filesystem::path destination_;
};

} // namespace velmora::app
