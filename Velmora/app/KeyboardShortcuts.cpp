#include "Velmora/app/KeyboardShortcuts.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <QUuid>

#include "Platform/KeyEvents.h"
#include "Platform/KeyboardInputSource.h"
#include "Velmora/app/CarbonKeyboardShortcuts.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::app {

namespace {

using Shortcut = KeyboardShortcuts::Shortcut;
using Name = KeyboardShortcuts::Name;
using Action = KeyboardShortcuts::Action;

constexpr std::int64_t cmdKey = 0x100, shiftKey = 0x200, optionKey = 0x800, controlKey = 0x1000;
constexpr std::uint32_t keyDownType = 10, keyUpType = 11;

std::string utf8(char32_t c) { return QString::fromUcs4(&c, 1).toStdString(); }

// Key code to text of the keys that type no letter.
const std::unordered_map<std::int64_t, std::string>& specialKeys() {
    static const auto* table = [] {
        auto* t = new std::unordered_map<std::int64_t, std::string>{
            {36, "\u21A9"}, {51, "\u232B"}, {117, "\u2326"}, {119, "\u2198"}, {53, "\u238B"}, {114, "?\u20DD"},
            {115, "\u2196"}, {49, "Space"}, {48, "\u21E5"}, {116, "\u21DE"}, {121, "\u21DF"}, {126, "\u2191"},
            {124, "\u2192"}, {125, "\u2193"}, {123, "\u2190"}, {71, "\u2612\u20E3"}, {65, ".\u20E3"}, {75, "/\u20E3"},
            {76, "\u21A9\u20E3"}, {81, "=\u20E3"}, {78, "-\u20E3"}, {67, "*\u20E3"}, {69, "+\u20E3"}};
        const std::int64_t functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
        for (int i = 0; i < 20; ++i) (*t)[functionKeys[i]] = "F" + std::to_string(i + 1);
        const std::int64_t keypad[] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
        for (int i = 0; i < 10; ++i) (*t)[keypad[i]] = std::to_string(i) + "\u20E3";
        return t;
    }();
    return *table;
}

// Key code to the character a menu item takes for keys whose text is longer than one.
const std::unordered_map<std::int64_t, std::string>& functionKeyCharacters() {
    static const auto* table = [] {
        auto* t = new std::unordered_map<std::int64_t, std::string>{{49, " "}};
        const std::int64_t functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
        for (int i = 0; i < 20; ++i) (*t)[functionKeys[i]] = utf8(char32_t(0xF704 + i));
        return t;
    }();
    return *table;
}

// Key codes of the keys this desktop writes by name ("Return", "Left", "F5").
const std::unordered_map<std::int64_t, Qt::Key>& namedKeys() {
    static const auto* table = [] {
        auto* t = new std::unordered_map<std::int64_t, Qt::Key>{
            {36, Qt::Key_Return}, {51, Qt::Key_Backspace}, {117, Qt::Key_Delete}, {119, Qt::Key_End},
            {53, Qt::Key_Escape}, {114, Qt::Key_Help}, {115, Qt::Key_Home}, {49, Qt::Key_Space}, {48, Qt::Key_Tab},
            {116, Qt::Key_PageUp}, {121, Qt::Key_PageDown}, {126, Qt::Key_Up}, {124, Qt::Key_Right},
            {125, Qt::Key_Down}, {123, Qt::Key_Left}, {71, Qt::Key_Clear}};
        const std::int64_t functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
        for (int i = 0; i < 20; ++i) (*t)[functionKeys[i]] = Qt::Key(Qt::Key_F1 + i);
        return t;
    }();
    return *table;
}

std::string storageKey(const Name& name) { return "KeyboardShortcuts_" + name.rawValue; }

// ---- Registry state (main thread)

struct Registry {
    std::vector<Shortcut> registered;
    std::vector<std::pair<Name, std::vector<Action>>> keyDown;
    std::vector<std::pair<Name, std::vector<Action>>> keyUp;
    std::map<std::string, std::map<std::string, Action>> streamKeyDown;
    std::map<std::string, std::map<std::string, Action>> streamKeyUp;
    bool hotKeysActive = true;
    bool menuTracking = false;
    bool handlersSuspended = false;
    bool observingMenus = false;
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

std::vector<Action>* handlersOf(std::vector<std::pair<Name, std::vector<Action>>>& table, const Name& name) {
    for (auto& [n, actions] : table) {
        if (n == name) return &actions;
    }
    return nullptr;
}

// Names with something attached: a handler or a live stream.
std::vector<std::string> namesInUse() {
    auto& r = registry();
    std::vector<std::string> names;
    for (const auto* table : {&r.keyDown, &r.keyUp}) {
        for (const auto& [n, actions] : *table) names.push_back(n.rawValue);
    }
    for (const auto* table : {&r.streamKeyDown, &r.streamKeyUp}) {
        for (const auto& [n, streams] : *table) names.push_back(n);
    }
    return names;
}

bool isRegistered(const Shortcut& shortcut) {
    const auto& list = registry().registered;
    return std::find(list.begin(), list.end(), shortcut) != list.end();
}

// Registered only once the system accepts it.
void registerIfNeeded(const Shortcut& shortcut) {
    if (isRegistered(shortcut)) return;
    if (!CarbonKeyboardShortcuts::registerShortcut(shortcut, &KeyboardShortcuts::dispatchKeyDown, &KeyboardShortcuts::dispatchKeyUp)) {
        return;
    }
    registry().registered.push_back(shortcut);
}

void unregister(const Shortcut& shortcut) {
    CarbonKeyboardShortcuts::unregister(shortcut);
    std::erase(registry().registered, shortcut);
}

// Withdraws the hot key unless another name in use (not among `leaving`) still stores it.
void releaseUnlessShared(const Shortcut& shortcut, const std::vector<std::string>& leaving) {
    for (const auto& name : namesInUse()) {
        if (std::find(leaving.begin(), leaving.end(), name) != leaving.end()) continue;
        if (KeyboardShortcuts::storedShortcut(Name(name)) == shortcut) return;
    }
    unregister(shortcut);
}

void dispatch(const Shortcut& shortcut, bool down) {
    auto& r = registry();
    if (r.handlersSuspended) return;
    // Copies: actions may attach further actions.
    const auto handlers = down ? r.keyDown : r.keyUp;
    for (const auto& [name, actions] : handlers) {
        if (KeyboardShortcuts::storedShortcut(name) != shortcut) continue;
        for (const auto& action : actions) action();
    }
    const auto streams = down ? r.streamKeyDown : r.streamKeyUp;
    for (const auto& [name, actions] : streams) {
        if (KeyboardShortcuts::storedShortcut(Name(name)) != shortcut) continue;
        for (const auto& [id, action] : actions) action();
    }
}

// Menus of the application: while one is open the hot keys are withdrawn.
class MenuTracking : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
        if (!qobject_cast<QMenu*>(watched)) return false;
        open_ += event->type() == QEvent::Show ? 1 : -1;
        open_ = std::max(open_, 0);
        KeyboardShortcuts::setMenuTracking(open_ > 0);
        return false;
    }

private:
    int open_ = 0;
};

} // namespace

