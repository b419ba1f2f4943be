#include "Platform/sim/SimulatedAccessibility.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <algorithm>
#include <fmt/format.h>
#include <thread>

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform {

namespace {
FacilitySlot<Accessibility>& slot() {
    static FacilitySlot<Accessibility> s([] { return std::make_shared<sim::SimulatedAccessibility>(); });
    return s;
}
} // namespace

std::shared_ptr<Accessibility> Accessibility::shared() { return slot().get(); }
void Accessibility::install(std::shared_ptr<Accessibility> accessibility) { slot().install(std::move(accessibility)); }

std::string axErrorName(AXError error) {
    switch (error) {
    case AXError::success: return "kAXErrorSuccess";
    case AXError::failure: return "kAXErrorFailure";
    case AXError::illegalArgument: return "kAXErrorIllegalArgument";
    case AXError::invalidUIElement: return "kAXErrorInvalidUIElement";
    case AXError::invalidUIElementObserver: return "kAXErrorInvalidUIElementObserver";
    case AXError::cannotComplete: return "kAXErrorCannotComplete";
    case AXError::attributeUnsupported: return "kAXErrorAttributeUnsupported";
    case AXError::actionUnsupported: return "kAXErrorActionUnsupported";
    case AXError::notificationUnsupported: return "kAXErrorNotificationUnsupported";
    case AXError::notImplemented: return "kAXErrorNotImplemented";
    case AXError::notificationAlreadyRegistered: return "kAXErrorNotificationAlreadyRegistered";
    case AXError::notificationNotRegistered: return "kAXErrorNotificationNotRegistered";
    case AXError::apiDisabled: return "kAXErrorAPIDisabled";
    case AXError::noValue: return "kAXErrorNoValue";
    case AXError::parameterizedAttributeUnsupported: return "kAXErrorParameterizedAttributeUnsupported";
    case AXError::notEnoughPrecision: return "kAXErrorNotEnoughPrecision";
    }
    return std::to_string(static_cast<int>(error));
}

std::string axErrorDescription(AXError error) {
    return fmt::format("{} ({})", axErrorName(error), static_cast<int>(error));
}

} // namespace velmora::platform

