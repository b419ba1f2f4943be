#include "ZevizizIvovivaz/AudioFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZevizizIvovivaz/FFmpeg.h"

#include "Platform/AdtsDuration.h"
#include "Platform/Sndfile.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::audio {

Error libraryError(const char* domain, std::int64_t code, std::string description) {
    return Error::framework({domain, code, std::move(description)});
}

bool isOutOfSpace(const Error& error) {
    constexpr std::string_view kFFmpegDomainName = "FFmpeg";
    const auto& framework = error.frameworkError();
    if (!framework) return false;
    for (const int code : {ENOSPC, EFBIG, EDQUOT}) {
        if ((framework->domain == kFFmpegDomainName && framework->code == AVERROR(code)) ||
            (framework->domain == "NSPOSIXErrorDomain" && framework->code == code))
            return true;
    }
    return false;
}

Error posixError(int code) { return Error::framework({"NSPOSIXErrorDomain", code, std::strerror(code)}); }

namespace {

constexpr const char* kSndfileDomain = "libsndfile";
constexpr const char* kFFmpegDomain = "FFmpeg";

// Reached only once soundFiles() has answered.
const platform::Sndfile& sf() { return *platform::Sndfile::get(); }

Error sndfileError(SNDFILE* file) { return libraryError(kSndfileDomain, sf().sf_error(file), sf().sf_strerror(file)); }

Error sndfileUnavailable() { return libraryError(kSndfileDomain, SF_ERR_SYSTEM, "libsndfile could not be loaded"); }

// Reached only once FFmpeg::get() has answered.
const FFmpeg& ff() { return *FFmpeg::get(); }

Error ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff().av_strerror(code, text, sizeof text);
    return libraryError(kFFmpegDomain, code, text);
}

Error ffmpegUnavailable() { return libraryError(kFFmpegDomain, AVERROR(ENOSYS), "FFmpeg's libraries could not be loaded"); }

// A name beside `path` that no other writer uses.
std::filesystem::path temporaryPath(const std::filesystem::path& path) {
    static std::atomic<std::uint64_t> counter{0};
    auto name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    return path.parent_path() / name;
}

// Moves a finished temporary file onto its path.
std::expected<void, Error> moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) {
        std::filesystem::remove(from, ec);
        return std::unexpected(libraryError("NSCocoaErrorDomain", ec.value(), "could not move the file into place: " + ec.message()));
    }
    return {};
}

// Cuts an ADTS file written in place after its last whole frame, through a
// descriptor of the regular file itself.
void cutAfterWholeFrames(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const auto whole = platform::adtsWholeFramesLength(file);
        if (whole < std::uint64_t(st.st_size)) (void)::ftruncate(fd, off_t(whole));
    }
    ::close(fd);
}

