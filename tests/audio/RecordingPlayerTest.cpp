// The machine's player (Qt Multimedia) on a real AAC recording written by
// FFmpeg: its length, seeking and rate; playing on the machine's output or,
// without one, on the desktop's output device; nothing to play on.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>

#include <QAudioDevice>
#include <QMediaDevices>

#include "Platform/AdtsDuration.h"
#include "Platform/AudioPlayer.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedClock.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "audio/AudioTestSupport.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

namespace velmora::audio {
namespace {

using test::audio::writeTone;

TEST(RecordingPlayer, ARealRecordingReportsItsLengthSeeksAndChangesRate) {
    platform::AudioPlayer::install(nullptr); // the machine's player
    test::TempDir dir;
    const auto file = dir.path() / "meeting.aac";
    writeTone(file, 4);
    auto opened = platform::AudioPlayer::open(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    ASSERT_TRUE(opened) << opened.error();
    auto& player = **opened;
    player.prepareToPlay();
    std::atomic<bool> reported{false};
    platform::AudioPlayer::Duration duration{platform::AudioPlayer::Duration::Status::cancelled};
    player.loadDuration([&](platform::AudioPlayer::Duration d) {
        duration = d;
        reported = true;
    });
    ASSERT_TRUE(test::drainMainQueue([&] { return reported.load(); }, std::chrono::seconds(30)));
    ASSERT_EQ(duration.status, platform::AudioPlayer::Duration::Status::loaded) << duration.error.value_or("");
    EXPECT_NEAR(duration.seconds, 4, 0.2);

    player.setCurrentTime(1.5);
    EXPECT_NEAR(player.currentTime(), 1.5, 0.05);
    player.setRate(2); // not yet enabled
    EXPECT_FLOAT_EQ(player.rate(), 1);
    player.setEnableRate(true);
    player.setRate(1.5);
    EXPECT_FLOAT_EQ(player.rate(), 1.5);
}

// A desktop with the given output device as its default, or none at all.
void desktopOutput(std::optional<std::string> uid) {
    auto& audio = platform::sim::SimulatedAudioSystem::shared();
    audio.reset();
    if (!uid) return;
    audio.plug({.uid = *uid, .name = "MacBook Pro Speakers", .inputChannels = 0, .outputChannels = 2});
    audio.setDefaultOutput(*uid);
}

struct Opened {
    test::TempDir dir;
    std::unique_ptr<platform::AudioPlayer> player;
};

// A four-second recording, its length known.
void openTone(Opened& o) {
    const auto file = o.dir.path() / "meeting.aac";
    writeTone(file, 4);
    auto opened = platform::AudioPlayer::open(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) return;
    o.player = std::move(*opened);
    auto reported = std::make_shared<std::atomic<bool>>(false);
    o.player->loadDuration([reported](platform::AudioPlayer::Duration) { *reported = true; });
    EXPECT_TRUE(test::drainMainQueue([&] { return reported->load(); }, std::chrono::seconds(30)));
}

TEST(RecordingPlayer, PlaysOnTheMachinesOutputOrElseOnTheDesktopsOutputDevice) {
    platform::AudioPlayer::install(nullptr);
    desktopOutput("BuiltInSpeakerDevice");
    EXPECT_EQ(platform::AudioPlayer::desktopOutputDevice(), "MacBook Pro Speakers");
    Opened opened;
    openTone(opened);
    ASSERT_TRUE(opened.player);
    auto& player = *opened.player;
    player.setEnableRate(true);
    player.setRate(1.5);
    player.setCurrentTime(1.5);
    const auto played = player.play();
    ASSERT_TRUE(played) << played.error();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(test::drainMainQueue([&] { return player.currentTime() > 1.7; }, std::chrono::seconds(20)));
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    const double stoppedAt = player.currentTime();
    auto clock = platform::sim::SimulatedClock::current();
    clock->freeze();
    clock->advance(1);
    EXPECT_NEAR(player.currentTime(), stoppedAt, 0.05) << "a stopped player keeps its place";
    clock->resume();
    desktopOutput(std::nullopt);
}

TEST(RecordingPlayer, WithNoOutputDeviceAnywherePlayingSaysSoAndKeepsItsPlace) {
    if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has a sound output of its own";
    platform::AudioPlayer::install(nullptr);
    desktopOutput(std::nullopt);
    EXPECT_FALSE(platform::AudioPlayer::desktopOutputDevice());
    Opened opened;
    openTone(opened);
    ASSERT_TRUE(opened.player);
    auto& player = *opened.player;
    player.setCurrentTime(2);
    const auto played = player.play();
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), platform::AudioPlayer::noOutputDevice);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), 2, 0.05);

    auto clock = platform::sim::SimulatedClock::current();
    clock->freeze();
    clock->advance(1);
    EXPECT_NEAR(player.currentTime(), 2, 0.05);

    // Speakers plugged in on the desktop: the same player plays with the
    // clock, to the end of the file, where it stops and starts again from the top.
    desktopOutput("BuiltInSpeakerDevice");
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());
    clock->advance(1);
    EXPECT_NEAR(player.currentTime(), 3, 0.05);
    clock->advance(5);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), 4, 0.2);
    ASSERT_TRUE(player.play());
    EXPECT_NEAR(player.currentTime(), 0, 0.05);
    clock->advance(0.5);

    // Unplugged, it stops where it stands and says so.
    desktopOutput(std::nullopt);
    EXPECT_FALSE(player.play());
    EXPECT_FALSE(player.isPlaying());
    clock->advance(1);
    EXPECT_NEAR(player.currentTime(), 0.5, 0.05);
    clock->resume();
}

