#pragma once
// The left column of the Ask page: the "Threads" button that shows or hides
// the list, and the panel with "New Thread" and one tile per thread of the
// thread manager's page (placeholders while it loads in the foreground, the
// error panel when loading failed). Hidden, the column is 0 points wide.
#include <map>
#include <string>

#include <QWidget>

#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace velmora::app {

class ImageView;
class ThreadTile;

// Shows or hides the thread list; its arrow turns with it.
class AskVelmoraThreadsButton : public QWidget {
public:
    static constexpr QSize pillSize{124, 32};
    static constexpr int topPadding = 56;
    static constexpr int trailingPadding = 22;
    // Where the pill is drawn inside the button's padding.
    QRect pillRect() const;
    AskVelmoraThreadsButton(Binding<bool> threadsVisible, QWidget* parent = nullptr);
    bool threadsOnHover() const { return threadsOnHover_; }
    // Called when the flag changed elsewhere.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void toggle();
    Binding<bool> threadsVisible_;
    bool threadsOnHover_ = false;
};

// "New Thread": only its text is clickable; off while a creation runs.
class AskVelmoraNewThreadButton : public QWidget {
public:
    explicit AskVelmoraNewThreadButton(AskVelmoraThreadManager& threadManager, QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }
    bool hovered() const { return hovered_; }
    bool creating() const { return creating_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    void create();
    AskVelmoraThreadManager& threadManager_;
    QLabel* text_ = nullptr;
    bool hovered_ = false;
    bool creating_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One tile per partial of the page, kept by id; scrolls to the top when the order of ids changes.
class AskVelmoraThreadsList : public QWidget {
public:
    AskVelmoraThreadsList(VmThreadsPtr threads, AskVelmoraThreadManager& threadManager, QWidget* parent = nullptr);
    const VmThreadsPtr& threads() const { return threads_; }
    // A newer page: tiles of the same threads stay.
    void setThreads(VmThreadsPtr threads);
    std::vector<ThreadTile*> tiles() const;
    ThreadTile* tile(const std::string& id) const;
    QScrollArea* scrollArea() const { return scroll_; }
    int scrollsToTop() const { return scrollsToTop_; }

private:
    void render(const std::vector<AskVelmoraThreadPartialPtr>& partials);

    VmThreadsPtr threads_;
    AskVelmoraThreadManager& threadManager_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::map<std::string, ThreadTile*> tiles_;
    std::vector<std::string> order_;
    int scrollsToTop_ = 0;
    Cancellable subscription_;
};

// Eight shimmering placeholders.
class AskVelmoraThreadsLoadingList : public QWidget {
public:
    explicit AskVelmoraThreadsLoadingList(QWidget* parent = nullptr);
};

class AskVelmoraThreadsView : public QWidget {
public:
    static constexpr int listWidth = 270;
    static constexpr int columnWidth = listWidth + 54;

    AskVelmoraThreadsView(AskVelmoraThreadManager& threadManager, Binding<bool> threadsVisible, QWidget* parent = nullptr);

    AskVelmoraThreadsButton* threadsButton() const { return button_; }
    QWidget* panel() const { return panel_; }
    // What the panel shows now: the placeholders, the error panel or the list column.
    QWidget* content() const { return content_; }
    AskVelmoraNewThreadButton* newThreadButton() const { return newThread_; }
    AskVelmoraThreadsList* list() const { return list_; }
    // Follows the flag (the root calls it when the flag changes).
    void refreshVisibility();

private:
    void render();

    AskVelmoraThreadManager& threadManager_;
    Binding<bool> threadsVisible_;
    AskVelmoraThreadsButton* button_ = nullptr;
    QWidget* panel_ = nullptr;
    QVBoxLayout* panelLayout_ = nullptr;
    QWidget* content_ = nullptr;
    AskVelmoraNewThreadButton* newThread_ = nullptr;
    AskVelmoraThreadsList* list_ = nullptr;
    int shown_ = -1; // 0 placeholders, 1 error, 2 list
    VmThreadsPtr shownPage_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