// WAV and AIFF through libsndfile; float samples clip at full scale instead of wrapping.
class SndfileWriter final : public AudioFileWriter {
public:
    static std::expected<std::unique_ptr<AudioFileWriter>, Error> create(const std::filesystem::path& path,
                                                                        const AudioFileSettings& settings, bool atomic) {
        int major = settings.fileType == AudioFileSettings::FileType::aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAV;
        int sub = 0;
        if (settings.isFloat) sub = settings.bitDepth == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
        else if (settings.bitDepth == 8) sub = major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        else if (settings.bitDepth == 16) sub = SF_FORMAT_PCM_16;
        else if (settings.bitDepth == 24) sub = SF_FORMAT_PCM_24;
        else if (settings.bitDepth == 32) sub = SF_FORMAT_PCM_32;
        else return std::unexpected(libraryError(kSndfileDomain, SF_ERR_UNRECOGNISED_FORMAT, "unsupported bit depth"));
        if (!soundFiles()) return std::unexpected(sndfileUnavailable());
        SF_INFO info{};
        info.samplerate = int(settings.sampleRate);
        info.channels = settings.channels;
        info.format = major | sub;
        if (!sf().sf_format_check(&info)) {
            return std::unexpected(libraryError(kSndfileDomain, SF_ERR_UNRECOGNISED_FORMAT, "unsupported file format"));
        }
        auto writer = std::unique_ptr<SndfileWriter>(new SndfileWriter());
        writer->path_ = path;
        writer->atomic_ = atomic;
        writer->writing_ = atomic ? temporaryPath(path) : path;
        writer->file_ = sf().sf_open(writer->writing_.c_str(), SFM_WRITE, &info);
        if (!writer->file_) return std::unexpected(sndfileError(nullptr));
        sf().sf_command(writer->file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        writer->format_ = {settings.sampleRate, settings.channels};
        return writer;
    }

    ~SndfileWriter() override {
        if (file_) sf().sf_close(file_);
        if (atomic_ && !finished_) {
            std::error_code ec;
            std::filesystem::remove(writing_, ec);
        }
    }

    std::expected<void, Error> write(const float* const* channels, std::uint32_t frames) override {
        if (!file_) return std::unexpected(libraryError(kSndfileDomain, -1, "the file is closed"));
        const auto n = std::size_t(format_.channels);
        interleaved_.resize(std::size_t(frames) * n);
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < n; ++c) interleaved_[i * n + c] = channels[c][i];
        }
        errno = 0;
        if (sf().sf_writef_float(file_, interleaved_.data(), frames) != sf_count_t(frames)) {
            // A failed write to the disk keeps its cause (a full disk, say) for the caller.
            const int cause = errno;
            if (cause != 0 && sf().sf_error(file_) == SF_ERR_SYSTEM) return std::unexpected(posixError(cause));
            return std::unexpected(sndfileError(file_));
        }
        return {};
    }

    std::expected<void, Error> finish() override {
        if (!file_) return std::unexpected(libraryError(kSndfileDomain, -1, "the file is closed"));
        const int status = sf().sf_close(file_);
        file_ = nullptr;
        if (status != 0) return std::unexpected(libraryError(kSndfileDomain, status, sf().sf_error_number(status)));
        finished_ = true;
        if (atomic_) return moveIntoPlace(writing_, path_);
        return {};
    }

    std::expected<void, Error> flush() override {
        if (!file_) return std::unexpected(libraryError(kSndfileDomain, -1, "the file is closed"));
        // The data is written as it comes; only the header waits for the close.
        sf().sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        return {};
    }

private:
    SndfileWriter() = default;
    SNDFILE* file_ = nullptr;
    std::filesystem::path path_;
    std::filesystem::path writing_;
    bool atomic_ = true;
    bool finished_ = false;
    std::vector<float> interleaved_;
};

// AAC in an ADTS stream through FFmpeg's encoder, fed in encoder-sized frames.
class AacWriter final : public AudioFileWriter {
public:
    static std::expected<std::unique_ptr<AudioFileWriter>, Error> create(const std::filesystem::path& path,
                                                                        const AudioFileSettings& settings, bool atomic) {
        if (!FFmpeg::get()) return std::unexpected(ffmpegUnavailable());
        auto writer = std::unique_ptr<AacWriter>(new AacWriter());
        writer->path_ = path;
        writer->atomic_ = atomic;
        writer->writing_ = atomic ? temporaryPath(path) : path;
        writer->format_ = {settings.sampleRate, settings.channels};
        if (auto r = writer->open(settings); !r) return std::unexpected(r.error());
        return writer;
    }

    ~AacWriter() override {
        release();
        // A file written in place that got as far as its first frame is the
        // caller's recording, completed or not: it stays.
        if (!finished_ && (atomic_ || (opened_ && !ready_))) {
            std::error_code ec;
            std::filesystem::remove(writing_, ec);
        }
    }

    std::expected<void, Error> write(const float* const* channels, std::uint32_t frames) override {
        if (!encoder_) return std::unexpected(ffmpegError(AVERROR(EINVAL)));
        void* planes[AV_NUM_DATA_POINTERS] = {};
        for (int c = 0; c < format_.channels; ++c) planes[c] = const_cast<float*>(channels[c]);
        if (ff().av_audio_fifo_write(fifo_, planes, int(frames)) < int(frames)) return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
        while (ff().av_audio_fifo_size(fifo_) >= encoder_->frame_size) {
            if (auto r = encodeFromFifo(encoder_->frame_size); !r) return r;
        }
        return {};
    }

    std::expected<void, Error> finish() override {
        if (!encoder_) return std::unexpected(ffmpegError(AVERROR(EINVAL)));
        if (auto r = complete(); !r) {
            release();
            // In place, what was written stays, without the part frame a failed write left at its end.
            if (!atomic_) cutAfterWholeFrames(writing_);
            return r;
        }
        release();
        finished_ = true;
        if (atomic_) return moveIntoPlace(writing_, path_);
        return {};
    }

