#pragma once
// The search bar of the memory view, the meeting transcript and the source
// selection: a magnifier, a one-line field with a placeholder and, while a
// search is active, a "Clear" button and Escape to end it. The caller owns
// the query text and the active flag.
#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVariantAnimation;

namespace velmora {
class Placeholder;
}

namespace velmora::app {

class HandleKeyPress;
class FocusGuard;

class QueryBar : public QWidget {
public:
    template <class T> struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };

    QueryBar(Binding<QString> query, Binding<bool> isQueryActive, QString placeholder, std::optional<double> barWidth,
             bool isMemoryTopSearchBar, std::function<void()> onSubmit, QWidget* parent = nullptr);

    // Ends the search after the current event: inactive, unfocused, empty.
    void clear();
    // Focus, then active.
    void activate();
    // Activates when the query holds text.
    void activateIfFilled();
    // While the query is empty the active flag follows `active`.
    void setActiveIfEmpty(bool active);
    void focusChanged(bool focused);
    // Redraws after the caller changed the query or the active flag itself.
    void refresh();
    // The width at rest, when it follows the window (none: as wide as it is given).
    void setBarWidth(std::optional<double> width);

    bool isFocused() const { return isFocused_; }
    bool isBarHovered() const { return isBarHovered_; }
    bool isClearButtonHovered() const { return isClearButtonHovered_; }
    QColor backgroundColor() const;
    QColor borderColor() const;
    QLineEdit* field() const { return field_; }
    // The height the bar is settling to (56 active, 40 otherwise or for the memory bar).
    int targetHeight() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool active() const { return isQueryActive_.get ? isQueryActive_.get() : false; }
    QString query() const { return query_.get ? query_.get() : QString(); }
    void setActive(bool active);
    void render();

    Binding<QString> query_;
    Binding<bool> isQueryActive_;
    std::optional<double> barWidth_;
    bool isMemoryTopSearchBar_;
    std::function<void()> onSubmit_;
    bool isFocused_ = false;
    bool isBarHovered_ = false;
    bool isClearButtonHovered_ = false;
    bool startWithFocus_;

    QHBoxLayout* row_;
    HandleKeyPress* escape_ = nullptr;
    QLabel* searchIcon_;
    QLineEdit* field_;
    QLabel* placeholderLabel_;
    velmora::Placeholder* fieldStack_;
    QWidget* clearButton_;
    QLabel* clearText_;
    QLabel* clearIcon_;
    QVariantAnimation* heightAnimation_;
    int shownHeight_;
    FocusGuard* focusGuard_;
};

} // namespace velmora::app
