#include "Platform/Sndfile.h"

namespace velmora::platform {

VELMORA_ON_DEMAND_DEFINITIONS(Sndfile, VELMORA_SNDFILE_FUNCTIONS, VELMORA_SNDFILE_SONAME)

} // namespace velmora::platform
