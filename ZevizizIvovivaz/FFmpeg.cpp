#include "ZevizizIvovivaz/FFmpeg.h"

#include <dlfcn.h>
#include <mutex>
#include <string>
#include <utility>

#include "VelmoraKit/core/Log.h"

namespace velmora::audio {

namespace {

#define VELMORA_STRINGIFY_(x) #x
#define VELMORA_STRINGIFY(x) VELMORA_STRINGIFY_(x)

std::string lastError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

} // namespace

FFmpeg::Libraries FFmpeg::builtAgainst() {
    return {"libavutil.so." VELMORA_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "libswresample.so." VELMORA_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
            "libavcodec.so." VELMORA_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), "libavformat.so." VELMORA_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
}

std::unique_ptr<const FFmpeg> FFmpeg::load(const Libraries& libraries) {
    struct Handles {
        void* avutil = nullptr;
        void* swresample = nullptr;
        void* avcodec = nullptr;
        void* avformat = nullptr;
    } h;
    // A library that did load stays loaded: the dynamic loader counts its
    // users, and FFmpeg's tables must never meet an unload.
    for (auto [handle, name] : {std::pair{&h.avutil, libraries.avutil}, std::pair{&h.swresample, libraries.swresample},
                                std::pair{&h.avcodec, libraries.avcodec}, std::pair{&h.avformat, libraries.avformat}}) {
        *handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!*handle) {
            Log::error("ffmpegUnavailable", [&] { return std::string("could not load ") + name + ": " + lastError(); });
            return nullptr;
        }
    }
    auto api = std::make_unique<FFmpeg>();
#define VELMORA_FFMPEG_RESOLVE(library, name)                                                                     \
    api->name = reinterpret_cast<decltype(api->name)>(::dlsym(h.library, #name));                                 \
    if (!api->name) {                                                                                             \
        Log::error("ffmpegUnavailable", [&] { return std::string("could not find " #name ": ") + lastError(); }); \
        return nullptr;                                                                                           \
    }
    VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_RESOLVE)
#undef VELMORA_FFMPEG_RESOLVE
    return api;
}

const FFmpeg* FFmpeg::get() {
    // Kept for the life of the process: encoders and resamplers made from it
    // may be released during the statics' destruction. Loaded by the first
    // user, never ahead of it: with the codecs' own libraries it is about a
    // quarter of the program's resident memory.
    static std::once_flag once;
    static const FFmpeg* loaded = nullptr;
    std::call_once(once, [] { loaded = load(builtAgainst()).release(); });
    return loaded;
}

} // namespace velmora::audio
