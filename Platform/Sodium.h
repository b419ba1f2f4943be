#pragma once
// libsodium, loaded the first time an update's signature is checked rather
// than with the program: nothing else needs it, and most runs never check.
//
//   const Sodium* na = Sodium::get();
//   if (!na) ... Sodium::unavailableReason() ...;
//   na->crypto_sign_verify_detached(signature, message, length, key);
//
// Each member points at libsodium's function of that name.
#include <sodium.h>

#include <expected>
#include <memory>
#include <string>

#define VELMORA_SODIUM_FUNCTIONS(X)                                                                                      \
    X(sodium_init)                                                                                                       \
    X(crypto_sign_verify_detached)

namespace velmora::platform {

struct Sodium {
#define VELMORA_SODIUM_MEMBER(name) decltype(&::name) name = nullptr;
    VELMORA_SODIUM_FUNCTIONS(VELMORA_SODIUM_MEMBER)
#undef VELMORA_SODIUM_MEMBER

    // The library, loaded on the first call (any thread; callers that meet a
    // load under way wait for it); null when it or one of the functions
    // cannot be found.
    static const Sodium* get();
    // Why get() gives null; empty when it does not.
    static std::string unavailableReason();

    // The soname of the version the code was built against.
    static const char* builtAgainst();
    // A table of its own from the given library, or why there is none.
    // get() loads builtAgainst() once.
    static std::expected<std::unique_ptr<const Sodium>, std::string> load(const char* library);
};

} // namespace velmora::platform
