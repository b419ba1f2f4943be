#pragma once
// Watching the application's own events (an owned monitor that removes
// itself, and one that filters the queued events each time the main loop is
// about to wait), values tied to an object's lifetime, rows whose controls
// share one leading edge, and Carbon modifier bits as modifier flags.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>

class QGridLayout;
class QWidget;

namespace velmora::app {

// Event type numbers as the monitors' masks count them (bit = 1 << type).
enum class LocalEventType : int {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
};
using LocalEventMask = std::uint64_t;
constexpr LocalEventMask maskOf(LocalEventType type) { return LocalEventMask{1} << static_cast<int>(type); }

struct LocalEvent {
    int type = 0;  // a LocalEventType number, or any other
    int key = 0;   // Qt::Key for key events
    std::uint64_t modifierFlags = 0;
    std::string characters;
    bool operator==(const LocalEvent&) const = default;
};

// Calls `callback` with the application's events of the masked types
// (mouse buttons, keys) before their widgets see them; a callback that
// returns nothing swallows the event. Removed when released.
class LocalEventMonitor {
public:
    using Callback = std::function<std::optional<LocalEvent>(const LocalEvent&)>;
    LocalEventMonitor(LocalEventMask events, Callback callback);
    ~LocalEventMonitor();
    LocalEventMonitor(const LocalEventMonitor&) = delete;
    LocalEventMonitor& operator=(const LocalEventMonitor&) = delete;

    LocalEventMonitor& start();
    bool isStarted() const { return monitor_ != nullptr; }

private:
    LocalEventMask events_;
    Callback callback_;
    QPointer<QObject> monitor_;
};

// The queue the run-loop monitor drains; the application's is in memory and
// filled by the platform's event source (and by tests).
class LocalEventQueue {
public:
    virtual ~LocalEventQueue() = default;
    virtual std::optional<LocalEvent> nextEvent() = 0;
    virtual void postEvent(const LocalEvent& event, bool atStart) = 0;
    static LocalEventQueue& application();
};

class InMemoryEventQueue : public LocalEventQueue {
public:
    std::optional<LocalEvent> nextEvent() override;
    void postEvent(const LocalEvent& event, bool atStart) override;
    std::deque<LocalEvent> events;
};

// Each time the main loop is about to wait (while started): takes every
// queued event first, passes those of the masked types (and any type 64 or
// above) to the callback, and posts the kept ones back at the end of the
// queue in their order.
class RunLoopLocalEventMonitor {
public:
    using Callback = LocalEventMonitor::Callback;
    RunLoopLocalEventMonitor(LocalEventMask events, std::string runLoopMode, Callback callback,
                             LocalEventQueue& queue = LocalEventQueue::application());
    ~RunLoopLocalEventMonitor();
    RunLoopLocalEventMonitor(const RunLoopLocalEventMonitor&) = delete;
    RunLoopLocalEventMonitor& operator=(const RunLoopLocalEventMonitor&) = delete;

    void start();
    void stop();
    bool isStarted() const { return observer_ != nullptr; }
    const std::string& runLoopMode() const { return runLoopMode_; }
    // One pass, as the observer runs it.
    void drain();

private:
    LocalEventMask events_;
    std::string runLoopMode_;
    Callback callback_;
    LocalEventQueue& queue_;
    QPointer<QObject> observer_;
};

enum class AssociationPolicy : int { assign = 0, retainNonatomic = 1, copyNonatomic = 3, retain = 0x301, copy = 0x303 };

// One slot on every object: a value kept for the object's lifetime.
template <class Value> class ObjectAssociation {
public:
    explicit ObjectAssociation(AssociationPolicy policy = AssociationPolicy::retainNonatomic) : policy_(policy) {}
    ~ObjectAssociation() {
        for (auto& [object, entry] : values_) QObject::disconnect(entry.connection);
    }
    ObjectAssociation(const ObjectAssociation&) = delete;
    ObjectAssociation& operator=(const ObjectAssociation&) = delete;

    AssociationPolicy policy() const { return policy_; }

    // An empty value removes it.
    void set(QObject* object, std::optional<Value> value) {
        if (!object) return;
        auto it = values_.find(object);
        if (it != values_.end()) {
            QObject::disconnect(it->second.connection);
            values_.erase(it);
        }
        if (!value) return;
        auto connection = QObject::connect(object, &QObject::destroyed, [this, object] { values_.erase(object); });
        values_.emplace(object, Entry{std::move(*value), connection});
    }
    const Value* get(const QObject* object) const {
        auto it = values_.find(const_cast<QObject*>(object));
        return it == values_.end() ? nullptr : &it->second.value;
    }

private:
    struct Entry {
        Value value;
        QMetaObject::Connection connection;
    };
    AssociationPolicy policy_;
    std::map<QObject*, Entry> values_;
};

// A label followed by its control in `rows`: every control added this way
// starts at one shared leading edge.
void addLabeledRow(QGridLayout& rows, QWidget* label, QWidget* control);

// Carbon modifier bits (control 0x1000, option 0x800, shift 0x200, command
// 0x100) as modifier flags (0x40000, 0x80000, 0x20000, 0x100000); other bits
// are ignored.
std::uint64_t modifierFlags(int carbonModifiers);

} // namespace velmora::app
