#pragma once
// Other applications' accessibility trees: elements, their attributes, and
// observers that report notifications sent by elements of one process.
//
// Every call may be a synchronous request to another application, so it can
// be slow or never answer; callers bound their waits themselves.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace velmora::platform {

// The accessibility interface's error codes (0 is success).
enum class AXError : int {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

// "kAXErrorCannotComplete" and so on; the number for an unknown code.
std::string axErrorName(AXError error);
// A readable description, e.g. "kAXErrorCannotComplete (-25204)".
std::string axErrorDescription(AXError error);

struct AXPoint {
    double x = 0, y = 0;
    bool operator==(const AXPoint&) const = default;
};
struct AXSize {
    double width = 0, height = 0;
    bool operator==(const AXSize&) const = default;
};
struct AXRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const AXRect&) const = default;
};
struct AXRange {
    std::int64_t location = 0, length = 0;
    bool operator==(const AXRange&) const = default;
};
struct AXURL {
    std::string absoluteString;
    bool operator==(const AXURL&) const = default;
};

// Reference to one element of another process. Equal references name the
// same element; a reference stays comparable after its element is gone.
class AccessibilityElement {
public:
    AccessibilityElement() = default;
    AccessibilityElement(std::int32_t pid, std::uint64_t node) : pid_(pid), node_(node) {}

    bool isNull() const { return node_ == 0; }
    // Only for the implementation: where the reference points.
    std::int32_t ownerPid() const { return pid_; }
    std::uint64_t node() const { return node_; }

    bool operator==(const AccessibilityElement&) const = default;
    std::size_t hash() const { return std::hash<std::uint64_t>()(node_) ^ (std::hash<std::int32_t>()(pid_) << 1); }

private:
    std::int32_t pid_ = 0;
    std::uint64_t node_ = 0;
};

// Opaque positions in an element's text, and ranges between two of them.
struct AXTextMarker {
    std::uint64_t node = 0;
    std::int64_t offset = 0;
    bool operator==(const AXTextMarker&) const = default;
};
struct AXTextMarkerRange {
    AXTextMarker start;
    AXTextMarker end;
    bool operator==(const AXTextMarkerRange&) const = default;
};

struct AXValue;
using AXArray = std::vector<AXValue>;

// One attribute value as the interface hands it out, already unpacked.
struct AXValue {
    using Storage = std::variant<std::string, bool, std::int64_t, double, AXURL, AXPoint, AXSize, AXRect, AXRange,
                                 AccessibilityElement, AXTextMarker, AXTextMarkerRange, AXArray>;
    Storage storage;

    AXValue() : storage(std::string()) {}
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, AXValue> && std::is_constructible_v<Storage, T &&>)
    AXValue(T&& v) : storage(std::forward<T>(v)) {}
    AXValue(const char* s) : storage(std::string(s)) {}
    AXValue(int v) : storage(std::int64_t(v)) {}

    template <class T> const T* get() const { return std::get_if<T>(&storage); }
    template <class T> bool is() const { return std::holds_alternative<T>(storage); }
    bool operator==(const AXValue& other) const { return storage == other.storage; }
};

// An observer for one process; each registration names an element and a
// notification. Destroying the observer ends every delivery to it.
class AccessibilityObserver {
public:
    using Callback =
        std::function<void(AccessibilityObserver& observer, const AccessibilityElement& element, const std::string& notification)>;
    virtual ~AccessibilityObserver() = default;
    virtual AXError addNotification(const AccessibilityElement& element, const std::string& notification) = 0;
    virtual AXError removeNotification(const AccessibilityElement& element, const std::string& notification) = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // The application element of a process; none when it cannot be made.
    virtual std::optional<AccessibilityElement> applicationElement(std::int32_t pid) = 0;

    // A missing attribute reads as attributeUnsupported or noValue; a gone
    // element as invalidUIElement.
    virtual std::expected<AXValue, AXError> attribute(const AccessibilityElement& element, std::string_view name) = 0;
    virtual std::expected<std::vector<std::string>, AXError> attributeNames(const AccessibilityElement& element) = 0;
    virtual std::expected<AXValue, AXError> parameterizedAttribute(const AccessibilityElement& element, std::string_view name,
                                                                   const AXValue& parameter) = 0;
    virtual AXError setAttribute(const AccessibilityElement& element, std::string_view name, const AXValue& value) = 0;
    virtual std::expected<std::int32_t, AXError> processIdentifier(const AccessibilityElement& element) = 0;
    // The window server's number of a window element.
    virtual std::expected<std::uint32_t, AXError> windowNumber(const AccessibilityElement& element) = 0;
    virtual std::string describe(const AccessibilityElement& element) = 0;

    // Notifications reach `callback` through the event loop of the thread that
    // creates the observer, one at a time.
    virtual std::expected<std::shared_ptr<AccessibilityObserver>, AXError> createObserver(std::int32_t pid,
                                                                                          AccessibilityObserver::Callback callback) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<Accessibility> shared();
    static void install(std::shared_ptr<Accessibility> accessibility);
};

} // namespace velmora::platform

template <> struct std::hash<velmora::platform::AccessibilityElement> {
    std::size_t operator()(const velmora::platform::AccessibilityElement& e) const noexcept { return e.hash(); }
};