// ---- Modifier flags

ModifierFlags ModifierFlags::fromCarbon(std::int64_t carbon) {
    ModifierFlags flags;
    if (carbon & controlKey) flags.rawValue |= control;
    if (carbon & optionKey) flags.rawValue |= option;
    if (carbon & shiftKey) flags.rawValue |= shift;
    if (carbon & cmdKey) flags.rawValue |= command;
    return flags;
}

std::int64_t ModifierFlags::carbonModifiers() const {
    std::int64_t carbon = 0;
    if (rawValue & control) carbon |= controlKey;
    if (rawValue & option) carbon |= optionKey;
    if (rawValue & shift) carbon |= shiftKey;
    if (rawValue & command) carbon |= cmdKey;
    return carbon;
}

std::string ModifierFlags::description() const {
    std::string out;
    if (rawValue & control) out += "\u2303";
    if (rawValue & option) out += "\u2325";
    if (rawValue & shift) out += "\u21E7";
    if (rawValue & command) out += "\u2318";
    if (rawValue & function) out += "\U0001F310\uFE0E";
    return out;
}

// ---- The record

KeyboardShortcuts::Shortcut::Shortcut(std::int64_t keyCode, std::int64_t modifiers)
    : carbonKeyCode(keyCode), carbonModifiers(ModifierFlags::fromCarbon(modifiers).carbonModifiers()) {}