namespace velmora::platform::sim {

namespace {

constexpr auto hangCap = std::chrono::seconds(120);

// Sleeping is too coarse for the sub-millisecond latencies of large trees.
void waitPrecisely(std::chrono::microseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    if (d > std::chrono::milliseconds(2)) std::this_thread::sleep_for(d - std::chrono::milliseconds(1));
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// One observer of one process; registrations are guarded by the simulation's lock.
class SimulatedAccessibility::Observer final : public AccessibilityObserver, public std::enable_shared_from_this<Observer> {
public:
    Observer(std::weak_ptr<SimulatedAccessibility> sim, std::int32_t pid, Callback callback)
        : sim_(std::move(sim)), pid_(pid), callback_(std::move(callback)), context_(new QObject) {}

    ~Observer() override {
        if (context_->thread() == QThread::currentThread()) {
            delete context_;
        } else {
            context_->deleteLater();
        }
    }

    AXError addNotification(const AccessibilityElement& element, const std::string& notification) override {
        auto sim = sim_.lock();
        if (!sim) return AXError::invalidUIElementObserver;
        sim->waitForApplication(pid_, Calls::registrations);
        std::lock_guard guard(sim->lock_);
        auto app = sim->apps_.find(pid_);
        if (app == sim->apps_.end()) return AXError::invalidUIElement;
        app->second.addAttempts[notification]++;
        auto scripted = app->second.addErrors.find(notification);
        if (scripted != app->second.addErrors.end() && !scripted->second.empty()) {
            const auto error = scripted->second.front();
            scripted->second.pop_front();
            return error;
        }
        const auto* node = sim->findNode(element.node());
        if (!node || !node->valid || node->pid != pid_) return AXError::invalidUIElement;
        if (!registrations_.insert({element.node(), notification}).second) return AXError::notificationAlreadyRegistered;
        return AXError::success;
    }

    AXError removeNotification(const AccessibilityElement& element, const std::string& notification) override {
        auto sim = sim_.lock();
        if (!sim) return AXError::invalidUIElementObserver;
        sim->waitForApplication(pid_, Calls::registrations);
        std::lock_guard guard(sim->lock_);
        auto app = sim->apps_.find(pid_);
        if (app != sim->apps_.end()) {
            auto scripted = app->second.removeErrors.find(notification);
            if (scripted != app->second.removeErrors.end() && !scripted->second.empty()) {
                const auto error = scripted->second.front();
                scripted->second.pop_front();
                return error;
            }
        }
        if (registrations_.erase({element.node(), notification}) == 0) return AXError::notificationNotRegistered;
        return AXError::success;
    }

    // Queued to the creating thread's event loop; dropped once the observer is gone.
    void deliver(const AccessibilityElement& element, const std::string& notification) {
        std::weak_ptr<Observer> weak = shared_from_this();
        QMetaObject::invokeMethod(
            context_,
            [weak, element, notification] {
                if (auto self = weak.lock()) {
                    if (self->callback_) self->callback_(*self, element, notification);
                }
            },
            Qt::QueuedConnection);
    }

    std::weak_ptr<SimulatedAccessibility> sim_;
    std::int32_t pid_;
    Callback callback_;
    QObject* context_;
    std::set<std::pair<std::uint64_t, std::string>> registrations_;
};

std::shared_ptr<SimulatedAccessibility> SimulatedAccessibility::install() {
    auto made = std::make_shared<SimulatedAccessibility>();
    Accessibility::install(made);
    std::weak_ptr<SimulatedAccessibility> weak = made;
    SimulatedDesktop::shared().registerFacility("Accessibility", [weak] {
        if (auto s = weak.lock()) s->reset();
    });
    return made;
}

std::shared_ptr<SimulatedAccessibility> SimulatedAccessibility::current() {
    if (auto s = std::dynamic_pointer_cast<SimulatedAccessibility>(Accessibility::shared())) return s;
    return install();
}

AccessibilityElement SimulatedAccessibility::ref(std::uint64_t id) const {
    auto it = nodes_.find(id);
    return AccessibilityElement(it == nodes_.end() ? 0 : it->second.pid, id);
}

const SimulatedAccessibility::Node* SimulatedAccessibility::findNode(std::uint64_t id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

SimulatedAccessibility::Node* SimulatedAccessibility::findNode(std::uint64_t id) {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

void SimulatedAccessibility::waitForApplication(std::int32_t pid, Calls call) {
    std::chrono::microseconds latency{0};
    {
        std::unique_lock lock(lock_);
        auto app = apps_.find(pid);
        if (app == apps_.end()) return;
        if (app->second.hanging && (app->second.hangingCalls == Calls::all || call == Calls::registrations)) {
            const auto generation = generation_;
            hangReleased_.wait_for(lock, hangCap, [&] {
                auto a = apps_.find(pid);
                return generation_ != generation || a == apps_.end() || !a->second.hanging;
            });
        }
        app = apps_.find(pid);
        if (app != apps_.end()) latency = app->second.latency;
    }
    if (latency.count() > 0) waitPrecisely(latency);
}

// ---- Accessibility

std::optional<AccessibilityElement> SimulatedAccessibility::applicationElement(std::int32_t pid) {
    std::lock_guard guard(lock_);
    auto app = apps_.find(pid);
    if (app == apps_.end() || app->second.root == 0) return std::nullopt;
    return AccessibilityElement(pid, app->second.root);
}

std::string SimulatedAccessibility::textOf(std::uint64_t id) const {
    const auto* node = findNode(id);
    if (!node) return {};
    for (const auto& [name, value] : node->attributes) {
        if (name == "AXValue") {
            if (auto s = value.get<std::string>()) return *s;
        }
    }
    return {};
}

std::optional<AXValue> SimulatedAccessibility::readLocked(const Node& node, std::uint64_t id, std::string_view name) const {
    // A leaf has no children to read unless its description gives an empty list ("AXChildren": []).
    if (name == "AXChildren" && !node.children.empty()) {
        AXArray children;
        for (auto child : node.children) children.push_back(ref(child));
        return AXValue(std::move(children));
    }
    if (name == "AXParent") {
        if (node.parent == 0) return std::nullopt;
        return AXValue(ref(node.parent));
    }
    for (const auto& [n, value] : node.attributes) {
        if (n == name) return value;
    }
    // Unless given, an element's window is the window it lies in (a window's is itself).
    if (name == "AXWindow") {
        for (std::uint64_t at = id; at != 0;) {
            const auto* n = findNode(at);
            if (!n) break;
            for (const auto& [attribute, value] : n->attributes) {
                if (attribute == "AXRole" && value == AXValue("AXWindow")) return AXValue(ref(at));
            }
            at = n->parent;
        }
        return std::nullopt;
    }
    if (node.textMarkers) {
        const auto length = qs(textOf(id)).size();
        if (name == "AXStartTextMarker") return AXValue(AXTextMarker{id, 0});
        if (name == "AXEndTextMarker") return AXValue(AXTextMarker{id, length});
        if (name == "AXSelectedTextMarkerRange") {
            AXRange selection{length, 0};
            for (const auto& [n, value] : node.attributes) {
                if (n == "AXSelectedTextRange") {
                    if (auto r = value.get<AXRange>()) selection = *r;
                }
            }
            return AXValue(AXTextMarkerRange{{id, selection.location}, {id, selection.location + selection.length}});
        }
    }
    return std::nullopt;
}

std::expected<AXValue, AXError> SimulatedAccessibility::attribute(const AccessibilityElement& element, std::string_view name) {
    waitForApplication(element.ownerPid());
    std::lock_guard guard(lock_);
    ++reads_;
    const auto* node = findNode(element.node());
    if (!node || !node->valid) return std::unexpected(AXError::invalidUIElement);
    auto value = readLocked(*node, element.node(), name);
    if (!value) return std::unexpected(AXError::attributeUnsupported);
    return *value;
}

std::expected<std::vector<std::string>, AXError> SimulatedAccessibility::attributeNames(const AccessibilityElement& element) {
    waitForApplication(element.ownerPid());
    std::lock_guard guard(lock_);
    ++reads_;
    const auto* node = findNode(element.node());
    if (!node || !node->valid) return std::unexpected(AXError::invalidUIElement);
    std::vector<std::string> names;
    for (const auto& [name, value] : node->attributes) names.push_back(name);
    if (node->parent != 0) names.push_back("AXParent");
    if (!node->children.empty()) names.push_back("AXChildren");
    if (node->textMarkers) {
        for (const char* n : {"AXStartTextMarker", "AXEndTextMarker", "AXSelectedTextMarkerRange"}) names.push_back(n);
    }
    return names;
}

std::expected<AXValue, AXError> SimulatedAccessibility::parameterizedAttribute(const AccessibilityElement& element,
                                                                               std::string_view name, const AXValue& parameter) {
    waitForApplication(element.ownerPid());
    std::lock_guard guard(lock_);
    ++reads_;
    const auto* node = findNode(element.node());
    if (!node || !node->valid) return std::unexpected(AXError::invalidUIElement);

    const auto frame = [&] {
        for (const auto& [n, value] : node->attributes) {
            if (n == "AXFrame") {
                if (auto r = value.get<AXRect>()) return *r;
            }
        }
        return AXRect{};
    }();
    // Simulated glyphs are 8 points wide and 16 high, on one line.
    const auto bounds = [&](std::int64_t location, std::int64_t length) {
        return AXRect{frame.x + 8.0 * double(location), frame.y, 8.0 * double(std::max<std::int64_t>(length, 1)), 16.0};
    };
    const auto text = qs(textOf(element.node()));
    const auto inText = [&](std::int64_t location, std::int64_t length) {
        return location >= 0 && length >= 0 && location + length <= text.size();
    };

    if (name == "AXStringForRange" || name == "AXBoundsForRange") {
        const auto* range = parameter.get<AXRange>();
        if (!range) return std::unexpected(AXError::illegalArgument);
        if (!inText(range->location, range->length)) return std::unexpected(AXError::illegalArgument);
        if (name == "AXBoundsForRange") return AXValue(bounds(range->location, range->length));
        return AXValue(text.mid(range->location, range->length).toStdString());
    }
    if (!node->textMarkers) return std::unexpected(AXError::parameterizedAttributeUnsupported);

    if (name == "AXStringForTextMarkerRange" || name == "AXBoundsForTextMarkerRange") {
        const auto* range = parameter.get<AXTextMarkerRange>();
        if (!range || range->start.node != range->end.node) return std::unexpected(AXError::illegalArgument);
        const auto markerText = qs(textOf(range->start.node));
        const auto from = range->start.offset, to = range->end.offset;
        if (from < 0 || to < from || to > markerText.size()) return std::unexpected(AXError::illegalArgument);
        if (name == "AXBoundsForTextMarkerRange") return AXValue(bounds(from, to - from));
        return AXValue(markerText.mid(from, to - from).toStdString());
    }
    if (name == "AXPreviousTextMarkerForTextMarker") {
        const auto* marker = parameter.get<AXTextMarker>();
        if (!marker) return std::unexpected(AXError::illegalArgument);
        if (marker->offset <= 0) return std::unexpected(AXError::noValue);
        return AXValue(AXTextMarker{marker->node, marker->offset - 1});
    }
    if (name == "AXPreviousLineStartTextMarkerForTextMarker") {
        const auto* marker = parameter.get<AXTextMarker>();
        if (!marker) return std::unexpected(AXError::illegalArgument);
        const auto markerText = qs(textOf(marker->node));
        const auto offset = std::clamp<std::int64_t>(marker->offset, 0, markerText.size());
        const auto newline = offset == 0 ? -1 : markerText.lastIndexOf(QLatin1Char('\n'), offset - 1);
        return AXValue(AXTextMarker{marker->node, newline + 1});
    }
    return std::unexpected(AXError::parameterizedAttributeUnsupported);
}

AXError SimulatedAccessibility::setAttribute(const AccessibilityElement& element, std::string_view name, const AXValue& value) {
    waitForApplication(element.ownerPid());
    std::lock_guard guard(lock_);
    auto* node = findNode(element.node());
    if (!node || !node->valid) return AXError::invalidUIElement;
    auto app = apps_.find(node->pid);
    if (app != apps_.end()) {
        auto scripted = app->second.setErrors.find(std::string(name));
        if (scripted != app->second.setErrors.end()) return scripted->second;
    }
    node->writes.emplace_back(std::string(name), value);
    for (auto& [n, v] : node->attributes) {
        if (n == name) {
            v = value;
            return AXError::success;
        }
    }
    node->attributes.emplace_back(std::string(name), value);
    return AXError::success;
}

std::expected<std::int32_t, AXError> SimulatedAccessibility::processIdentifier(const AccessibilityElement& element) {
    std::lock_guard guard(lock_);
    const auto* node = findNode(element.node());
    if (!node) return std::unexpected(AXError::invalidUIElement);
    return node->pid;
}

std::expected<std::uint32_t, AXError> SimulatedAccessibility::windowNumber(const AccessibilityElement& element) {
    waitForApplication(element.ownerPid());
    std::lock_guard guard(lock_);
    const auto* node = findNode(element.node());
    if (!node || !node->valid) return std::unexpected(AXError::invalidUIElement);
    if (!node->windowNumber) return std::unexpected(AXError::failure);
    return *node->windowNumber;
}

std::string SimulatedAccessibility::describe(const AccessibilityElement& element) {
    std::lock_guard guard(lock_);
    const auto* node = findNode(element.node());
    std::string role = "gone";
    if (node && node->valid) {
        for (const auto& [n, v] : node->attributes) {
            if (n == "AXRole") {
                if (auto s = v.get<std::string>()) role = *s;
            }
        }
    }
    return fmt::format("<AXUIElement {:#x} {{pid={}}} {}>", element.node(), element.ownerPid(), role);
}

std::expected<std::shared_ptr<AccessibilityObserver>, AXError> SimulatedAccessibility::createObserver(
    std::int32_t pid, AccessibilityObserver::Callback callback) {
    std::lock_guard guard(lock_);
    auto app = apps_.find(pid);
    if (app == apps_.end() || app->second.root == 0) return std::unexpected(AXError::illegalArgument);
    if (app->second.observerError) return std::unexpected(*app->second.observerError);
    auto observer = std::make_shared<Observer>(weak_from_this(), pid, std::move(callback));
    std::erase_if(observers_, [](const auto& w) { return w.expired(); });
    observers_.push_back(observer);
    return std::static_pointer_cast<AccessibilityObserver>(observer);
}

// ---- Building

AccessibilityElement SimulatedAccessibility::addApplication(std::int32_t pid) {
    std::lock_guard guard(lock_);
    auto& app = apps_[pid];
    if (app.root == 0) {
        app.root = nextNode_++;
        Node node;
        node.pid = pid;
        node.attributes.emplace_back("AXRole", AXValue("AXApplication"));
        nodes_.emplace(app.root, std::move(node));
    }
    return AccessibilityElement(pid, app.root);
}

void SimulatedAccessibility::invalidateLocked(std::uint64_t id) {
    auto* node = findNode(id);
    if (!node) return;
    node->valid = false;
    for (auto child : node->children) invalidateLocked(child);
}

void SimulatedAccessibility::removeApplication(std::int32_t pid) {
    std::lock_guard guard(lock_);
    auto app = apps_.find(pid);
    if (app == apps_.end()) return;
    invalidateLocked(app->second.root);
    apps_.erase(app);
    ++generation_;
    hangReleased_.notify_all();
}

AccessibilityElement SimulatedAccessibility::addElement(const AccessibilityElement& parent, const Attributes& attributes) {
    std::lock_guard guard(lock_);
    auto* p = findNode(parent.node());
    if (!p) return {};
    const auto id = nextNode_++;
    p->children.push_back(id);
    Node node;
    node.pid = p->pid;
    node.parent = parent.node();
    node.attributes = attributes;
    nodes_.emplace(id, std::move(node));
    return AccessibilityElement(parent.ownerPid(), id);
}

void SimulatedAccessibility::removeElement(const AccessibilityElement& element) {
    std::lock_guard guard(lock_);
    auto* node = findNode(element.node());
    if (!node) return;
    if (auto* parent = findNode(node->parent)) std::erase(parent->children, element.node());
    invalidateLocked(element.node());
}

void SimulatedAccessibility::set(const AccessibilityElement& element, const std::string& name, AXValue value) {
    std::lock_guard guard(lock_);
    auto* node = findNode(element.node());
    if (!node) return;
    for (auto& [n, v] : node->attributes) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    node->attributes.emplace_back(name, std::move(value));
}

void SimulatedAccessibility::unset(const AccessibilityElement& element, const std::string& name) {
    std::lock_guard guard(lock_);
    if (auto* node = findNode(element.node())) std::erase_if(node->attributes, [&](const auto& a) { return a.first == name; });
}

std::optional<AXValue> SimulatedAccessibility::peek(const AccessibilityElement& element, const std::string& name) const {
    std::lock_guard guard(lock_);
    const auto* node = findNode(element.node());
    if (!node || !node->valid) return std::nullopt;
    return readLocked(*node, element.node(), name);
}

std::vector<AccessibilityElement> SimulatedAccessibility::childrenOf(const AccessibilityElement& element) const {
    std::lock_guard guard(lock_);
    std::vector<AccessibilityElement> out;
    if (const auto* node = findNode(element.node())) {
        for (auto c : node->children) out.push_back(ref(c));
    }
    return out;
}

std::optional<AccessibilityElement> SimulatedAccessibility::parentOf(const AccessibilityElement& element) const {
    std::lock_guard guard(lock_);
    const auto* node = findNode(element.node());
    if (!node || node->parent == 0) return std::nullopt;
    return ref(node->parent);
}

bool SimulatedAccessibility::isValid(const AccessibilityElement& element) const {
    std::lock_guard guard(lock_);
    const auto* node = findNode(element.node());
    return node && node->valid;
}

void SimulatedAccessibility::setWindowNumber(const AccessibilityElement& element, std::optional<std::uint32_t> number) {
    std::lock_guard guard(lock_);
    if (auto* node = findNode(element.node())) node->windowNumber = number;
}

void SimulatedAccessibility::setTextMarkers(const AccessibilityElement& element, bool enabled) {
    std::lock_guard guard(lock_);
    if (auto* node = findNode(element.node())) node->textMarkers = enabled;
}

void SimulatedAccessibility::setReference(const AccessibilityElement& element, const std::string& reference) {
    std::lock_guard guard(lock_);
    if (auto* node = findNode(element.node())) {
        node->reference = reference;
        references_[reference] = element.node();
    }
}

std::optional<AccessibilityElement> SimulatedAccessibility::element(const std::string& reference) const {
    std::lock_guard guard(lock_);
    auto it = references_.find(reference);
    if (it == references_.end()) return std::nullopt;
    const auto* node = findNode(it->second);
    if (!node || !node->valid) return std::nullopt;
    return ref(it->second);
}

std::vector<AccessibilityElement> SimulatedAccessibility::elementsWhere(std::int32_t pid, const std::string& name,
                                                                        const AXValue& value) const {
    std::lock_guard guard(lock_);
    std::vector<AccessibilityElement> out;
    auto app = apps_.find(pid);
    if (app == apps_.end()) return out;
    std::vector<std::uint64_t> pending{app->second.root};
    while (!pending.empty()) {
        const auto id = pending.front();
        pending.erase(pending.begin());
        const auto* node = findNode(id);
        if (!node || !node->valid) continue;
        if (auto v = readLocked(*node, id, name); v && *v == value) out.push_back(ref(id));
        pending.insert(pending.end(), node->children.begin(), node->children.end());
    }
    return out;
}

void SimulatedAccessibility::post(const AccessibilityElement& element, const std::string& notification) {
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard guard(lock_);
        std::set<std::uint64_t> chain;
        for (auto id = element.node(); id != 0;) {
            chain.insert(id);
            const auto* node = findNode(id);
            id = node ? node->parent : 0;
        }
        for (const auto& weak : observers_) {
            auto observer = weak.lock();
            if (!observer || observer->pid_ != element.ownerPid()) continue;
            for (const auto& [node, name] : observer->registrations_) {
                if (name == notification && chain.contains(node)) {
                    targets.push_back(observer);
                    break;
                }
            }
        }
    }
    for (const auto& observer : targets) observer->deliver(element, notification);
}

// ---- Scripting

void SimulatedAccessibility::setLatency(std::int32_t pid, std::chrono::microseconds latency) {
    std::lock_guard guard(lock_);
    apps_[pid].latency = latency;
}

void SimulatedAccessibility::setHanging(std::int32_t pid, bool hanging, Calls calls) {
    std::lock_guard guard(lock_);
    apps_[pid].hanging = hanging;
    apps_[pid].hangingCalls = calls;
    hangReleased_.notify_all();
}

void SimulatedAccessibility::scriptAddNotificationErrors(std::int32_t pid, const std::string& notification,
                                                         std::vector<AXError> errors) {
    std::lock_guard guard(lock_);
    auto& queue = apps_[pid].addErrors[notification];
    queue.insert(queue.end(), errors.begin(), errors.end());
}

void SimulatedAccessibility::scriptRemoveNotificationErrors(std::int32_t pid, const std::string& notification,
                                                            std::vector<AXError> errors) {
    std::lock_guard guard(lock_);
    auto& queue = apps_[pid].removeErrors[notification];
    queue.insert(queue.end(), errors.begin(), errors.end());
}

void SimulatedAccessibility::setObserverCreationError(std::int32_t pid, std::optional<AXError> error) {
    std::lock_guard guard(lock_);
    apps_[pid].observerError = error;
}

void SimulatedAccessibility::setSetAttributeError(std::int32_t pid, const std::string& name, std::optional<AXError> error) {
    std::lock_guard guard(lock_);
    if (error) {
        apps_[pid].setErrors[name] = *error;
    } else {
        apps_[pid].setErrors.erase(name);
    }
}

// ---- Inspection

int SimulatedAccessibility::registrationCount(const AccessibilityElement& element, const std::string& notification) const {
    std::lock_guard guard(lock_);
    int count = 0;
    for (const auto& weak : observers_) {
        if (auto observer = weak.lock()) count += observer->registrations_.contains({element.node(), notification}) ? 1 : 0;
    }
    return count;
}

int SimulatedAccessibility::registrationCount(std::int32_t pid) const {
    std::lock_guard guard(lock_);
    int count = 0;
    for (const auto& weak : observers_) {
        if (auto observer = weak.lock(); observer && observer->pid_ == pid) count += int(observer->registrations_.size());
    }
    return count;
}

int SimulatedAccessibility::addNotificationAttempts(std::int32_t pid, const std::string& notification) const {
    std::lock_guard guard(lock_);
    auto app = apps_.find(pid);
    if (app == apps_.end()) return 0;
    auto it = app->second.addAttempts.find(notification);
    return it == app->second.addAttempts.end() ? 0 : it->second;
}

int SimulatedAccessibility::liveObservers(std::int32_t pid) const {
    std::lock_guard guard(lock_);
    int count = 0;
    for (const auto& weak : observers_) {
        if (auto observer = weak.lock(); observer && observer->pid_ == pid) ++count;
    }
    return count;
}

std::vector<std::pair<std::string, AXValue>> SimulatedAccessibility::writes(const AccessibilityElement& element) const {
    std::lock_guard guard(lock_);
    const auto* node = findNode(element.node());
    return node ? node->writes : std::vector<std::pair<std::string, AXValue>>{};
}

std::uint64_t SimulatedAccessibility::attributeReads() const {
    std::lock_guard guard(lock_);
    return reads_;
}

void SimulatedAccessibility::reset() {
    std::lock_guard guard(lock_);
    nodes_.clear();
    apps_.clear();
    references_.clear();
    for (const auto& weak : observers_) {
        if (auto observer = weak.lock()) observer->registrations_.clear();
    }
    observers_.clear();
    reads_ = 0;
    ++generation_;
    hangReleased_.notify_all();
}

} // namespace velmora::platform::sim
