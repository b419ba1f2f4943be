#include "ZevizizIvovivaz/FFmpeg.h"

#include <dlfcn.h>
#include <string>

#include "VelmoraKit/core/Log.h"

namespace velmora::audio {

namespace {

// The sonames of the versions the code was built against.
#define VELMORA_STRINGIFY_(x) #x
#define VELMORA_STRINGIFY(x) VELMORA_STRINGIFY_(x)
constexpr const char* avutilName = "libavutil.so." VELMORA_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* swresampleName = "libswresample.so." VELMORA_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);
constexpr const char* avcodecName = "libavcodec.so." VELMORA_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* avformatName = "libavformat.so." VELMORA_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

struct Handles {
    void* avutil = nullptr;
    void* swresample = nullptr;
    void* avcodec = nullptr;
    void* avformat = nullptr;
};

std::string lastError() {
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

// Loaded once and kept for the life of the process: the codecs' own threads
// and tables must never meet an unload.
const FFmpeg* load() {
    Handles h;
    for (auto [handle, name] : {std::pair{&h.avutil, avutilName}, std::pair{&h.swresample, swresampleName},
                                std::pair{&h.avcodec, avcodecName}, std::pair{&h.avformat, avformatName}}) {
        *handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!*handle) {
            Log::error("ffmpegUnavailable", [&] { return std::string("could not load ") + name + ": " + lastError(); });
            return nullptr;
        }
    }
    auto* api = new FFmpeg;
#define VELMORA_FFMPEG_RESOLVE(library, name)                                                                     \
    api->name = reinterpret_cast<decltype(api->name)>(::dlsym(h.library, #name));                                 \
    if (!api->name) {                                                                                             \
        Log::error("ffmpegUnavailable", [&] { return std::string("could not find " #name ": ") + lastError(); }); \
        delete api;                                                                                               \
        return nullptr;                                                                                           \
    }
    VELMORA_FFMPEG_FUNCTIONS(VELMORA_FFMPEG_RESOLVE)
#undef VELMORA_FFMPEG_RESOLVE
    return api;
}

} // namespace

const FFmpeg* FFmpeg::get() {
    static const FFmpeg* const loaded = load();
    return loaded;
}

} // namespace velmora::audio
