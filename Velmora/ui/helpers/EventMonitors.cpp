#include "Velmora/ui/helpers/EventMonitors.h"

#include <vector>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace velmora::app {
namespace {

constexpr int alwaysPassedTypes = 64;

std::uint64_t flagsOf(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= 0x20000;
    if (modifiers & Qt::MetaModifier) flags |= 0x40000;  // the control key on the platform
    if (modifiers & Qt::AltModifier) flags |= 0x80000;
    if (modifiers & Qt::ControlModifier) flags |= 0x100000;  // the command key on the platform
    return flags;
}

std::optional<LocalEvent> translate(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        const bool press = event.type() == QEvent::MouseButtonPress;
        LocalEventType type;
        if (mouse.button() == Qt::LeftButton) type = press ? LocalEventType::leftMouseDown : LocalEventType::leftMouseUp;
        else if (mouse.button() == Qt::RightButton) type = press ? LocalEventType::rightMouseDown : LocalEventType::rightMouseUp;
        else return std::nullopt;
        return LocalEvent{static_cast<int>(type), 0, flagsOf(mouse.modifiers()), {}};
    }
    case QEvent::MouseMove:
        return LocalEvent{static_cast<int>(LocalEventType::mouseMoved), 0,
                          flagsOf(static_cast<const QMouseEvent&>(event).modifiers()), {}};
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        const auto type = event.type() == QEvent::KeyPress ? LocalEventType::keyDown : LocalEventType::keyUp;
        return LocalEvent{static_cast<int>(type), key.key(), flagsOf(key.modifiers()), key.text().toStdString()};
    }
    default:
        return std::nullopt;
    }
}

bool masked(LocalEventMask mask, int type) {
    return type >= alwaysPassedTypes || (type >= 0 && (mask & (LocalEventMask{1} << type)) != 0);
}

// The application-wide filter of one started monitor.
class MonitorFilter : public QObject {
public:
    MonitorFilter(LocalEventMask events, LocalEventMonitor::Callback& callback)
        : events_(events), callback_(callback) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Widgets only (their window sees each event too), and each event
        // once however far it propagates to parents.
        if (!watched->isWidgetType()) return false;
        auto local = translate(*event);
        if (!local || !masked(events_, local->type)) return false;
        const auto stamp = static_cast<const QInputEvent*>(event)->timestamp();
        if (event == last_ && event->type() == lastType_ && stamp == lastStamp_) return false;  // propagating
        last_ = event;
        lastType_ = event->type();
        lastStamp_ = stamp;
        return !callback_(*local).has_value();
    }

private:
    LocalEventMask events_;
    LocalEventMonitor::Callback& callback_;
    const QEvent* last_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    quint64 lastStamp_ = 0;
};

} // namespace

LocalEventMonitor::LocalEventMonitor(LocalEventMask events, Callback callback)
    : events_(events), callback_(std::move(callback)) {}

LocalEventMonitor::~LocalEventMonitor() { delete monitor_; }

LocalEventMonitor& LocalEventMonitor::start() {
    if (!monitor_ && QCoreApplication::instance()) monitor_ = new MonitorFilter(events_, callback_);
    return *this;
}

LocalEventQueue& LocalEventQueue::application() {
    static InMemoryEventQueue queue;
    return queue;
}

std::optional<LocalEvent> InMemoryEventQueue::nextEvent() {
    if (events.empty()) return std::nullopt;
    LocalEvent event = std::move(events.front());
    events.pop_front();
    return event;
}

void InMemoryEventQueue::postEvent(const LocalEvent& event, bool atStart) {
    if (atStart) events.push_front(event);
    else events.push_back(event);
}

RunLoopLocalEventMonitor::RunLoopLocalEventMonitor(LocalEventMask events, std::string runLoopMode, Callback callback,
                                                   LocalEventQueue& queue)
    : events_(events), runLoopMode_(std::move(runLoopMode)), callback_(std::move(callback)), queue_(queue) {}

RunLoopLocalEventMonitor::~RunLoopLocalEventMonitor() { stop(); }

void RunLoopLocalEventMonitor::start() {
    if (observer_) return;
    auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()
                                                              ? QCoreApplication::instance()->thread()
                                                              : nullptr);
    if (!dispatcher) return;  // no main loop to observe
    observer_ = new QObject;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, observer_, [this] { drain(); });
}

void RunLoopLocalEventMonitor::stop() {
    delete observer_;
    observer_ = nullptr;
}

void RunLoopLocalEventMonitor::drain() {
    // Everything queued is taken before any is handled, so events posted back
    // below are not taken again in this pass.
    std::vector<LocalEvent> taken;
    while (auto event = queue_.nextEvent()) taken.push_back(std::move(*event));
    for (const LocalEvent& event : taken) {
        if (!masked(events_, event.type)) {
            queue_.postEvent(event, false);
            continue;
        }
        if (auto kept = callback_ ? callback_(event) : std::optional<LocalEvent>(event)) queue_.postEvent(*kept, false);
    }
}

void addLabeledRow(QGridLayout& rows, QWidget* label, QWidget* control) {
    const int row = rows.rowCount();
    rows.addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    rows.addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
}

std::uint64_t modifierFlags(int carbonModifiers) {
    std::uint64_t flags = 0;
    if (carbonModifiers & 0x1000) flags |= 0x40000;
    if (carbonModifiers & 0x800) flags |= 0x80000;
    if (carbonModifiers & 0x200) flags |= 0x20000;
    if (carbonModifiers & 0x100) flags |= 0x100000;
    return flags;
}

} // namespace velmora::app
