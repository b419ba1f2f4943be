#include "VelmoraKit/network/TlsThreadState.h"

#include <QObject>
#include <QThread>
#include <dlfcn.h>

namespace velmora::network {
namespace {

using ThreadStop = void (*)();

// Only when Qt's TLS backend has loaded OpenSSL: otherwise no thread has any.
void stopOpenSslForThisThread() {
    void* crypto = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    if (!crypto) return;
    if (const auto stop = reinterpret_cast<ThreadStop>(::dlsym(crypto, "OPENSSL_thread_stop"))) stop();
    ::dlclose(crypto); // the reference taken just now; Qt's backend keeps its own
}

} // namespace

void releaseTlsStateWhenFinished(QThread& thread) {
    // `finished` is sent from the thread itself, before waiters wake.
    QObject::connect(&thread, &QThread::finished, &thread, stopOpenSslForThisThread, Qt::DirectConnection);
}

} // namespace velmora::network
