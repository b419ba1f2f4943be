#pragma once
// OpenSSL keeps state for each thread that used it, which it frees as the
// thread's last act. Qt's threads are detached, so that comes after
// QThread::wait() has returned: a process that ends right then runs
// OpenSSL's exit clean-up at the same moment, and the two free the same
// state. Qt's HTTP server starts OpenSSL on the thread that makes it.
class QThread;

namespace velmora::network {

// Frees the thread's OpenSSL state as it finishes, while wait() still waits.
void releaseTlsStateWhenFinished(QThread& thread);

} // namespace velmora::network
