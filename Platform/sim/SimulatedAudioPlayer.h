#pragma once
// The simulated desktop's audio players: nothing is heard, and the position
// moves with the platform clock at the player's rate, stopping at the end of
// the file. Tests say how long files are, what the length report says (NaN
// included) and when it arrives, and make the next open fail.
//
//   auto playback = SimulatedAudioPlayback::install();
//   playback->setLength(120);
//   playback->holdDurationReports(true);     // ... later: playback->releaseDurationReports();
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AudioPlayer.h"

namespace velmora::platform::sim {

class SimulatedAudioPlayback final : public AudioPlayer::Factory, public std::enable_shared_from_this<SimulatedAudioPlayback> {
public:
    // Installs a new one as the factory in use and returns it.
    static std::shared_ptr<SimulatedAudioPlayback> install();

    std::expected<std::unique_ptr<AudioPlayer>, std::string> open(const QUrl& file) override;

    // The next open fails with this reason.
    void failNextOpen(std::string reason);
    // While set, every play() fails with this reason (no output device, say).
    void failPlay(std::optional<std::string> reason);
    // Where playback ends, in seconds (default 3600).
    void setLength(double seconds);
    double length() const;
    // What a length report says; by default loaded with the length.
    void setDurationReport(std::optional<AudioPlayer::Duration> report);
    // Held reports wait for release; otherwise they come on another thread soon after asked.
    void holdDurationReports(bool hold);
    void releaseDurationReports();

    // Players opened and not yet destroyed, and the files they play.
    std::size_t livePlayers() const;
    std::vector<QUrl> openedFiles() const;
    // Of the newest live player, for assertions.
    std::optional<float> lastRate() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;

public:
    SimulatedAudioPlayback();
};

} // namespace velmora::platform::sim
