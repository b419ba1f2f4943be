#include "Platform/Lottie.h"

namespace velmora::platform {

VELMORA_ON_DEMAND_DEFINITIONS(Lottie, VELMORA_LOTTIE_FUNCTIONS, VELMORA_LOTTIE_SONAME)

} // namespace velmora::platform
