#include "Platform/Gmp.h"

namespace velmora::platform {

VELMORA_ON_DEMAND_DEFINITIONS(Gmp, VELMORA_GMP_FUNCTIONS, VELMORA_GMP_SONAME)

} // namespace velmora::platform
