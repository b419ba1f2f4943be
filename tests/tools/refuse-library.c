// Preloaded into a test's own process to stand for a machine without one
// library: dlopen() of the name in VELMORA_REFUSED_LIBRARY fails as a missing
// file would, whether or not the process has it mapped already. Every other
// name goes to the real dlopen().
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

static const char refusal[] = "cannot open shared object file: No such file or directory";
static __thread int refused;

void* dlopen(const char* file, int mode) {
    static void* (*real)(const char*, int);
    const char* name = getenv("VELMORA_REFUSED_LIBRARY");
    if (file && name && strcmp(file, name) == 0) {
        refused = 1;
        return NULL;
    }
    if (!real) real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    return real(file, mode);
}

char* dlerror(void) {
    static char* (*real)(void);
    if (refused) {
        refused = 0;
        return (char*)refusal;
    }
    if (!real) real = (char* (*)(void))dlsym(RTLD_NEXT, "dlerror");
    return real();
}
