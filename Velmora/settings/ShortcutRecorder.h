#pragma once
// The field in which the user records a name's global shortcut. It shows the
// stored shortcut; focusing it starts recording, and the next key press is
// stored through the registry. Escape, Tab, a click outside or the window
// losing focus end recording and show the stored shortcut again; Delete
// empties the field through its clear button, which clears the shortcut.
//
//   auto* field = new KeyboardShortcuts::Recorder(shortcutName(type), {{font, Qt::white}}, [](auto s) { ... });
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

#include "Velmora/app/KeyboardShortcuts.h"
#include "VelmoraKit/core/Cancellable.h"

class QKeyEvent;

namespace velmora::app {

class KeyboardShortcuts::Recorder : public QLineEdit {
public:
    using CustomFont = std::pair<QFont, QColor>;
    using OnChange = std::function<void(std::optional<Shortcut>)>;
    static constexpr int minimumWidth = 130;

    Recorder(const Name& name, std::optional<CustomFont> customFont = std::nullopt, OnChange onChange = {},
             QWidget* parent = nullptr);
    ~Recorder() override;

    // A recorder with a label before it on its first baseline (formLabeled):
    // the title as text, in the field's standard look, or a label of the caller's.
    static QWidget* labeled(const QString& title, const Name& name, OnChange onChange = {}, QWidget* parent = nullptr);
    static QWidget* labeled(const Name& name, OnChange onChange, QWidget* label, QWidget* parent = nullptr);

    const Name& shortcutName() const { return name_; }
    // A name with another raw value shows that name's shortcut.
    void setShortcutName(const Name& name);
    bool isRecording() const { return recording_; }
    // The text shown for a shortcut, as this desktop writes shortcuts.
    static QString shortcutText(const Shortcut& shortcut);
    // The shortcut a Qt key press stands for; none for a key with no code here.
    static std::optional<Shortcut> shortcutFor(int qtKey, Qt::KeyboardModifiers modifiers);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showText(const QString& text, bool asPlaceholder);
    void showStoredShortcut();
    void startRecording();
    void stopRecording(bool windowResigned);
    // True when the press was taken as recording input.
    bool recordKey(QKeyEvent& key);
    void textWasEdited(const QString& text);
    void endEditing();

    Name name_;
    std::optional<CustomFont> customFont_;
    OnChange onChange_;
    bool recording_ = false;
    bool emptiedByUser_ = false;
    Cancellable nameChange_;
};

} // namespace velmora::app