    std::expected<void, Error> flush() override {
        if (!encoder_ || !output_ || !output_->pb) return std::unexpected(ffmpegError(AVERROR(EINVAL)));
        // An ADTS stream needs no header: the whole frames written so far play.
        ff().avio_flush(output_->pb);
        if (output_->pb->error < 0) return std::unexpected(ffmpegError(output_->pb->error));
        return {};
    }

private:
    AacWriter() = default;

    std::expected<void, Error> complete() {
        if (const int left = ff().av_audio_fifo_size(fifo_); left > 0) {
            if (auto r = encodeFromFifo(left); !r) return r;
        }
        if (auto r = encode(nullptr); !r) return r;
        if (const int status = ff().av_write_trailer(output_); status < 0) return std::unexpected(ffmpegError(status));
        if (const int status = ff().avio_closep(&output_->pb); status < 0) return std::unexpected(ffmpegError(status));
        return {};
    }

    std::expected<void, Error> open(const AudioFileSettings& settings) {
        // The encoder's statistics are not for our log.
        if (ff().av_log_get_level() > AV_LOG_ERROR) ff().av_log_set_level(AV_LOG_ERROR);
        int status = ff().avformat_alloc_output_context2(&output_, nullptr, "adts", writing_.c_str());
        if (status < 0 || !output_) return std::unexpected(ffmpegError(status < 0 ? status : AVERROR(ENOMEM)));
        const AVCodec* codec = ff().avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) return std::unexpected(ffmpegError(AVERROR_ENCODER_NOT_FOUND));
        encoder_ = ff().avcodec_alloc_context3(codec);
        if (!encoder_) return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->sample_rate = int(settings.sampleRate);
        ff().av_channel_layout_default(&encoder_->ch_layout, settings.channels);
        encoder_->bit_rate = 64000 * settings.channels;
        encoder_->time_base = AVRational{1, encoder_->sample_rate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The fast coder keeps a two-hour recording's encoding to a few minutes.
        AVDictionary* options = nullptr;
        ff().av_dict_set(&options, "aac_coder", "fast", 0);
        status = ff().avcodec_open2(encoder_, codec, &options);
        ff().av_dict_free(&options);
        if (status < 0) return std::unexpected(ffmpegError(status));
        stream_ = ff().avformat_new_stream(output_, nullptr);
        if (!stream_) return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
        stream_->time_base = encoder_->time_base;
        if ((status = ff().avcodec_parameters_from_context(stream_->codecpar, encoder_)) < 0) return std::unexpected(ffmpegError(status));
        if ((status = ff().avio_open(&output_->pb, writing_.c_str(), AVIO_FLAG_WRITE)) < 0) return std::unexpected(ffmpegError(status));
        opened_ = true;
        if ((status = ff().avformat_write_header(output_, nullptr)) < 0) return std::unexpected(ffmpegError(status));
        fifo_ = ff().av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, encoder_->frame_size * 4);
        frame_ = ff().av_frame_alloc();
        packet_ = ff().av_packet_alloc();
        if (!fifo_ || !frame_ || !packet_) return std::unexpected(ffmpegError(AVERROR(ENOMEM)));
        ready_ = true;
        return {};
    }

    std::expected<void, Error> encodeFromFifo(int frames) {
        ff().av_frame_unref(frame_);
        frame_->nb_samples = frames;
        frame_->format = encoder_->sample_fmt;
        frame_->sample_rate = encoder_->sample_rate;
        if (int status = ff().av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout); status < 0) {
            return std::unexpected(ffmpegError(status));
        }
        if (int status = ff().av_frame_get_buffer(frame_, 0); status < 0) return std::unexpected(ffmpegError(status));
        if (ff().av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), frames) < frames) {
            return std::unexpected(ffmpegError(AVERROR(EIO)));
        }
        frame_->pts = nextPts_;
        nextPts_ += frames;
        return encode(frame_);
    }

    std::expected<void, Error> encode(AVFrame* frame) {
        int status = ff().avcodec_send_frame(encoder_, frame);
        if (status < 0) return std::unexpected(ffmpegError(status));
        for (;;) {
            status = ff().avcodec_receive_packet(encoder_, packet_);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return {};
            if (status < 0) return std::unexpected(ffmpegError(status));
            ff().av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            status = ff().av_interleaved_write_frame(output_, packet_);
            if (status < 0) return std::unexpected(ffmpegError(status));
        }
    }

    void release() {
        if (packet_) ff().av_packet_free(&packet_);
        if (frame_) ff().av_frame_free(&frame_);
        if (fifo_) {
            ff().av_audio_fifo_free(fifo_);
            fifo_ = nullptr;
        }
        if (encoder_) ff().avcodec_free_context(&encoder_);
        if (output_) {
            if (output_->pb) ff().avio_closep(&output_->pb);
            ff().avformat_free_context(output_);
            output_ = nullptr;
        }
    }

    std::filesystem::path path_;
    std::filesystem::path writing_;
    bool atomic_ = true;
    bool opened_ = false;
    bool ready_ = false;
    bool finished_ = false;
    AVFormatContext* output_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::int64_t nextPts_ = 0;
};

} // namespace