KeyboardShortcuts::Shortcut::Shortcut(Key key, ModifierFlags modifiers) : Shortcut(key.rawValue, modifiers.carbonModifiers()) {}

std::optional<Shortcut> KeyboardShortcuts::Shortcut::fromEvent(std::uint32_t type, const platform::KeyEvent& event) {
    if (type != keyDownType && type != keyUpType) return std::nullopt;
    return Shortcut(std::int64_t(event.keyCode), ModifierFlags{event.flags}.carbonModifiers());
}

std::optional<std::string> KeyboardShortcuts::Shortcut::keyCharacter() const {
    const auto& special = specialKeys();
    if (auto it = special.find(carbonKeyCode); it != special.end()) return it->second;
    // Key codes are 16-bit: anything else has no text.
    if (carbonKeyCode < 0 || carbonKeyCode > 0xFFFF) return std::nullopt;
    return platform::KeyboardInputSource::shared()->keyText(std::uint16_t(carbonKeyCode));
}

std::string KeyboardShortcuts::Shortcut::keyEquivalent() const {
    const std::string text = keyCharacter().value_or("");
    if (characterCount(text) <= 1) return text;
    const auto& table = functionKeyCharacters();
    auto it = table.find(carbonKeyCode);
    return it == table.end() ? std::string() : it->second;
}

std::string KeyboardShortcuts::Shortcut::description() const {
    const auto key = keyCharacter();
    return modifiers().description() + (key ? capitalizedWords(*key) : std::string("\uFFFD"));
}

Qt::KeyboardModifiers KeyboardShortcuts::Shortcut::keyboardModifiers() const {
    // The keys that press each modifier here, as the recorder reads them.
    Qt::KeyboardModifiers keys;
    if (carbonModifiers & cmdKey) keys |= Qt::ControlModifier;
    if (carbonModifiers & controlKey) keys |= Qt::MetaModifier;
    if (carbonModifiers & optionKey) keys |= Qt::AltModifier;
    if (carbonModifiers & shiftKey) keys |= Qt::ShiftModifier;
    return keys;
}

QKeySequence KeyboardShortcuts::Shortcut::keySequence() const {
    if (auto it = namedKeys().find(carbonKeyCode); it != namedKeys().end()) return QKeySequence(QKeyCombination(keyboardModifiers(), it->second));
    // The equivalent's one character: a letter is the key of its capital.
    const QString text = QString::fromStdString(keyEquivalent());
    QList<uint> codePoints = text.toUcs4();
    Qt::KeyboardModifiers keys = keyboardModifiers();
    // A keypad key's equivalent is its mark in a keycap, one character to the
    // eye: the key is the mark's own key as the keypad sends it.
    if (codePoints.size() == 2 && codePoints.back() == 0x20E3) {
        codePoints.removeLast();
        keys |= Qt::KeypadModifier;
        if (codePoints.front() == 0x21A9) return QKeySequence(QKeyCombination(keys, Qt::Key_Enter));
    }
    if (codePoints.size() != 1) return {};
    const char32_t key = QChar::toUpper(char32_t(codePoints.front()));
    if (key < 0x20 || key == 0x7F) return {};
    return QKeySequence(QKeyCombination(keys, Qt::Key(key)));
}

std::string KeyboardShortcuts::Shortcut::displayText() const {
    const Qt::KeyboardModifiers keys = keyboardModifiers();
    if (auto it = namedKeys().find(carbonKeyCode); it != namedKeys().end()) {
        return QKeySequence(QKeyCombination(keys, it->second)).toString(QKeySequence::NativeText).toStdString();
    }
    // The modifiers' names as the desktop joins them, then the key's own text.
    QString prefix = QKeySequence(QKeyCombination(keys, Qt::Key_A)).toString(QKeySequence::NativeText);
    prefix.chop(1);
    const auto key = keyCharacter();
    return prefix.toStdString() + (key ? capitalizedWords(*key) : std::string("\uFFFD"));
}

