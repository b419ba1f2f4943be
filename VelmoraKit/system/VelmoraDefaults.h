#pragma once
// Typed access to the application's user defaults: the one store of the whole
// system, the closed table of keys it owns, a typed wrapper that pairs a key
// with its default value, the resets and the dot position per application.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "Platform/UserDefaults.h"

namespace velmora {

// The saved dot position of one application.
struct VEWindowPosition {
    bool isRightSide = false;
    double normalizedHeight = 0.0;
    bool operator==(const VEWindowPosition&) const = default;
};

class VelmoraDefaults {
public:
    VelmoraDefaults() = delete;

    // The raw value of each key is its own name, the key text in the store.
    enum class Keys : std::uint8_t {
        device_id,
        store_recordings_locally,
        recordings_location,
        record_headphones_audio,
        visual_search,
        current_version,
        auto_record_meetings,
        auto_transcribe_applications,
        display_prompt,
        first_install_completed,
        show_velmora_in_dock,
        blocklist_categories,
        is_first_install_before_permissions,
        walkthrough,
        completed_onboarding,
        ve_blocked_applications,
        veDotsPositionsDict,
        veDotsInvokedCardIsExpanded,
        zidozeriv_enabled,
        highlighter_enabled,
        extension_installed,
        auto_update_on,
    };
    static constexpr std::size_t keyCount = 22;

    // The store every read and write goes to, created on first use. Setting
    // another store redirects every later operation; null goes back to the
    // application's own store.
    static std::shared_ptr<platform::UserDefaults> shared();
    static void setShared(std::shared_ptr<platform::UserDefaults> store);

    // Both remove every key of the table, in table order; other keys stay.
    static void resetEverythingWithExceptions();
    static void resetInternalOnlyDoNotUse();

    // Dot positions, kept as JSON under veDotsPositionsDict. Saves read, change
    // and write back the whole set without a lock: make them from one thread.
    static void saveNewDotPositionFor(std::string_view bundleIdentifier, bool isRightSide, double normalizedHeight);
    static std::optional<VEWindowPosition> getDotsPositionFor(std::string_view bundleIdentifier);
};

std::string_view rawValue(VelmoraDefaults::Keys key);
template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<VelmoraDefaults::Keys> fromRaw<VelmoraDefaults::Keys>(std::string_view raw);
template <class E> std::span<const E> allCases();
template <> std::span<const VelmoraDefaults::Keys> allCases<VelmoraDefaults::Keys>();

// How a value type is kept in the store: `toObject` gives its stored form,
// `fromObject` gives the value back, or nothing when the stored object is of
// another type.
template <class T, class = void> struct DefaultsValue;

template <> struct DefaultsValue<bool> {
    static QVariant toObject(bool v) { return QVariant(v); }
    static std::optional<bool> fromObject(const QVariant& o) {
        if (o.typeId() != QMetaType::Bool) return std::nullopt;
        return o.toBool();
    }
};

template <class T>
struct DefaultsValue<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static QVariant toObject(T v) {
        if constexpr (std::is_signed_v<T>) return QVariant(static_cast<qlonglong>(v));
        else return QVariant(static_cast<qulonglong>(v));
    }
    static std::optional<T> fromObject(const QVariant& o) {
        switch (o.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong: {
            const qlonglong v = o.toLongLong();
            if (!std::in_range<T>(v)) return std::nullopt;
            return static_cast<T>(v);
        }
        case QMetaType::UInt:
        case QMetaType::ULongLong: {
            const qulonglong v = o.toULongLong();
            if (!std::in_range<T>(v)) return std::nullopt;
            return static_cast<T>(v);
        }
        default:
            return std::nullopt;
        }
    }
};

template <> struct DefaultsValue<double> {
    static QVariant toObject(double v) { return QVariant(v); }
    static std::optional<double> fromObject(const QVariant& o) {
        switch (o.typeId()) {
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return o.toDouble();
        default:
            return std::nullopt;
        }
    }
};

