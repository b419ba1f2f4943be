#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "ZevizizIvovivaz/CaptureEngine.h"
#include "audio/AudioTestSupport.h"
#include "support/TempDir.h"

namespace velmora::audio {
namespace {

using namespace std::chrono_literals;
using platform::FrameworkError;
using platform::SampleBuffer;
using platform::StreamOutputType;
using platform::sim::SimulatedAudioSystem;
using platform::sim::SimulatedSignal;
using test::audio::RecordingLogger;

struct CaptureEngineTest : ::testing::Test {
    SimulatedAudioSystem& sim = SimulatedAudioSystem::shared();
    std::shared_ptr<RecordingLogger> log = std::make_shared<RecordingLogger>();
    test::TempDir dir;

    void SetUp() override {
        sim.reset();
        sim.setDisplays({7, 8});
        sim.setApplications({
            {{"us.zoom.xos", 4242, "zoom.us"}, SimulatedSignal::tone(440, 0.3), false},
            {{"com.microsoft.teams2", 4343, "Microsoft Teams"}, SimulatedSignal::tone(1000, 0.2), false},
            {{"com.velmora.app", 100, "Velmora"}, SimulatedSignal::tone(2000, 0.4), true},
        });
    }

    // Records for a moment and returns the file's first channel.
    std::vector<float> record(const std::optional<std::string>& bundleID, std::vector<double>* peaks = nullptr) {
        CaptureEngine engine(log);
        std::mutex peakLock;
        EXPECT_TRUE(engine.start(dir / "app.aiff", bundleID, [&](double p) {
            std::lock_guard guard(peakLock);
            if (peaks) peaks->push_back(p);
        }));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(engine.stop());
        auto file = test::audio::readSound(dir / "app.aiff");
        EXPECT_TRUE(file);
        if (!file) return {};
        EXPECT_EQ(file->sampleRate, 48000);
        EXPECT_EQ(file->channels, 2);
        EXPECT_EQ(file->format, test::audio::aiffPcm(32));
        EXPECT_GT(file->frames, 48000 / 10);
        return file->samples[0];
    }
};

TEST_F(CaptureEngineTest, RecordsTheNamedApplicationOrEveryApplicationButOurOwn) {
    struct Case {
        std::optional<std::string> bundleID;
        bool found;
    } cases[] = {{"us.zoom.xos", true}, {"com.example.notRunning", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleID.value_or("nil"));
        log->clear();
        std::vector<double> peaks;
        const auto samples = record(c.bundleID, &peaks);
        const std::size_t from = 2048; // past any start-up edge
        EXPECT_NEAR(test::audio::toneLevel(samples, 440, 48000, from), 0.3, 0.01);
        EXPECT_NEAR(test::audio::toneLevel(samples, 1000, 48000, from), c.found ? 0.0 : 0.2, 0.01);
        EXPECT_NEAR(test::audio::toneLevel(samples, 2000, 48000, from), 0.0, 0.01);
        EXPECT_EQ(log->has("info", "found application for given bundle ID " + optionalDescription(c.bundleID)), c.found);
        const auto made = sim.streamsMade().back();
        EXPECT_EQ(made.filter.displayID, 7u);
        EXPECT_EQ(made.filter.includedApplication.has_value(), c.found);
        EXPECT_TRUE(made.configuration.capturesAudio);
        EXPECT_TRUE(made.configuration.excludesCurrentProcessAudio);
        ASSERT_FALSE(peaks.empty());
        EXPECT_NEAR(peaks.back(), c.found ? 0.3 : 0.5, 0.05);
        for (const auto* line : {"capture engine initialized", "starting capture engine", "got available content with displays: 2",
                                 "displays: [7, 8]", "started stream capture for capture engine",
                                 "stopping stream capture for capture engine", "stopped stream capture for capture engine"}) {
            EXPECT_TRUE(log->has("info", line)) << line;
        }
    }
}

TEST_F(CaptureEngineTest, NothingIsRecordedWithoutAFileOrADisplay) {
    {
        CaptureEngine engine(log);
        const auto missing = dir / "no-such-folder" / "app.aiff";
        EXPECT_TRUE(engine.start(missing, "us.zoom.xos", {}));
        EXPECT_TRUE(log->hasContaining("error", "failed to create avaudiofile at " + urlDescription(missing) + ": "));
        EXPECT_TRUE(log->has("error", "failed to create stream output"));
        EXPECT_TRUE(sim.streamsMade().empty());
        EXPECT_TRUE(engine.stop());
        EXPECT_TRUE(log->has("info", "stopped stream capture for capture engine"));
    }
    log->clear();
    sim.setDisplays({});
    CaptureEngine engine(log);
    EXPECT_TRUE(engine.start(dir / "app.aiff", std::nullopt, {}));
    EXPECT_TRUE(log->has("info", "got available content with displays: 0"));
    EXPECT_TRUE(log->has("info", "displays: []"));
    EXPECT_TRUE(log->has("error", "failed to get first display in available content"));
    EXPECT_TRUE(sim.streamsMade().empty());
    EXPECT_TRUE(engine.stop());
}

TEST_F(CaptureEngineTest, StartFailuresArePassedOnAndLogged) {
    const FrameworkError denied{"com.apple.ScreenCaptureKit.SCStreamErrorDomain", -3801, "The user declined TCCs"};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string printed;
    } cases[] = {
        {"content late", [&] { sim.setShareableContentBehaviour({0.5, std::nullopt, false}); },
         "runtimeError(\"failed to get shareable content in time\")"},
        {"content error", [&] { sim.setShareableContentBehaviour({0, denied, false}); }, denied.printed()},
        {"no content", [&] { sim.setShareableContentBehaviour({0, std::nullopt, true}); },
         "runtimeError(\"failed to get shareable content and did not throw error\")"},
        {"audio output", [&] { sim.failAddStreamOutput(StreamOutputType::audio, denied); }, denied.printed()},
        {"screen output", [&] { sim.failAddStreamOutput(StreamOutputType::screen, denied); }, denied.printed()},
        {"start", [&] { sim.setStartCaptureError(denied); }, denied.printed()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.reset();
        log->clear();
        c.arrange();
        CaptureEngine engine(log, 100ms);
        auto started = engine.start(dir / "app.aiff", "us.zoom.xos", {});
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().printed(), c.printed);
        EXPECT_TRUE(log->has("error", "failed to start capture engine: " + c.printed));
        EXPECT_EQ(sim.runningStreams(), 0);
    }
}

TEST_F(CaptureEngineTest, StoppingAStoppedStreamIsNotAnErrorButOtherStopErrorsAre) {
    {
        CaptureEngine engine(log);
        ASSERT_TRUE(engine.start(dir / "a.aiff", std::nullopt, {}));
        ASSERT_TRUE(engine.stop());
        // The stream is stopped already: the platform answers "already stopped".
        EXPECT_TRUE(engine.stop());
        EXPECT_TRUE(log->has("debug", "capture engine was already stopped"));
    }
    const FrameworkError broken{"com.apple.ScreenCaptureKit.SCStreamErrorDomain", -3805, "Failed to stop"};
    sim.setStopCaptureError(broken);
    CaptureEngine engine(log);
    ASSERT_TRUE(engine.start(dir / "b.aiff", std::nullopt, {}));
    auto stopped = engine.stop();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().frameworkError()->code, -3805);
    EXPECT_TRUE(log->has("error", "failed to stop stream capture for capture engine: " + broken.printed()));
}

