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

#include <expected>
#include <memory>
#include <string>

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
#define VELMORA_SNDFILE_MEMBER(name) decltype(&::name) name = nullptr;
    VELMORA_SNDFILE_FUNCTIONS(VELMORA_SNDFILE_MEMBER)
#undef VELMORA_SNDFILE_MEMBER

    // The library, loaded on the first call (any thread; callers that meet a
    // load under way wait for it); null when it or one of the functions
    // cannot be found.
    static const Sndfile* get();
    // Why get() gives null; empty when it does not.
    static std::string unavailableReason();

    // The soname of the version the code was built against.
    static const char* builtAgainst();
    // A table of its own from the given library, or why there is none.
    // get() loads builtAgainst() once.
    static std::expected<std::unique_ptr<const Sndfile>, std::string> load(const char* library);
};

} // namespace velmora::platform
