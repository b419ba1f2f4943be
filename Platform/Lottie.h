#pragma once
// rlottie, through its C functions, loaded the first time an animation is
// read rather than with the program: the first window has none.
//
//   const Lottie* lottie = Lottie::get();
//   if (!lottie) ... Lottie::unavailableReason() ...;
//   Lottie_Animation* animation = lottie->lottie_animation_from_file(path);
//
// Each member points at rlottie's function of that name.
#include <rlottie_capi.h>

#include <expected>
#include <memory>
#include <string>

#define VELMORA_LOTTIE_FUNCTIONS(X)                                                                                      \
    X(lottie_animation_from_file)                                                                                        \
    X(lottie_animation_destroy)                                                                                          \
    X(lottie_animation_get_size)                                                                                         \
    X(lottie_animation_get_totalframe)                                                                                   \
    X(lottie_animation_get_framerate)                                                                                    \
    X(lottie_animation_render)

namespace velmora::platform {

struct Lottie {
#define VELMORA_LOTTIE_MEMBER(name) decltype(&::name) name = nullptr;
    VELMORA_LOTTIE_FUNCTIONS(VELMORA_LOTTIE_MEMBER)
#undef VELMORA_LOTTIE_MEMBER

    // The library, loaded on the first call (any thread; callers that meet a
    // load under way wait for it); null when it or one of the functions
    // cannot be found.
    static const Lottie* get();
    // Why get() gives null; empty when it does not.
    static std::string unavailableReason();

    // The soname of the version the code was built against.
    static const char* builtAgainst();
    // A table of its own from the given library, or why there is none.
    // get() loads builtAgainst() once.
    static std::expected<std::unique_ptr<const Lottie>, std::string> load(const char* library);
};

} // namespace velmora::platform