struct AudioFileReader::SndFile {
    SNDFILE* file = nullptr;
    ~SndFile() {
        if (file) sf().sf_close(file);
    }
};

AudioFileReader::~AudioFileReader() = default;

std::expected<std::unique_ptr<AudioFileReader>, Error> AudioFileReader::open(const std::filesystem::path& path) {
    if (!soundFiles()) return std::unexpected(sndfileUnavailable());
    SF_INFO info{};
    SNDFILE* file = sf().sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return std::unexpected(sndfileError(nullptr));
    auto reader = std::unique_ptr<AudioFileReader>(new AudioFileReader());
    reader->file_ = std::make_unique<SndFile>();
    reader->file_->file = file;
    reader->format_ = {double(info.samplerate), info.channels};
    reader->length_ = info.frames;
    return reader;
}

std::expected<std::uint32_t, Error> AudioFileReader::read(std::vector<std::vector<float>>& channels, std::uint32_t frames) {
    const auto n = std::size_t(format_.channels);
    channels.resize(n);
    for (auto& c : channels) {
        if (c.size() < frames) c.resize(frames);
    }
    interleaved_.resize(std::size_t(frames) * n);
    const sf_count_t got = sf().sf_readf_float(file_->file, interleaved_.data(), frames);
    if (got < 0 || (got == 0 && sf().sf_error(file_->file) != SF_ERR_NO_ERROR)) return std::unexpected(sndfileError(file_->file));
    for (sf_count_t i = 0; i < got; ++i) {
        for (std::size_t c = 0; c < n; ++c) channels[c][std::size_t(i)] = interleaved_[std::size_t(i) * n + c];
    }
    return std::uint32_t(got);
}

std::expected<std::unique_ptr<AudioFileWriter>, Error> AudioFileWriter::create(const std::filesystem::path& path,
                                                                               const AudioFileSettings& settings,
                                                                               bool atomic) {
    if (settings.fileType == AudioFileSettings::FileType::aacADTS) return AacWriter::create(path, settings, atomic);
    return SndfileWriter::create(path, settings, atomic);
}

bool loadCodecs() {
    const bool sndfile = soundFiles() != nullptr;
    return FFmpeg::get() != nullptr && sndfile;
}

const platform::Sndfile* soundFiles() {
    const platform::Sndfile* table = platform::Sndfile::get();
    if (!table) {
        static std::once_flag logged;
        std::call_once(logged, [] {
            Log::error("sndfileUnavailable", [] { return "libsndfile is unavailable: " + platform::Sndfile::unavailableReason(); });
        });
    }
    return table;
}

std::expected<double, Error> audioFileDuration(const std::filesystem::path& path) {
    if (!FFmpeg::get()) return std::unexpected(ffmpegUnavailable());
    AVFormatContext* input = nullptr;
    int status = ff().avformat_open_input(&input, path.c_str(), nullptr, nullptr);
    if (status < 0) return std::unexpected(ffmpegError(status));
    struct Close {
        AVFormatContext*& input;
        ~Close() { ff().avformat_close_input(&input); }
    } close{input};
    if ((status = ff().avformat_find_stream_info(input, nullptr)) < 0) return std::unexpected(ffmpegError(status));
    const int audio = ff().av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0) return std::unexpected(ffmpegError(audio));
    // A raw AAC stream has no length of its own: FFmpeg guesses it from the
    // first frames' bit rate, far off when a recording starts quiet.
    if (input->iformat && std::string_view(input->iformat->name) == "aac") {
        if (const auto counted = platform::adtsDuration(path)) return *counted;
    }
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0) return double(input->duration) / AV_TIME_BASE;
    const AVStream* stream = input->streams[audio];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) return double(stream->duration) * av_q2d(stream->time_base);
    return std::unexpected(ffmpegError(AVERROR_INVALIDDATA));
}

} // namespace velmora::audio