platform::AudioPlayer::Duration loadedDuration(const std::filesystem::path& file) {
    auto opened = platform::AudioPlayer::open(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) return {platform::AudioPlayer::Duration::Status::cancelled};
    std::atomic<bool> reported{false};
    platform::AudioPlayer::Duration duration{platform::AudioPlayer::Duration::Status::cancelled};
    (*opened)->loadDuration([&](platform::AudioPlayer::Duration d) {
        duration = d;
        reported = true;
    });
    EXPECT_TRUE(test::drainMainQueue([&] { return reported.load(); }, std::chrono::seconds(30)));
    return duration;
}

TEST(RecordingPlayer, ARecordingThatStartsQuietReportsTheLengthOfItsFrames) {
    // The bit rate of a quiet start is no guide to the rest of the file: an
    // estimate from it is far too long.
    platform::AudioPlayer::install(nullptr);
    test::TempDir dir;
    const auto file = dir.path() / "meeting.aac";
    writeTone(file, 12, 6);
    const auto counted = platform::adtsDuration(file);
    ASSERT_TRUE(counted);
    EXPECT_NEAR(*counted, 12, 0.1); // the encoder's priming and last frame add a few frames
    const auto duration = loadedDuration(file);
    ASSERT_EQ(duration.status, platform::AudioPlayer::Duration::Status::loaded) << duration.error.value_or("");
    EXPECT_DOUBLE_EQ(duration.seconds, *counted);
}

TEST(RecordingPlayer, AFileOfAnotherFormatReportsThePlayersLength) {
    platform::AudioPlayer::install(nullptr);
    test::TempDir dir;
    const auto file = dir.path() / "meeting.wav";
    writeTone(file, 3, 1, wavSettings);
    EXPECT_FALSE(platform::adtsDuration(file));
    const auto duration = loadedDuration(file);
    ASSERT_EQ(duration.status, platform::AudioPlayer::Duration::Status::loaded) << duration.error.value_or("");
    EXPECT_NEAR(duration.seconds, 3, 0.05);
}

TEST(RecordingPlayer, AFileThatIsNoAudioFailsToOpenOrToReportALength) {
    platform::AudioPlayer::install(nullptr);
    test::TempDir dir;
    EXPECT_FALSE(platform::AudioPlayer::open(QUrl::fromLocalFile(QString::fromStdString((dir.path() / "missing.aac").string()))));
    const auto empty = dir.path() / "empty.aac";
    std::ofstream(empty).flush();
    EXPECT_FALSE(platform::AudioPlayer::open(QUrl::fromLocalFile(QString::fromStdString(empty.string()))));
}

} // namespace
} // namespace velmora::audio
