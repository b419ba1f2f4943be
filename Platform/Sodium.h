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

#include "Platform/OnDemandLibrary.h"

#define VELMORA_SODIUM_FUNCTIONS(X)                                                                                      \
    X(sodium_init)                                                                                                       \
    X(crypto_sign_verify_detached)

namespace velmora::platform {

struct Sodium {
    VELMORA_ON_DEMAND_TABLE(Sodium, VELMORA_SODIUM_FUNCTIONS)
};

} // namespace velmora::platform
