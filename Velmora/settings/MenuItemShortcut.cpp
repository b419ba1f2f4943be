#include "Velmora/settings/MenuItemShortcut.h"

#include <functional>
#include <string_view>

#include <QAction>
#include <QPointer>

#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace menu_item_shortcut {
namespace {

using Shortcut = KeyboardShortcuts::Shortcut;
using Name = KeyboardShortcuts::Name;

constexpr std::string_view kBackgroundActivityPrefix = "com.apple.xpc.activity.";

// The action's observation of its name: a child, so it ends with the action.
class Observation : public QObject {
public:
    explicit Observation(QAction& action) : QObject(&action) {}
    Cancellable token;
};

Observation& observationOf(QAction& action) {
    for (QObject* child : action.children()) {
        if (auto* kept = dynamic_cast<Observation*>(child)) return *kept;
    }
    return *new Observation(action);
}

bool inBackgroundActivity() {
    const auto label = DispatchQueue::currentLabel();
    return label && label->starts_with(kBackgroundActivityPrefix);
}

// Runs `change` on the action now when this is the main thread outside a
// background activity, else later on the main queue while the action lives.
void onMainThread(QPointer<QAction> action, std::function<void(QAction&)> change) {
    if (DispatchQueue::main().isCurrent() && !inBackgroundActivity()) {
        if (action) change(*action);
        return;
    }
    DispatchQueue::main().async([action, change = std::move(change)] {
        if (action) change(*action);
    });
}

void setShortcut(QAction& action, const std::optional<Shortcut>& shortcut) {
    action.setShortcut(shortcut ? shortcut->keySequence() : QKeySequence());
}

void show(QPointer<QAction> action, std::optional<Shortcut> shortcut) {
    onMainThread(std::move(action), [shortcut = std::move(shortcut)](QAction& a) { setShortcut(a, shortcut); });
}

} // namespace
} // namespace menu_item_shortcut

void showShortcut(QAction& action, const std::optional<KeyboardShortcuts::Shortcut>& shortcut) {
    menu_item_shortcut::show(QPointer<QAction>(&action), shortcut);
}

void showShortcut(QAction& action, const std::optional<KeyboardShortcuts::Name>& name) {
    using namespace menu_item_shortcut;
    QPointer<QAction> guarded(&action);
    if (!name) {
        onMainThread(guarded, [](QAction& a) {
            setShortcut(a, std::nullopt);
            observationOf(a).token = Cancellable();
        });
        return;
    }
    show(guarded, KeyboardShortcuts::storedShortcut(*name));
    onMainThread(guarded, [name = *name](QAction& a) {
        // Replacing the token ends the observation of the name followed before.
        observationOf(a).token = KeyboardShortcuts::shortcutByNameDidChange().sink([action = QPointer<QAction>(&a), name](const Name& changed) {
            if (changed.rawValue == name.rawValue) show(action, KeyboardShortcuts::storedShortcut(name));
        });
    });
}

} // namespace velmora::app
