// Preloaded into a Qt program by bench_cold_start: when the program's first
// window is exposed, writes the monotonic clock (nanoseconds) to the file
// descriptor named by VELMORA_FIRST_WINDOW_FD and ends the process at once.
#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

class FirstWindow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose) return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !window->isExposed()) return false;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const std::string line = std::to_string(std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec) + "\n";
        if (const char* fd = std::getenv("VELMORA_FIRST_WINDOW_FD")) {
            [[maybe_unused]] auto written = ::write(std::atoi(fd), line.data(), line.size());
        }
        ::_exit(0);
    }
};

void watchForTheFirstWindow() { QCoreApplication::instance()->installEventFilter(new FirstWindow(QCoreApplication::instance())); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForTheFirstWindow)
