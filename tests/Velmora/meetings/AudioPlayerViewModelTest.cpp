#include <gtest/gtest.h>

#include <cmath>

#include "MeetingTestSupport.h"
#include "VelmoraKit/core/Telemetry.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"

namespace velmora::app {
namespace {

using namespace test_support;
using velmora::test::drainMainQueue;
using velmora::test::FakeBackend;
using State = AudioPlayerViewModel::LoadingState;
using Speed = AudioPlayerViewModel::PlaybackSpeed;
using Duration = platform::AudioPlayer::Duration;

struct AudioPlayerViewModelTest : ::testing::Test {
    MeetingEnvironment env;
    velmora::test::RecordedEvents events;

    void SetUp() override { env.meetings.putBlob("a1", QByteArray(2048, 'a')); }

    std::shared_ptr<AudioPlayerViewModel> loaded(const std::string& blob = "a1") {
        auto model = AudioPlayerViewModel::make();
        model->fetchAudio(blob);
        EXPECT_TRUE(drainMainQueue([&] { return model->loadingState.value().finishedLoading(); }));
        return model;
    }
    std::size_t firstPlays(const char* source) {
        std::size_t n = 0;
        for (const auto& e : events.of(telemetry::Command::meeting_detail_audio_first_played)) n += e.second.at("source") == source;
        return n;
    }
};

TEST_F(AudioPlayerViewModelTest, TheRecordingIsAFileOfItsOwnUntilTheModelGoes) {
    env.playback->setLength(125);
    auto model = AudioPlayerViewModel::make();
    EXPECT_TRUE(model->loadingState.value().is<State::Idle>());
    model->fetchAudio("a1");
    EXPECT_TRUE(model->loadingState.value().is<State::Loading>());
    ASSERT_TRUE(drainMainQueue([&] { return model->loadingState.value().is<State::Success>(); }));
    ASSERT_TRUE(model->url.value());
    const auto file = model->url.value()->toLocalFile().toStdString();
    // Never the server's name: the blob's id, a unique part and the recording's extension.
    EXPECT_TRUE(std::filesystem::path(file).filename().string().starts_with("a1-"));
    EXPECT_TRUE(file.ends_with(".aac"));
    EXPECT_EQ(std::filesystem::file_size(file), 2048u);
    EXPECT_EQ(env.playback->livePlayers(), 1u);
    ASSERT_TRUE(drainMainQueue([&] { return model->duration.value() == 125; }));

    // A second fetch does nothing.
    model->fetchAudio("a1");
    drainMainQueue();
    EXPECT_EQ(env.cloud.backend.requests("/v1/blob/a1").size(), 1u);

    model.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(env.playback->livePlayers(), 0u);
    EXPECT_TRUE(env.tempFiles("a1").empty());
}

TEST_F(AudioPlayerViewModelTest, FailuresEndInTheErrorStateAndLeaveNoFile) {
    struct Case {
        const char* name;
        const char* blob;
        std::function<void()> arrange;
        const char* key;
        std::string message;
        bool urlSet;
    };
    const std::vector<Case> cases{
        {"download fails", "gone", [] {}, "failFetchAudioFile", "failed to fetch audio file gone CloudError: HTTP 404", false},
        {"player cannot open the file", "a1", [&] { env.playback->failNextOpen("not audio"); }, "failCreateAudioPlayer",
         "failed to create audio player not audio", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto model = loaded(c.blob);
        EXPECT_TRUE(model->loadingState.value().is<State::Error>());
        EXPECT_EQ(model->url.value().has_value(), c.urlSet);
        EXPECT_FALSE(model->audioPlayer());
        EXPECT_TRUE(velmora::test::wasLogged(c.key, c.message));
        EXPECT_TRUE(env.tempFiles(c.blob).empty());
        // Nothing is retried by the same model.
        model->fetchAudio(c.blob);
        EXPECT_TRUE(model->loadingState.value().is<State::Error>());
        model->togglePlayback();
        EXPECT_FALSE(model->isPlaying());
    }
}

TEST_F(AudioPlayerViewModelTest, DurationReportsLaterAndIsZeroUnlessAFiniteLength) {
    struct Case {
        const char* name;
        Duration report;
        double expected;
    };
    const std::vector<Case> cases{
        {"loaded", {Duration::Status::loaded, 61.5, std::nullopt}, 61.5},
        {"not a number", {Duration::Status::loaded, NAN, std::nullopt}, 0},
        {"infinite", {Duration::Status::loaded, INFINITY, std::nullopt}, 0},
        {"failed", {Duration::Status::failed, 0, std::nullopt}, 0},
    };
    env.playback->holdDurationReports(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.playback->setDurationReport(c.report);
        auto model = loaded();
        ASSERT_TRUE(model->loadingState.value().is<State::Success>());
        EXPECT_EQ(model->duration.value(), 0);
        env.playback->releaseDurationReports();
        drainMainQueue();
        EXPECT_EQ(model->duration.value(), c.expected);
    }
    EXPECT_TRUE(velmora::test::loggedContaining(": no_description"));
}

TEST_F(AudioPlayerViewModelTest, ThePlaybackClockFollowsThePlayerFourTimesASecond) {
    auto model = loaded();
    EXPECT_FALSE(model->isClockRunning());
    model->play();
    EXPECT_TRUE(model->isPlaying());
    EXPECT_TRUE(model->isClockRunning());
    env.advance(0.25);
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 0.25);
    env.advance(1);
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 1.25);

