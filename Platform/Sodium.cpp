#include "Platform/Sodium.h"

namespace velmora::platform {

VELMORA_ON_DEMAND_DEFINITIONS(Sodium, VELMORA_SODIUM_FUNCTIONS, VELMORA_SODIUM_SONAME)

} // namespace velmora::platform