std::string KeyboardShortcuts::Shortcut::toJSON() const {
    return "{\"carbonKeyCode\":" + std::to_string(carbonKeyCode) + ",\"carbonModifiers\":" + std::to_string(carbonModifiers) + "}";
}

std::optional<Shortcut> KeyboardShortcuts::Shortcut::fromJSON(std::string_view text) {
    const auto json = JSON::fromData(text);
    if (!json || json->type() != JSON::Type::dictionary) return std::nullopt;
    const auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        const auto& v = (*json)[key];
        if (v.type() != JSON::Type::number) return std::nullopt;
        const double d = v.doubleValue();
        if (d != double(std::int64_t(d))) return std::nullopt;
        return v.int64();
    };
    const auto keyCode = integer("carbonKeyCode");
    const auto modifiers = integer("carbonModifiers");
    if (!keyCode || !modifiers) return std::nullopt;
    Shortcut shortcut;
    shortcut.carbonKeyCode = *keyCode;
    shortcut.carbonModifiers = *modifiers;
    return shortcut;
}

// ---- Names

KeyboardShortcuts::Name::Name(std::string raw, std::optional<Shortcut> fallback)
    : rawValue(std::move(raw)), defaultShortcut(std::move(fallback)) {
    if (defaultShortcut && !VelmoraDefaults::shared()->object(storageKey(*this))) {
        KeyboardShortcuts::assignShortcut(defaultShortcut, *this);
    }
    KeyboardShortcuts::observeMenuTracking();
}

const Name& KeyboardShortcuts::Name::openVelmoraAnywhere() {
    static const auto* name = new Name("openVelmoraAnywhere");
    return *name;
}
const Name& KeyboardShortcuts::Name::openVelmoraTLDR() {
    static const auto* name = new Name("openVelmoraTLDR");
    return *name;
}
const Name& KeyboardShortcuts::Name::openDORInspector() {
    static const auto* name = new Name("openDORInspector");
    return *name;
}
const Name& KeyboardShortcuts::Name::startTranscription() {
    static const auto* name = new Name("startTranscription");
    return *name;
}

std::optional<Shortcut> KeyboardShortcuts::Name::currentShortcut() const { return storedShortcut(*this); }
void KeyboardShortcuts::Name::setCurrentShortcut(std::optional<Shortcut> shortcut) const { assignShortcut(shortcut, *this); }

// ---- Registry

std::function<void(bool)> KeyboardShortcuts::onRecordingEnded;
std::function<void()> KeyboardShortcuts::onRecordingCancelled;

PassthroughSubject<Name>& KeyboardShortcuts::shortcutByNameDidChange() {
    static auto* subject = new PassthroughSubject<Name>();
    return *subject;
}

std::optional<Shortcut> KeyboardShortcuts::storedShortcut(const Name& name) {
    const auto stored = VelmoraDefaults::shared()->object(storageKey(name));
    if (!stored) return std::nullopt;
    return Shortcut::fromJSON(stored->toString().toStdString());
}

void KeyboardShortcuts::assignShortcut(std::optional<Shortcut> shortcut, const Name& name) {
    const auto old = storedShortcut(name);
    if (shortcut) {
        const std::string text = shortcut->toJSON();
        if (old) releaseUnlessShared(*old, {name.rawValue});
        registerIfNeeded(*shortcut);
        VelmoraDefaults::shared()->set(storageKey(name), QVariant(QString::fromStdString(text)));
        announceChange(name);
        return;
    }
    if (!old) return;
    if (!name.defaultShortcut) VelmoraDefaults::shared()->removeObject(storageKey(name));
    else VelmoraDefaults::shared()->set(storageKey(name), QVariant(false));
    releaseUnlessShared(*old, {name.rawValue});
    announceChange(name);
}