    model->pause();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_FALSE(model->isClockRunning());
    env.advance(5);
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 1.25);
    model->play(); // resumes where it stopped, the position published at once
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 1.25);
    env.advance(0.75);
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 2.0);

    // The model's end stops its clock.
    model.reset();
    env.advance(1);
}

TEST_F(AudioPlayerViewModelTest, APlayThatCannotStartSaysWhyRunsNoClockAndAPlayThatStartsClearsIt) {
    auto model = loaded();
    env.playback->failPlay(std::string(platform::AudioPlayer::noOutputDevice));
    model->togglePlayback();
    EXPECT_EQ(model->playbackProblem.value(), std::string(platform::AudioPlayer::noOutputDevice));
    EXPECT_FALSE(model->isPlaying());
    EXPECT_FALSE(model->isClockRunning());
    EXPECT_TRUE(velmora::test::loggedContaining("failed to play audio: no sound output device"));

    env.playback->failPlay(std::nullopt);
    model->togglePlayback();
    EXPECT_FALSE(model->playbackProblem.value());
    EXPECT_TRUE(model->isPlaying());
    EXPECT_TRUE(model->isClockRunning());
    env.advance(0.5);
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 0.5);
}

TEST_F(AudioPlayerViewModelTest, DraggingStopsTheTicksAndItsEndRestartsThem) {
    auto model = loaded();
    model->play();
    env.advance(1);
    model->displayTime.send(40);
    model->seek(40, true);
    EXPECT_FALSE(model->isClockRunning());
    EXPECT_TRUE(model->isPlaying());
    model->displayTime.send(50);
    env.advance(2);
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 50); // the ticks no longer overwrite the drag
    model->seek(50, false);
    EXPECT_TRUE(model->isClockRunning());
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 50);
    env.advance(1);
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 51);

    // A drag on a paused recording leaves it paused at the dragged place.
    model->pause();
    model->seek(10, true);
    model->seek(12, false);
    EXPECT_FALSE(model->isPlaying());
    EXPECT_FALSE(model->isClockRunning());
    EXPECT_DOUBLE_EQ(model->audioPlayer()->currentTime(), 12);
}

TEST_F(AudioPlayerViewModelTest, AtTheEndThePlayerStopsAndTheClockKeepsFollowingIt) {
    env.playback->setLength(5);
    auto model = loaded();
    model->togglePlayback();
    env.advance(10);
    EXPECT_FALSE(model->isPlaying());
    EXPECT_TRUE(model->isClockRunning());
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 5);
    model->seek(2, false);
    env.advance(0.25);
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 2);
}

