#include "Platform/Sqlite.h"

namespace velmora::platform {

VELMORA_ON_DEMAND_DEFINITIONS(Sqlite, VELMORA_SQLITE_FUNCTIONS, VELMORA_SQLITE_SONAME)

} // namespace velmora::platform
