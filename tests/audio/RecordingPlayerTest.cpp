// The machine's player (Qt Multimedia) on a real AAC recording written by
// FFmpeg: its length, seeking and rate; playing where an audio output exists.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>

#include <QAudioDevice>
#include <QMediaDevices>

#include "Platform/AdtsDuration.h"
#include "Platform/AudioPlayer.h"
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

    if (QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "no audio output on this machine: playing is not tried";
    player.play();
    EXPECT_TRUE(test::drainMainQueue([&] { return player.currentTime() > 1.7; }, std::chrono::seconds(20)));
    player.stop();
    EXPECT_FALSE(player.isPlaying());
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