void KeyboardShortcuts::restoreDefaults(const std::vector<Name>& names) {
    for (const auto& name : names) assignShortcut(name.defaultShortcut, name);
}

void KeyboardShortcuts::addKeyDownHandler(const Name& name, Action action) {
    auto& r = registry();
    if (auto* actions = handlersOf(r.keyDown, name)) actions->push_back(std::move(action));
    else r.keyDown.emplace_back(name, std::vector<Action>{std::move(action)});
    if (auto stored = storedShortcut(name)) registerIfNeeded(*stored);
}

void KeyboardShortcuts::addKeyUpHandler(const Name& name, Action action) {
    auto& r = registry();
    if (auto* actions = handlersOf(r.keyUp, name)) actions->push_back(std::move(action));
    else r.keyUp.emplace_back(name, std::vector<Action>{std::move(action)});
    if (auto stored = storedShortcut(name)) registerIfNeeded(*stored);
}

void KeyboardShortcuts::clearKeyHandlers() {
    auto& r = registry();
    std::vector<Shortcut> handled, streamed;
    for (const auto* table : {&r.keyDown, &r.keyUp}) {
        for (const auto& [name, actions] : *table) {
            if (auto s = storedShortcut(name)) handled.push_back(*s);
        }
    }
    for (const auto* table : {&r.streamKeyDown, &r.streamKeyUp}) {
        for (const auto& [name, streams] : *table) {
            if (auto s = storedShortcut(Name(name))) streamed.push_back(*s);
        }
    }
    for (const auto& s : handled) {
        if (std::find(streamed.begin(), streamed.end(), s) == streamed.end()) unregister(s);
    }
    r.keyDown.clear();
    r.keyUp.clear();
}

void KeyboardShortcuts::activate(const std::vector<Name>& names) {
    for (const auto& name : names) {
        if (auto s = storedShortcut(name)) registerIfNeeded(*s);
    }
}

void KeyboardShortcuts::deactivate(const std::vector<Name>& names) {
    std::vector<std::string> leaving;
    for (const auto& name : names) leaving.push_back(name.rawValue);
    for (const auto& name : names) {
        if (auto s = storedShortcut(name)) releaseUnlessShared(*s, leaving);
    }
}

ShortcutEventStream KeyboardShortcuts::eventStream(const Name& name) {
    return [raw = name.rawValue](std::function<void(ShortcutEventType)> yield) -> std::function<void()> {
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        DispatchQueue::main().async([raw, id, yield] {
            auto& r = registry();
            r.streamKeyDown[raw][id] = [yield] { yield(ShortcutEventType::keyDown); };
            r.streamKeyUp[raw][id] = [yield] { yield(ShortcutEventType::keyUp); };
            if (auto s = storedShortcut(Name(raw))) registerIfNeeded(*s);
        });
        // Runs after the set-up above (the main queue keeps order), so nothing is left behind.
        return [raw, id] {
            DispatchQueue::main().async([raw, id] {
                auto& r = registry();
                for (auto* table : {&r.streamKeyDown, &r.streamKeyUp}) {
                    auto it = table->find(raw);
                    if (it == table->end()) continue;
                    it->second.erase(id);
                    if (it->second.empty()) table->erase(it);
                }
                if (auto s = storedShortcut(Name(raw))) releaseUnlessShared(*s, {});
            });
        };
    };
}

ShortcutEventStream KeyboardShortcuts::eventStream(EventType type, const Name& name) {
    const ShortcutEventType wanted = type == EventType::keyDown ? ShortcutEventType::keyDown : ShortcutEventType::keyUp;
    return [all = eventStream(name), wanted](std::function<void(ShortcutEventType)> yield) {
        return all([wanted, yield = std::move(yield)](ShortcutEventType event) {
            if (event == wanted) yield(event);
        });
    };
}

