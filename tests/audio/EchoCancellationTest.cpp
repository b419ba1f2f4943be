#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sndfile.h>

#include <thread>

#include "ZevizizIvovivaz/aec/EchoCancellation.h"
#include "ZevizizIvovivaz/aec/EchoCanceller.h"
#include "ZevizizIvovivaz/aec/EchoFilter.h"
#include "ZevizizIvovivaz/aec/WavFile.h"
#include "audio/AudioTestSupport.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

namespace velmora::audio::aec {
namespace {

namespace ta = test::audio;
constexpr int kRate = 48000;

struct EchoCancellationTest : ::testing::Test {
    test::TempDir dir;

    std::filesystem::path wav(const std::string& name, const std::vector<float>& samples, int rate = kRate) {
        auto path = dir / name;
        EXPECT_TRUE(ta::writeWav16(path, samples, rate));
        return path;
    }

    // Runs the canceller and returns its result with what it wrote to standard error.
    std::pair<int, std::string> run(const std::filesystem::path& rec, const std::filesystem::path& ref,
                                    const std::filesystem::path& out) {
        ::testing::internal::CaptureStderr();
        const int result = applyAEC3(rec, ref, out);
        return {result, ::testing::internal::GetCapturedStderr()};
    }

    // The far end delayed 40 ms and attenuated by 6 dB, as the microphone hears it.
    static std::vector<float> echoOf(const std::vector<float>& far) { return ta::scaled(ta::delayed(far, kRate * 40 / 1000), 0.5); }

