#pragma once
// Small views of the dot's card: a key cap showing a shortcut, a white row
// with a title, a subtitle and an optional shortcut, and the selection colour
// of a text field.
#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "Velmora/ui/helpers/Styles.h"

class QLineEdit;
class QTextEdit;

namespace velmora::app {

class Text;

// The shortcut's text in front of a rounded "neutral-85" cap,
// `shortcutTextWidth` - 8 wide and 24 high.
class VEKeyboardShortcutTextView : public QWidget {
public:
    static constexpr int capHeight = 24;

    VEKeyboardShortcutTextView(QString shortcutText, double shortcutTextWidth, QWidget* parent = nullptr);
    const QString& shortcutText() const { return shortcutText_; }
    // The width a cap needs for `text`: its width at 13 points plus 24.
    static double widthFor(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString shortcutText_;
};

// A pressable white row: the title above the subtitle (when there is one),
// the shortcut's cap at the trailing side when there is one.
class WhiteRowOption : public VelmoraButton {
public:
    WhiteRowOption(QString title, QString subtitle, std::optional<QString> shortcutText, std::function<void()> onPress,
                   QWidget* parent = nullptr);

    Text* titleView() const { return title_; }
    Text* subtitleView() const { return subtitle_; }
    VEKeyboardShortcutTextView* shortcutView() const { return shortcut_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Text* title_ = nullptr;
    Text* subtitle_ = nullptr;
    VEKeyboardShortcutTextView* shortcut_ = nullptr;
    std::function<void()> onPress_;
};

// Keeps the selected text of the field drawn on `color`, also after its text changes.
class TextSelectionModifier : public QObject {
public:
    TextSelectionModifier(QLineEdit& field, QColor color);
    TextSelectionModifier(QTextEdit& editor, QColor color);

private:
    void apply();
    QPointer<QWidget> field_;
    QColor color_;
};

} // namespace velmora::app