KeyboardShortcuts::SignalStream KeyboardShortcuts::signalStream(EventType type, const Name& name) {
    return [raw = name.rawValue, down = type == EventType::keyDown](std::function<void()> yield) -> std::function<void()> {
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        auto& r = registry();
        (down ? r.streamKeyDown : r.streamKeyUp)[raw][id] = std::move(yield);
        if (auto s = storedShortcut(Name(raw))) registerIfNeeded(*s);
        return [raw, id, down] {
            auto& table = down ? registry().streamKeyDown : registry().streamKeyUp;
            auto it = table.find(raw);
            if (it == table.end() || !it->second.erase(id)) return;
            if (it->second.empty()) table.erase(it);
            if (auto s = storedShortcut(Name(raw))) releaseUnlessShared(*s, {});
        };
    };
}

void KeyboardShortcuts::announceChange(const Name& name) { shortcutByNameDidChange().send(name); }

void KeyboardShortcuts::observeMenuTracking() {
    auto& r = registry();
    if (r.observingMenus || !qApp) return;
    r.observingMenus = true;
    qApp->installEventFilter(new MenuTracking);
}

bool KeyboardShortcuts::hotKeysActive() { return registry().hotKeysActive; }
void KeyboardShortcuts::setHotKeysActive(bool active) {
    if (std::exchange(registry().hotKeysActive, active) != active) CarbonKeyboardShortcuts::updateEventHandler();
}
bool KeyboardShortcuts::menuTracking() { return registry().menuTracking; }
void KeyboardShortcuts::setMenuTracking(bool tracking) {
    if (std::exchange(registry().menuTracking, tracking) != tracking) CarbonKeyboardShortcuts::updateEventHandler();
}
bool KeyboardShortcuts::handlersSuspended() { return registry().handlersSuspended; }
void KeyboardShortcuts::setHandlersSuspended(bool suspended) { registry().handlersSuspended = suspended; }

std::vector<Shortcut> KeyboardShortcuts::registeredShortcuts() { return registry().registered; }

void KeyboardShortcuts::dispatchKeyDown(const Shortcut& shortcut) { dispatch(shortcut, true); }
void KeyboardShortcuts::dispatchKeyUp(const Shortcut& shortcut) { dispatch(shortcut, false); }

void KeyboardShortcuts::resetForTesting() {
    auto& r = registry();
    r.registered.clear();
    r.keyDown.clear();
    r.keyUp.clear();
    r.streamKeyDown.clear();
    r.streamKeyUp.clear();
    r.hotKeysActive = true;
    r.menuTracking = false;
    r.handlersSuspended = false;
    CarbonKeyboardShortcuts::resetForTesting();
}

// ---- The application's shortcuts

std::string_view rawValue(KeyboardShortcutType type) {
    switch (type) {
    case KeyboardShortcutType::openVelmoraAnywhere: return "openVelmoraAnywhere";
    case KeyboardShortcutType::openVelmoraTLDR: return "openVelmoraTLDR";
    case KeyboardShortcutType::openDORInspector: return "openDORInspector";
    case KeyboardShortcutType::startTranscription: return "startTranscription";
    }
    return {};
}

std::optional<KeyboardShortcutType> keyboardShortcutTypeFromRaw(std::string_view raw) {
    for (auto type : {KeyboardShortcutType::openVelmoraAnywhere, KeyboardShortcutType::openVelmoraTLDR,
                      KeyboardShortcutType::openDORInspector, KeyboardShortcutType::startTranscription}) {
        if (rawValue(type) == raw) return type;
    }
    return std::nullopt;
}

const KeyboardShortcuts::Name& shortcutName(KeyboardShortcutType type) {
    switch (type) {
    case KeyboardShortcutType::openVelmoraAnywhere: return KeyboardShortcuts::Name::openVelmoraAnywhere();
    case KeyboardShortcutType::openVelmoraTLDR: return KeyboardShortcuts::Name::openVelmoraTLDR();
    case KeyboardShortcutType::openDORInspector: return KeyboardShortcuts::Name::openDORInspector();
    case KeyboardShortcutType::startTranscription: return KeyboardShortcuts::Name::startTranscription();
    }
    return KeyboardShortcuts::Name::openVelmoraAnywhere();
}

} // namespace velmora::app