    // ERLE over the far-end-only stretch after `settle` seconds, and how much
    // of the near end survives the double-talk stretch that follows.
    struct Measured {
        double erle;
        double nearKeptDb;
    };
    Measured measure(const std::vector<float>& far, const std::vector<float>& nearTalk, double singleTalkSeconds, double settle) {
        const std::size_t split = std::size_t(singleTalkSeconds * kRate);
        std::vector<float> nearEnd(far.size(), 0.0f);
        for (std::size_t i = split; i < far.size() && i - split < nearTalk.size(); ++i) nearEnd[i] = nearTalk[i - split];
        const auto echo = echoOf(far);
        const auto mic = ta::add(nearEnd, echo);
        const auto [result, err] = run(wav("mic.wav", mic), wav("far.wav", far), dir / "out.wav");
        EXPECT_EQ(result, 0) << err;
        auto out = ta::readSound(dir / "out.wav");
        EXPECT_TRUE(out);
        if (!out) return {0, -100};
        const auto& cleaned = out->samples[0];
        std::vector<float> echoOnly(echo.begin(), echo.begin() + std::ptrdiff_t(split));
        std::vector<float> residual(cleaned.begin(), cleaned.begin() + std::ptrdiff_t(split));
        const double erle = ta::erleDb(echoOnly, residual, std::size_t(settle * kRate));
        const double kept = 20 * std::log10(ta::rms(cleaned, split, cleaned.size()) / ta::rms(nearEnd, split, cleaned.size()));
        return {erle, kept};
    }
};

TEST_F(EchoCancellationTest, RemovesADelayedAttenuatedEchoOfNoiseAndTones) {
    // Far end: noise with two tones; near end: another voice-band tone mix.
    const double seconds = 12;
    const auto far = ta::add(ta::noise(0.15, std::size_t(seconds * kRate), 3),
                             ta::add(ta::tone(300, 0.1, kRate, seconds), ta::tone(1250, 0.05, kRate, seconds)));
    const auto nearTalk = ta::add(ta::tone(520, 0.2, kRate, 4), ta::noise(0.02, 4 * kRate, 11));
    const auto m = measure(far, nearTalk, 8, 3);
    RecordProperty("erle_db", std::to_string(m.erle));
    EXPECT_GE(m.erle, 20.0);
    // Double talk keeps the near end audible (the suppressor may dip it, not remove it).
    EXPECT_GT(m.nearKeptDb, -20.0);
}

TEST_F(EchoCancellationTest, RemovesTheEchoOfSpeech) {
    auto far = ta::speech("The quarterly numbers are in, and the team would like to review the plan for next year "
                          "before we talk about hiring and the budget for the new office.");
    auto nearTalk = ta::speech("I have a question about the second slide.");
    if (!far || !nearTalk) GTEST_SKIP() << "espeak-ng is not installed";
    // Repeat the far end to give the canceller time to converge.
    auto longFar = *far;
    while (longFar.size() < std::size_t(14 * kRate)) longFar.insert(longFar.end(), far->begin(), far->end());
    longFar.resize(std::size_t(14 * kRate));
    const auto m = measure(longFar, *nearTalk, 10, 4);
    RecordProperty("erle_db", std::to_string(m.erle));
    EXPECT_GE(m.erle, 20.0);
    EXPECT_GT(m.nearKeptDb, -20.0);
}

// Two files of one call start apart by however long each capture took to
// start: the echo is found wherever it lies up to 3 s after the reference.
TEST_F(EchoCancellationTest, FindsTheEchoWhereverTheTwoFilesStarted) {
    const double seconds = 8;
    const auto far = ta::add(ta::noise(0.15, std::size_t(seconds * kRate), 3), ta::tone(300, 0.1, kRate, seconds));
    for (int delayMs : {-30, 0, 150, 400, 900, 2500}) {
        SCOPED_TRACE(delayMs);
        std::vector<float> echo(far.size(), 0.0f);
        for (std::size_t i = 0; i < far.size(); ++i) {
            const auto j = std::ptrdiff_t(i) - std::ptrdiff_t(delayMs) * kRate / 1000;
            if (j >= 0 && j < std::ptrdiff_t(far.size())) echo[i] = 0.5f * far[std::size_t(j)];
        }
        const auto [result, err] = run(wav("mic.wav", echo), wav("far.wav", far), dir / "out.wav");
        ASSERT_EQ(result, 0) << err;
        const auto out = ta::readSound(dir / "out.wav");
        ASSERT_TRUE(out);
        EXPECT_GE(ta::erleDb(echo, out->samples[0], 4 * kRate), 20.0);
    }
}

// At 48 kHz the canceller works on the speech band at 16 kHz: what the
// microphone holds below it comes out unchanged and in time (the mix lays it
// beside the application's track), what lies above is gone.
TEST_F(EchoCancellationTest, KeepsTheNearEndInTimeAndInTheSpeechBand) {
    const double seconds = 3;
    const std::size_t n = std::size_t(seconds * kRate);
    const auto speechBand = ta::add(ta::tone(440, 0.2, kRate, seconds), ta::tone(3100, 0.1, kRate, seconds));
    const auto mic = ta::add(ta::add(speechBand, ta::noise(0.05, n, 9)), ta::tone(12000, 0.1, kRate, seconds));
    const auto [result, err] = run(wav("mic.wav", mic), wav("far.wav", std::vector<float>(n, 0.0f)), dir / "out.wav");
    ASSERT_EQ(result, 0) << err;
    const auto out = ta::readSound(dir / "out.wav");
    ASSERT_TRUE(out);
    ASSERT_EQ(out->frames, std::int64_t(n));
    const auto& cleaned = out->samples[0];
    // In time: the output lines up with the input, give or take the high-pass
    // filter's phase (a fraction of a millisecond).
    int bestLag = 99;
    double best = 0;
    for (int lag = -20; lag <= 20; ++lag) {
        double sum = 0;
        for (std::size_t i = kRate; i < n - std::size_t(kRate / 2); ++i) sum += double(cleaned[i]) * mic[std::size_t(std::ptrdiff_t(i) - lag)];
        if (sum > best) best = sum, bestLag = lag;
    }
    EXPECT_LE(std::abs(bestLag), 12);
    for (double f : {440.0, 3100.0}) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(20 * std::log10(ta::toneLevel(cleaned, f, kRate, kRate) / ta::toneLevel(mic, f, kRate, kRate)), 0.0, 0.5);
    }
    EXPECT_LT(ta::toneLevel(cleaned, 12000, kRate, kRate), 0.001);
    // The recording's last samples come out too, not silence.
    EXPECT_NEAR(ta::rms(cleaned, n - 480), ta::rms(speechBand, n - 480), 0.03);
}

// Other rates are cancelled as they are.
TEST_F(EchoCancellationTest, CancelsAt16kHzWithoutConversion) {
    constexpr int rate = 16000;
    const double seconds = 10;
    const auto far = ta::add(ta::noise(0.15, std::size_t(seconds * rate), 3), ta::tone(300, 0.1, rate, seconds));
    const auto echo = ta::scaled(ta::delayed(far, rate * 40 / 1000), 0.5);
    const auto [result, err] = run(wav("mic.wav", echo, rate), wav("far.wav", far, rate), dir / "out.wav");
    ASSERT_EQ(result, 0) << err;
    const auto out = ta::readSound(dir / "out.wav");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->sampleRate, rate);
    EXPECT_EQ(out->frames, std::int64_t(echo.size()));
    EXPECT_GE(ta::erleDb(echo, out->samples[0], 4 * rate), 20.0);
}

