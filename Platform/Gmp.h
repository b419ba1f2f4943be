#pragma once
// GMP, loaded the first time a number too long for 128 bits is written in
// base 62 rather than with the program: identifiers of 16 bytes or fewer never
// need it.
//
//   const Gmp* gmp = Gmp::get();
//   if (!gmp) ... Gmp::unavailableReason() ...;
//   gmp->__gmpz_init(value);
//
// Each member points at GMP's function of that name (the names its mpz_
// macros stand for).
#include <gmp.h>

#include "Platform/OnDemandLibrary.h"

#define VELMORA_GMP_FUNCTIONS(X)                                                                                         \
    X(__gmpz_init)                                                                                                       \
    X(__gmpz_import)                                                                                                     \
    X(__gmpz_sizeinbase)                                                                                                 \
    X(__gmpz_get_str)                                                                                                    \
    X(__gmpz_clear)

namespace velmora::platform {

struct Gmp {
    VELMORA_ON_DEMAND_TABLE(Gmp, VELMORA_GMP_FUNCTIONS)
};

} // namespace velmora::platform
