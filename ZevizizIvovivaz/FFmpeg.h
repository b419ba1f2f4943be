#pragma once
// FFmpeg's libraries (AAC encoding, reading a recording's length, resampling),
// loaded the first time something needs them rather than with the program:
// with their codecs they are most of what the program would otherwise load
// before its first window. The application loads them on a worker once its
// first window is up, so a recording rarely waits for them.
//
//   const FFmpeg* ffmpeg = FFmpeg::get();
//   if (!ffmpeg) ...;                         // not loadable here; logged once
//   ffmpeg->swr_init(context);
//
// Each member points at FFmpeg's function of that name.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#define VELMORA_FFMPEG_FUNCTIONS(X)                                                                                      \
    X(avutil, av_strerror)                                                                                               \
    X(avutil, av_log_get_level)                                                                                          \
    X(avutil, av_log_set_level)                                                                                          \
    X(avutil, av_channel_layout_default)                                                                                 \
    X(avutil, av_channel_layout_copy)                                                                                    \
    X(avutil, av_dict_set)                                                                                               \
    X(avutil, av_dict_free)                                                                                              \
    X(avutil, av_frame_alloc)                                                                                            \
    X(avutil, av_frame_free)                                                                                             \
    X(avutil, av_frame_unref)                                                                                            \
    X(avutil, av_frame_get_buffer)                                                                                       \
    X(avutil, av_audio_fifo_alloc)                                                                                       \
    X(avutil, av_audio_fifo_free)                                                                                        \
    X(avutil, av_audio_fifo_write)                                                                                       \
    X(avutil, av_audio_fifo_read)                                                                                        \
    X(avutil, av_audio_fifo_size)                                                                                        \
    X(swresample, swr_alloc_set_opts2)                                                                                   \
    X(swresample, swr_init)                                                                                              \
    X(swresample, swr_free)                                                                                              \
    X(swresample, swr_get_out_samples)                                                                                   \
    X(swresample, swr_convert)                                                                                           \
    X(avcodec, avcodec_find_encoder)                                                                                     \
    X(avcodec, avcodec_alloc_context3)                                                                                   \
    X(avcodec, avcodec_free_context)                                                                                     \
    X(avcodec, avcodec_open2)                                                                                            \
    X(avcodec, avcodec_parameters_from_context)                                                                          \
    X(avcodec, avcodec_send_frame)                                                                                       \
    X(avcodec, avcodec_receive_packet)                                                                                   \
    X(avcodec, av_packet_alloc)                                                                                          \
    X(avcodec, av_packet_free)                                                                                           \
    X(avcodec, av_packet_rescale_ts)                                                                                     \
    X(avformat, avformat_alloc_output_context2)                                                                          \
    X(avformat, avformat_free_context)                                                                                   \
    X(avformat, avformat_new_stream)                                                                                     \
    X(avformat, avformat_write_header)                                                                                   \
    X(avformat, av_interleaved_write_frame)                                                                              \
    X(avformat, av_write_trailer)                                                                                        \
    X(avformat, avformat_open_input)                                                                                     \
    X(avformat, avformat_close_input)                                                                                    \
    X(avformat, avformat_find_stream_info)                                                                               \
    X(avformat, av_find_best_stream)                                                                                     \
    X(avformat, avio_open)                                                                                               \
    X(avformat, avio_flush)                                                                                              \
    X(avformat, avio_closep)

#include <memory>

namespace velmora::audio {

struct FFmpeg {
#define VELMORA_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_MEMBER)
#undef VELMORA_FFMPEG_MEMBER

    // The libraries, loaded on the first call (any thread; callers that meet
    // a load under way wait for it); null when one of them or one of the
    // functions cannot be found, the reason logged once.
    static const FFmpeg* get();

    struct Libraries {
        const char* avutil;
        const char* swresample;
        const char* avcodec;
        const char* avformat;
    };
    // The sonames of the versions the code was built against.
    static Libraries builtAgainst();
    // A table of its own from the given libraries, or null with the reason
    // logged under "ffmpegUnavailable". get() loads builtAgainst() once.
    static std::unique_ptr<const FFmpeg> load(const Libraries& libraries);
};

} // namespace velmora::audio
