// Preloaded into a Qt Widgets program by bench_first_content: when a paint of
// the program's windows has drawn the widget named by VELMORA_PAINT_TARGET
// (its object name) or a widget inside it, and that paint has been flushed,
// writes the monotonic clock (nanoseconds) to the file descriptor named by
// VELMORA_FIRST_WINDOW_FD and ends the process at once.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

void report() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string line = std::to_string(std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec) + "\n";
    if (const char* fd = std::getenv("VELMORA_FIRST_WINDOW_FD")) {
        [[maybe_unused]] auto written = ::write(std::atoi(fd), line.data(), line.size());
    }
    ::_exit(0);
}

class FirstContent : public QObject {
public:
    FirstContent(QString target, QObject* parent) : QObject(parent), target_(std::move(target)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Paint:
            if (isTarget(watched)) {
                drawn_ = true;
                // A paint outside a window's pass (a direct repaint) ends with the event loop's next turn.
                if (depth_ == 0) QTimer::singleShot(0, [] { report(); });
            }
            return false;
        case QEvent::Expose:
        case QEvent::UpdateRequest: {
            // A window's paint pass: its widgets are painted and the result flushed
            // while the window handles the event. Qt delivers a widget window's
            // deferred update to its top-level widget, which paints and flushes
            // the same way.
            if (!isPaintPass(watched, event->type())) return false;
            ++depth_;
            watched->event(event);
            --depth_;
            if (drawn_) report();
            return true;
        }
        default:
            return false;
        }
    }

private:
    static bool isPaintPass(QObject* watched, QEvent::Type type) {
        if (qobject_cast<QWindow*>(watched)) return true;
        auto* widget = qobject_cast<QWidget*>(watched);
        return type == QEvent::UpdateRequest && widget && widget->isWindow();
    }

    bool isTarget(QObject* watched) const {
        auto* widget = qobject_cast<QWidget*>(watched);
        for (; widget; widget = widget->parentWidget()) {
            if (widget->objectName() == target_) return true;
        }
        return false;
    }

    QString target_;
    bool drawn_ = false;
    int depth_ = 0;
};

void watchForTheContent() {
    const char* target = std::getenv("VELMORA_PAINT_TARGET");
    if (!target || !*target) return;
    auto* app = QCoreApplication::instance();
    app->installEventFilter(new FirstContent(QString::fromUtf8(target), app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForTheContent)
