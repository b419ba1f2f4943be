#pragma once
// Sizes and frames that views report upward once laid out. Several reports
// under one container combine by keeping the first, in tree order.
#include <functional>

#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QWidget>

namespace velmora::app {

struct SizePreferenceKey {
    using Value = QSizeF;
    static constexpr const char* property = "velmoraSizePreference";
    static Value defaultValue() { return {0, 0}; }
    static void reduce(Value&, const Value&) {}  // the value already held wins
};

struct FramePreferenceKey {
    using Value = QRectF;
    static constexpr const char* property = "velmoraFramePreference";
    static Value defaultValue() { return {}; }
    static void reduce(Value&, const Value&) {}
};

template <class Key> void reportPreference(QWidget& view, const typename Key::Value& value) {
    view.setProperty(Key::property, QVariant::fromValue(value));
}

// The combined value the container sees from its descendants (itself first).
template <class Key> typename Key::Value preference(const QWidget& container) {
    auto value = Key::defaultValue();
    bool first = true;
    auto visit = [&](const QWidget& w) {
        const QVariant v = w.property(Key::property);
        if (!v.isValid()) return;
        if (first) value = v.template value<typename Key::Value>();
        else Key::reduce(value, v.template value<typename Key::Value>());
        first = false;
    };
    visit(container);
    for (const QWidget* child : container.findChildren<QWidget*>()) visit(*child);
    return value;
}

// After the first layout and every change of the view's size: reports it
// under SizePreferenceKey and hands (width + extraWidth, height + extraHeight)
// to `setSize`.
void readSize(QWidget& view, std::function<void(QSizeF)> setSize, double extraWidth = 0, double extraHeight = 0);

} // namespace velmora::app
