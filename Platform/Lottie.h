#pragma once
// rlottie, through its C functions, loaded the first time an animation is
// read rather than with the program: the first window has none.
//
//   const Lottie* lottie = Lottie::get();
//   if (!lottie) ... Lottie::unavailableReason() ...;
//   Lottie_Animation* animation = lottie->lottie_animation_from_file(path);
//
// Each member points at rlottie's function of that name. Frames are drawn
// from lottie_animation_render_tree: rlottie's own rasterizer
// (lottie_animation_render, kept as the reference that drawing is checked
// against) starts a thread per core on its first frame and keeps them for the
// life of the process.
#include <rlottie_capi.h>

#include "Platform/OnDemandLibrary.h"

#define VELMORA_LOTTIE_FUNCTIONS(X)                                                                                      \
    X(lottie_animation_from_file)                                                                                        \
    X(lottie_animation_destroy)                                                                                          \
    X(lottie_animation_get_size)                                                                                         \
    X(lottie_animation_get_totalframe)                                                                                   \
    X(lottie_animation_get_framerate)                                                                                    \
    X(lottie_animation_render_tree)                                                                                      \
    X(lottie_animation_render)

namespace velmora::platform {

struct Lottie {
    VELMORA_ON_DEMAND_TABLE(Lottie, VELMORA_LOTTIE_FUNCTIONS)
};

} // namespace velmora::platform
