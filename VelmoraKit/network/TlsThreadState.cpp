#include "VelmoraKit/network/TlsThreadState.h"

#include <QObject>
#include <QThread>
#include <dlfcn.h>

namespace velmora::network {
namespace {

using ThreadStop = void (*)();

// Only when Qt's TLS backend has loaded OpenSSL: otherwise no thread has any.
ThreadStop openSslThreadStop() {
    void* crypto = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    return crypto ? reinterpret_cast<ThreadStop>(::dlsym(crypto, "OPENSSL_thread_stop")) : nullptr;
}

} // namespace

void releaseTlsStateWhenFinished(QThread& thread) {
    // `finished` is sent from the thread itself, before waiters wake.
    QObject::connect(&thread, &QThread::finished, &thread, [] {
        if (const auto stop = openSslThreadStop()) stop();
    }, Qt::DirectConnection);
}

} // namespace velmora::network
