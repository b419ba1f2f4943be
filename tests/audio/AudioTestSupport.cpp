#include "audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <sndfile.h>

#include "support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace velmora::test::audio {

std::vector<Line> RecordingLogger::lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

std::vector<std::string> RecordingLogger::messages(const std::string& level) const {
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    for (const auto& l : lines_)
        if (l.level == level) out.push_back(l.message);
    return out;
}

bool RecordingLogger::has(const std::string& level, const std::string& message) const {
    std::lock_guard guard(lock_);
    return std::find(lines_.begin(), lines_.end(), Line{level, message}) != lines_.end();
}

bool RecordingLogger::hasContaining(const std::string& level, const std::string& part) const {
    std::lock_guard guard(lock_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& l) { return l.level == level && l.message.find(part) != std::string::npos; });
}

int RecordingLogger::indexOf(const std::string& message) const {
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].message == message) return int(i);
    return -1;
}

void RecordingLogger::clear() {
    std::lock_guard guard(lock_);
    lines_.clear();
}

void RecordingLogger::add(std::string level, const std::string& m) {
    std::lock_guard guard(lock_);
    lines_.push_back({std::move(level), m});
}

std::vector<float> tone(double frequency, double amplitude, double rate, double seconds, double phase) {
    std::vector<float> out(std::size_t(std::llround(rate * seconds)));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate + phase));
    return out;
}

std::vector<float> noise(double amplitude, std::size_t count, std::uint64_t seed) {
    std::vector<float> out(count);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (auto& v : out) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        v = float(amplitude * (double(state >> 11) * (2.0 / 9007199254740992.0) - 1.0));
    }
    return out;
}

std::optional<std::vector<float>> speech(const std::string& text) {
    const auto program = QStandardPaths::findExecutable("espeak-ng");
    if (program.isEmpty()) return std::nullopt;
    TempDir dir;
    const auto wav = dir / "speech.wav";
    QProcess p;
    p.start(program, {"-w", QString::fromStdString(wav.string()), QString::fromStdString(text)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
    auto sound = readSound(wav);
    if (!sound || sound->samples.empty()) return std::nullopt;
    // Linear interpolation to 48 kHz is enough for a speech test signal.
    const auto& in = sound->samples[0];
    const double ratio = double(sound->sampleRate) / 48000.0;
    std::vector<float> out(std::size_t(double(in.size()) / ratio));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double x = double(i) * ratio;
        const auto j = std::size_t(x);
        const double f = x - double(j);
        const float a = in[std::min(j, in.size() - 1)];
        const float b = in[std::min(j + 1, in.size() - 1)];
        out[i] = float(a + (b - a) * f);
    }
    return out;
}

std::vector<float> add(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> out(std::max(a.size(), b.size()), 0.0f);
    for (std::size_t i = 0; i < a.size(); ++i) out[i] += a[i];
    for (std::size_t i = 0; i < b.size(); ++i) out[i] += b[i];
    return out;
}

std::vector<float> scaled(const std::vector<float>& a, double gain) {
    std::vector<float> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = float(a[i] * gain);
    return out;
}

std::vector<float> delayed(const std::vector<float>& a, std::size_t frames) {
    std::vector<float> out(a.size(), 0.0f);
    for (std::size_t i = frames; i < a.size(); ++i) out[i] = a[i - frames];
    return out;
}

double rms(const std::vector<float>& a, std::size_t from, std::size_t to) {
    to = std::min(to, a.size());
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(a[i]) * a[i];
    return std::sqrt(sum / double(to - from));
}

double toneLevel(const std::vector<float>& a, double frequency, double rate, std::size_t from, std::size_t to) {
    to = std::min(to, a.size());
    if (from >= to) return 0;
    double s = 0, c = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double w = 2 * std::numbers::pi * frequency * double(i) / rate;
        s += a[i] * std::sin(w);
        c += a[i] * std::cos(w);
    }
    return 2 * std::hypot(s, c) / double(to - from);
}

