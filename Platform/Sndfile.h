#pragma once
// libsndfile (WAV and AIFF), loaded the first time a sound file is read or
// written rather than with the program: with the codec libraries it brings
// it is much of what the program would otherwise map before its
// first window.
//
//   const Sndfile* sf = Sndfile::get();
//   if (!sf) ... Sndfile::unavailableReason() ...;
//   SNDFILE* file = sf->sf_open(path, SFM_READ, &info);
//
// Each member points at libsndfile's function of that name.
#include <sndfile.h>

#include "Platform/OnDemandLibrary.h"

#define VELMORA_SNDFILE_FUNCTIONS(X)                                                                                     \
    X(sf_open)                                                                                                           \
    X(sf_close)                                                                                                          \
    X(sf_readf_float)                                                                                                    \
    X(sf_writef_float)                                                                                                   \
    X(sf_command)                                                                                                        \
    X(sf_error)                                                                                                          \
    X(sf_error_number)                                                                                                   \
    X(sf_strerror)                                                                                                       \
    X(sf_format_check)

namespace velmora::platform {

struct Sndfile {
    VELMORA_ON_DEMAND_TABLE(Sndfile, VELMORA_SNDFILE_FUNCTIONS)
};

} // namespace velmora::platform
