#include "Platform/ThreadName.h"

#include <pthread.h>

namespace velmora::platform {

void nameThisThread(const char* name) {
#if defined(__linux__)
    char kept[16] = {};
    for (int i = 0; i < 15 && name[i]; ++i) kept[i] = name[i];
    pthread_setname_np(pthread_self(), kept);
#else
    (void)name;
#endif
}

} // namespace velmora::platform