std::optional<SoundFile> readSound(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return std::nullopt;
    SoundFile s;
    s.sampleRate = info.samplerate;
    s.channels = info.channels;
    s.frames = info.frames;
    s.format = info.format;
    std::vector<float> interleaved(std::size_t(info.frames) * std::size_t(info.channels));
    const auto got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    s.samples.assign(std::size_t(info.channels), std::vector<float>(std::size_t(std::max<sf_count_t>(got, 0))));
    for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < info.channels; ++c) s.samples[std::size_t(c)][std::size_t(i)] = interleaved[std::size_t(i * info.channels + c)];
    return s;
}

bool writeSound(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, int rate, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = int(channels.size());
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels.size(); ++c) interleaved[i * channels.size() + c] = channels[c][i];
    const bool ok = sf_writef_float(f, interleaved.data(), sf_count_t(frames)) == sf_count_t(frames);
    return sf_close(f) == 0 && ok;
}

int wavPcm16() { return SF_FORMAT_WAV | SF_FORMAT_PCM_16; }
int aiffPcm(int bits) { return SF_FORMAT_AIFF | (bits == 24 ? SF_FORMAT_PCM_24 : bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_32); }

bool writeWav16(const std::filesystem::path& path, const std::vector<float>& mono, int rate) {
    return writeSound(path, {mono}, rate, wavPcm16());
}

bool writeAiff(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, int bits, int rate) {
    return writeSound(path, channels, rate, aiffPcm(bits));
}

std::optional<DecodedAac> decodeAac(const std::filesystem::path& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    DecodedAac out;
    out.container = input->iformat->name;
    if (avformat_find_stream_info(input, nullptr) < 0 || input->nb_streams != 1) {
        avformat_close_input(&input);
        return std::nullopt;
    }
    auto* par = input->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, par);
    if (!codec || avcodec_open2(dec, codec, nullptr) < 0) {
        avcodec_free_context(&dec);
        avformat_close_input(&input);
        return std::nullopt;
    }
    out.codec = codec->name;
    out.sampleRate = dec->sample_rate;
    out.channels = dec->ch_layout.nb_channels;
    out.samples.assign(std::size_t(out.channels), {});
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            for (int c = 0; c < out.channels; ++c) {
                const float* d = reinterpret_cast<const float*>(frame->extended_data[c]);
                out.samples[std::size_t(c)].insert(out.samples[std::size_t(c)].end(), d, d + frame->nb_samples);
            }
        }
    };
    while (av_read_frame(input, pkt) >= 0) {
        avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        drain();
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&input);
    return out;
}

double erleDb(const std::vector<float>& echoOnly, const std::vector<float>& residual, std::size_t from) {
    const double before = rms(echoOnly, from);
    const double after = rms(residual, from);
    if (after <= 0) return 200;
    return 20 * std::log10(before / after);
}

void writeTone(const std::filesystem::path& file, double seconds, double silence, const velmora::audio::AudioFileSettings& settings) {
    auto writer = velmora::audio::AudioFileWriter::create(file, settings, false);
    ASSERT_TRUE(writer);
    const auto frames = std::uint32_t(seconds * settings.sampleRate);
    const auto quiet = std::uint32_t(silence * settings.sampleRate);
    std::vector<std::vector<float>> channels(std::size_t(settings.channels), std::vector<float>(frames));
    for (auto& c : channels) {
        for (std::uint32_t i = quiet; i < frames; ++i) c[i] = 0.2f * std::sin(2 * M_PI * 440 * i / settings.sampleRate);
    }
    std::vector<const float*> planes;
    for (const auto& c : channels) planes.push_back(c.data());
    ASSERT_TRUE((*writer)->write(planes.data(), frames));
    ASSERT_TRUE((*writer)->finish());
}

} // namespace velmora::test::audio