template <> struct DefaultsValue<std::string> {
    static QVariant toObject(const std::string& v) { return QVariant(QString::fromStdString(v)); }
    static std::optional<std::string> fromObject(const QVariant& o) {
        if (o.typeId() != QMetaType::QString) return std::nullopt;
        return o.toString().toStdString();
    }
};

template <> struct DefaultsValue<QByteArray> {
    static QVariant toObject(const QByteArray& v) { return QVariant(v); }
    static std::optional<QByteArray> fromObject(const QVariant& o) {
        if (o.typeId() != QMetaType::QByteArray) return std::nullopt;
        return o.toByteArray();
    }
};

template <> struct DefaultsValue<QDateTime> {
    static QVariant toObject(const QDateTime& v) { return QVariant(v); }
    static std::optional<QDateTime> fromObject(const QVariant& o) {
        if (o.typeId() != QMetaType::QDateTime) return std::nullopt;
        return o.toDateTime();
    }
};

// A folder or file location, kept as its path text.
template <> struct DefaultsValue<std::filesystem::path> {
    static QVariant toObject(const std::filesystem::path& v) { return QVariant(QString::fromStdString(v.string())); }
    static std::optional<std::filesystem::path> fromObject(const QVariant& o) {
        if (o.typeId() != QMetaType::QString) return std::nullopt;
        return std::filesystem::path(o.toString().toStdString());
    }
};

template <class T> struct DefaultsValue<std::vector<T>> {
    static QVariant toObject(const std::vector<T>& v) {
        QVariantList list;
        for (const auto& e : v) list.push_back(DefaultsValue<T>::toObject(e));
        return QVariant(list);
    }
    static std::optional<std::vector<T>> fromObject(const QVariant& o) {
        if (o.typeId() != QMetaType::QVariantList) return std::nullopt;
        std::vector<T> out;
        for (const auto& e : o.toList()) {
            auto v = DefaultsValue<T>::fromObject(e);
            if (!v) return std::nullopt;
            out.push_back(std::move(*v));
        }
        return out;
    }
};

template <class T> struct DefaultsValue<std::map<std::string, T>> {
    static QVariant toObject(const std::map<std::string, T>& v) {
        QVariantMap map;
        for (const auto& [k, e] : v) map.insert(QString::fromStdString(k), DefaultsValue<T>::toObject(e));
        return QVariant(map);
    }
    static std::optional<std::map<std::string, T>> fromObject(const QVariant& o) {
        if (o.typeId() != QMetaType::QVariantMap) return std::nullopt;
        std::map<std::string, T> out;
        const auto map = o.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto v = DefaultsValue<T>::fromObject(it.value());
            if (!v) return std::nullopt;
            out.emplace(it.key().toStdString(), std::move(*v));
        }
        return out;
    }
};

// A typed value in the user defaults, declared with its default. It keeps no
// copy: every read and write goes to `VelmoraDefaults::shared()`.
template <class T> class VelmoraDefault {
public:
    VelmoraDefault(VelmoraDefaults::Keys key, T defaultValue) : key(key), defaultValue(std::move(defaultValue)) {}

    // The stored value, or the default when nothing usable is stored.
    T wrappedValue() const {
        if (auto object = VelmoraDefaults::shared()->object(rawValue(key))) {
            if (auto v = DefaultsValue<T>::fromObject(*object)) return std::move(*v);
        }
        return defaultValue;
    }
    // Stores the value, even when it equals the default.
    void setWrappedValue(const T& value) const {
        VelmoraDefaults::shared()->set(rawValue(key), DefaultsValue<T>::toObject(value));
    }
    // Reads, changes and stores back.
    template <class F> void mutate(F&& change) const {
        T value = wrappedValue();
        std::forward<F>(change)(value);
        setWrappedValue(value);
    }

    VelmoraDefaults::Keys key;
    T defaultValue;
};

} // namespace velmora