TEST_F(EchoCancellationTest, FramesTheRecordingIn10msAndDropsTheTail) {
    struct Case {
        const char* name;
        std::size_t recordingSamples;
        std::size_t referenceSamples;
        std::uint32_t expectedBytes;
    } cases[] = {
        {"10.005 s", 480240, 480240, 960000},
        {"reference longer", 48000, 96000, 96000},
        // A short reference is read as silence once it ends.
        {"reference shorter", 48000, 1000, 96000},
        {"no samples", 0, 4800, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rec = wav("rec.wav", ta::tone(440, 0.3, kRate, double(c.recordingSamples) / kRate));
        const auto ref = wav("ref.wav", ta::noise(0.2, c.referenceSamples));
        const auto [result, err] = run(rec, ref, dir / "out.wav");
        ASSERT_EQ(result, 0) << err;
        EXPECT_EQ(err, "");
        auto out = wavReaderOpen(dir / "out.wav");
        ASSERT_TRUE(out);
        WavHeader h;
        ASSERT_TRUE(wavReaderGetHeader(*out, &h));
        EXPECT_EQ(h.format, 1);
        EXPECT_EQ(h.channels, 1);
        EXPECT_EQ(h.sampleRate, kRate);
        EXPECT_EQ(h.bitsPerSample, 16);
        EXPECT_EQ(h.dataLength, c.expectedBytes);
        EXPECT_EQ(std::filesystem::file_size(dir / "out.wav"), 44u + c.expectedBytes);
    }
}

TEST_F(EchoCancellationTest, RejectsInputsItCannotProcessBeforeWritingAnything) {
    const auto good = wav("good.wav", ta::tone(440, 0.3, kRate, 0.1));
    const auto at44k = wav("44k.wav", ta::tone(440, 0.3, 44100, 0.1), 44100);
    const auto at4k = wav("4k.wav", ta::tone(440, 0.3, 4000, 0.1), 4000);
    const auto text = dir.write("text.wav", "this is not a sound file at all");
    const auto stereo = dir / "stereo.wav";
    ASSERT_TRUE(ta::writeSound(stereo, {ta::tone(440, 0.3, kRate, 0.1), ta::tone(440, 0.3, kRate, 0.1)}, kRate, ta::wavPcm16()));
    const auto wide = dir / "24bit.wav";
    ASSERT_TRUE(ta::writeSound(wide, {ta::tone(440, 0.3, kRate, 0.1)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    const auto unsupported = "unsupported wav format: 16-bit PCM mono of 8000 Hz or more expected\n";
    struct Case {
        std::filesystem::path rec, ref, out;
        std::string err;
    } cases[] = {
        {good, at44k, dir / "out.wav", "ref file format != rec file format\n"},
        {good, text, dir / "out.wav", "get ref header error: 0\n"},
        {text, good, dir / "out.wav", "get rec header error: 0\n"},
        {stereo, stereo, dir / "out.wav", unsupported},
        {wide, wide, dir / "out.wav", unsupported},
        {at4k, at4k, dir / "out.wav", unsupported},
        {dir / "missing.wav", good, dir / "out.wav", "cannot open rec file\n"},
        {good, good, dir / "no-such-folder" / "out.wav", "cannot create output file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rec.filename().string() + " / " + c.ref.filename().string());
        const auto [result, err] = run(c.rec, c.ref, c.out);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(err, c.err);
        EXPECT_FALSE(std::filesystem::exists(c.out));
    }
}

// The filter comes from a module loaded with the first canceller: when it
// cannot be loaded, or is not ours, cancelling fails as a canceller that
// cannot be set up does, writes nothing, and the log says why.
TEST_F(EchoCancellationTest, WithoutTheFilterModuleNothingIsWrittenAndTheLogSaysWhy) {
    const auto rec = wav("rec.wav", ta::tone(440, 0.3, kRate, 0.5));
    const auto ref = wav("ref.wav", ta::noise(0.2, kRate / 2));
    const struct {
        std::string module;
        std::string why;
    } cases[] = {
        {(dir / "libZevizizIvovivazAec-missing.so").string(), "could not load the echo canceller module: "},
        {"libm.so.6", "could not find the echo canceller module's entry in libm.so.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        EchoFilterModule::setLocation(c.module);
        const auto [result, err] = run(rec, ref, dir / "out.wav");
        EXPECT_EQ(result, -1);
        EXPECT_EQ(err.rfind(c.why, 0), 0u) << err;
        EXPECT_TRUE(test::loggedContaining("<echoCancellerUnavailable> " + c.why));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
        EXPECT_THROW(EchoCanceller{kRate}, std::runtime_error);
    }
    EchoFilterModule::setLocation(std::nullopt);
    const auto [result, err] = run(rec, ref, dir / "out.wav");
    EXPECT_EQ(result, 0) << err;
    EXPECT_EQ(std::filesystem::file_size(dir / "out.wav"), 44u + 48000u);
}

TEST_F(EchoCancellationTest, CancellersMadeAtOnceShareOneFilterModule) {
    std::vector<std::expected<EchoFilterModule*, std::string>> seen(8, std::unexpected(std::string("not asked")));
    std::vector<std::jthread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = EchoFilterModule::shared(); });
    threads.clear();
    ASSERT_TRUE(seen.front()) << seen.front().error();
    for (const auto& module : seen) {
        ASSERT_TRUE(module);
        EXPECT_EQ(*module, *seen.front());
    }
}

TEST_F(EchoCancellationTest, PathsLongerThanAKilobyteWork) {
    auto folder = dir.path();
    for (int i = 0; i < 5; ++i) folder /= std::string(240, char('a' + i));
    std::filesystem::create_directories(folder);
    ASSERT_GT(folder.string().size(), 1100u);
    const auto rec = folder / "rec.wav";
    const auto ref = folder / "ref.wav";
    // libsndfile itself cannot open such paths: the files are made elsewhere and copied there.
    std::filesystem::copy_file(wav("rec.wav", ta::tone(440, 0.3, kRate, 0.5)), rec);
    std::filesystem::copy_file(wav("ref.wav", ta::noise(0.2, kRate / 2)), ref);
    const auto [result, err] = run(rec, ref, folder / "out.wav");
    EXPECT_EQ(result, 0) << err;
    EXPECT_EQ(std::filesystem::file_size(folder / "out.wav"), 44u + 48000u);
}

TEST_F(EchoCancellationTest, TheReaderWalksChunksAndUnderstandsTheExtensibleFormat) {
    // A WAVE_FORMAT_EXTENSIBLE file (sub-format PCM) with a LIST chunk before its data.
    auto put32 = [](std::string& s, std::uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF)); };
    auto put16 = [](std::string& s, std::uint16_t v) { s.push_back(char(v & 0xFF)); s.push_back(char(v >> 8)); };
    std::string fmt, file;
    put16(fmt, 0xFFFE); put16(fmt, 1); put32(fmt, 16000); put32(fmt, 32000); put16(fmt, 2); put16(fmt, 16);
    put16(fmt, 22); put16(fmt, 16); put32(fmt, 4);
    put32(fmt, 1); fmt += std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
    const std::string list = "INFOISFT\x04\x00\x00\x00test";
    const std::string data(640, '\x01');
    file = "RIFF";
    put32(file, std::uint32_t(4 + 8 + fmt.size() + 8 + list.size() + 8 + data.size()));
    file += "WAVEfmt ";
    put32(file, std::uint32_t(fmt.size()));
    file += fmt + "LIST";
    put32(file, std::uint32_t(list.size()));
    file += list + "data";
    put32(file, std::uint32_t(data.size()));
    file += data;
    const auto path = dir.write("ext.wav", file);

    auto reader = wavReaderOpen(path);
    ASSERT_TRUE(reader);
    WavHeader h;
    ASSERT_TRUE(wavReaderGetHeader(*reader, &h));
    EXPECT_EQ(h.format, 1);
    EXPECT_EQ(h.channels, 1);
    EXPECT_EQ(h.sampleRate, 16000);
    EXPECT_EQ(h.bitsPerSample, 16);
    EXPECT_EQ(h.dataLength, 640u);
    EXPECT_FALSE(reader->streamed);
    unsigned char buffer[1000];
    EXPECT_EQ(wavReaderRead(*reader, buffer, sizeof buffer), 640);
    EXPECT_EQ(buffer[0], 1);

    // A data chunk that declares length 0 is read as a stream.
    std::string streamed = file;
    streamed.replace(streamed.size() - data.size() - 4, 4, std::string(4, '\0'));
    auto s = wavReaderOpen(dir.write("streamed.wav", streamed));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->streamed);
    EXPECT_EQ(wavReaderRead(*s, buffer, sizeof buffer), 640);
}

} // namespace
} // namespace velmora::audio::aec