TEST_F(CaptureEngineTest, MalformedBuffersAreLoggedAndCaptureGoesOn) {
    platform::AudioStreamBasicDescription stereo{48000, platform::kAudioFormatLinearPCM, 0x29, 4, 1, 4, 2, 32, 0};
    auto buffer = [&](auto change) {
        SampleBuffer b;
        b.formatDescription = platform::FormatDescription{stereo};
        b.frameCount = 16;
        b.channels.assign(2, std::vector<float>(16, 0.9f));
        change(b);
        return b;
    };
    sim.injectSampleBuffer(buffer([](SampleBuffer& b) { b.isValid = false; }), StreamOutputType::audio);
    sim.injectSampleBuffer(buffer([](SampleBuffer& b) { b.formatDescription.reset(); }), StreamOutputType::audio);
    sim.injectSampleBuffer(buffer([](SampleBuffer& b) { b.formatDescription->streamDescription.reset(); }), StreamOutputType::audio);
    sim.injectSampleBuffer(buffer([](SampleBuffer& b) { b.formatDescription->streamDescription->mChannelsPerFrame = 0; }),
                           StreamOutputType::audio);
    sim.injectSampleBuffer(buffer([](SampleBuffer& b) { b.bufferListError = FrameworkError{"NSOSStatusErrorDomain", -12731, "no data"}; }),
                           StreamOutputType::audio);
    sim.injectSampleBuffer(buffer([](SampleBuffer& b) { b.channels.pop_back(); }), StreamOutputType::audio);
    sim.injectSampleBuffer(buffer([](SampleBuffer& b) { b.formatDescription->streamDescription->mSampleRate = 44100; }),
                           StreamOutputType::audio);

    std::vector<double> peaks;
    const auto samples = record("us.zoom.xos", &peaks);
    EXPECT_NEAR(test::audio::toneLevel(samples, 440, 48000, 2048), 0.3, 0.01);
    const auto url = urlDescription(dir / "app.aiff");
    for (const auto* line : {"failed to get format description for sample buffer",
                             "failed to get audio stream basic description for format description",
                             "failed to create av audio format for sample rate 48000.0 and channels per frame 0",
                             "failed to write to sample buffer: Error Domain=NSOSStatusErrorDomain Code=-12731 \"no data\"",
                             "failed to get avaudiopcmbuffer for format <AVAudioFormat: 2 ch, 48000.0 Hz, Float32, deinterleaved>"}) {
        EXPECT_TRUE(log->has("error", line)) << line;
    }
    // A buffer at another rate than the file's cannot be written, but still reports its level.
    EXPECT_TRUE(log->has("error", "failed to write to avaudiofile " + url));
    EXPECT_NE(std::find(peaks.begin(), peaks.end(), double(0.9f)), peaks.end());
}

} // namespace
} // namespace velmora::audio
