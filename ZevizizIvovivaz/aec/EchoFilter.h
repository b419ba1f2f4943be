#pragma once
// The echo filter proper lives in a module of its own (libZevizizIvovivazAec),
// the only code that links webrtc-audio-processing: the library is loaded with
// the first canceller a recording makes, not with the program. The engine owns
// these interfaces; nothing thrown crosses the module's edge.
#include <expected>
#include <memory>
#include <optional>
#include <string>

// The module's one entry: its filters, for the life of the process.
#define VELMORA_ECHO_FILTER_ENTRY velmoraEchoFilterModule

namespace velmora::audio::aec {

// One channel at one rate, in 10 ms frames of floats in [-1, 1].
class EchoFilter {
public:
    virtual ~EchoFilter() = default;
    // A frame of the reference, then the microphone's frame, cleaned in place.
    // False when the filter refused either.
    virtual bool process(float* reference, float* microphone) = 0;
};

class EchoFilterModule {
public:
    virtual ~EchoFilterModule() = default;
    // A filter at `rate` told that the echo comes `delayMs` after the
    // reference, or why there is none.
    virtual std::expected<std::unique_ptr<EchoFilter>, std::string> make(int rate, int delayMs) = 0;

    // The module, loaded on the first call (any thread) and kept, or why it
    // cannot be loaded: the same answer on every later call.
    static std::expected<EchoFilterModule*, std::string> shared();
    // Where shared() loads from: by default the module beside the program,
    // else the one the build made. Tests name another.
    static void setLocation(std::optional<std::string> file);
};

} // namespace velmora::audio::aec