TEST_F(AudioPlayerViewModelTest, SpeedsCycleAndAreReportedOnceABurstHasSettled) {
    const std::vector<std::pair<Speed::Case, std::string>> order{{Speed::one_point_two, "1.2x"}, {Speed::one_point_five, "1.5x"},
                                                                 {Speed::two, "2x"},           {Speed::three, "3x"},
                                                                 {Speed::zero_point_eight, "0.8x"}, {Speed::one, "1x"}};
    auto model = loaded();
    EXPECT_EQ(model->playbackSpeed.value().label(), "1x");
    for (const auto& [speed, label] : order) {
        model->cyclePlaybackSpeed();
        EXPECT_EQ(model->playbackSpeed.value(), Speed(speed));
        EXPECT_EQ(model->playbackSpeed.value().label(), label);
        EXPECT_EQ(env.playback->lastRate(), Speed(speed).rawValue());
        env.advance(0.5);
    }
    EXPECT_TRUE(events.of(telemetry::Command::meeting_detail_audio_speed_changed).empty());
    env.advance(1.5);
    auto changed = events.of(telemetry::Command::meeting_detail_audio_speed_changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].second.at("value"), "1");

    // The rate moves the position at that rate.
    model->cyclePlaybackSpeed(); // 1.2
    model->cyclePlaybackSpeed(); // 1.5
    model->play();
    env.advance(2);
    EXPECT_DOUBLE_EQ(model->displayTime.value(), 3);
    env.advance(2);
    changed = events.of(telemetry::Command::meeting_detail_audio_speed_changed);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1].second.at("value"), "1.5");
}

TEST_F(AudioPlayerViewModelTest, FirstUseIsReportedOncePerWay) {
    env.playback->setLength(7200);
    auto idle = AudioPlayerViewModel::make();
    idle->togglePlayback(); // nothing without a recording
    idle->playIfNotPlaying();
    EXPECT_FALSE(idle->isClockRunning()); // the clock stopped at its first tick
    idle->seek(std::optional<double>(3));
    EXPECT_EQ(firstPlays("play_button") + firstPlays("text"), 0u);

    auto model = loaded();
    model->togglePlayback();
    model->togglePlayback();
    model->togglePlayback();
    EXPECT_EQ(firstPlays("play_button"), 1u);
    model->seek(std::optional<double>(3725.7));
    EXPECT_DOUBLE_EQ(model->audioPlayer()->currentTime(), 3725);
    model->seek(std::optional<double>(12.2));
    EXPECT_EQ(firstPlays("text"), 1u);
    // A message whose start does not parse changes nothing.
    model->seek(std::nullopt);
    EXPECT_DOUBLE_EQ(model->audioPlayer()->currentTime(), 12);
}

TEST_F(AudioPlayerViewModelTest, ManyModelsOfOneRecordingLeaveNoFileBehind) {
    std::vector<std::shared_ptr<AudioPlayerViewModel>> models;
    for (int i = 0; i < 20; ++i) {
        models.push_back(AudioPlayerViewModel::make());
        models.back()->fetchAudio("a1");
        // Half are released before their download has ended.
        if (i % 2) models.back().reset();
    }
    ASSERT_TRUE(drainMainQueue([&] {
        for (const auto& m : models)
            if (m && !m->loadingState.value().finishedLoading()) return false;
        return env.playback->openedFiles().size() == 20;
    }));
    std::set<QUrl> files;
    for (const auto& m : models)
        if (m) files.insert(*m->url.value());
    EXPECT_EQ(files.size(), 10u);
    models.clear();
    drainMainQueue();
    EXPECT_TRUE(env.tempFiles("a1").empty());
    EXPECT_EQ(env.playback->livePlayers(), 0u);
}

} // namespace
} // namespace velmora::app
