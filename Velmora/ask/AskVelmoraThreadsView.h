#pragma once
// The left column of the Ask page: the "Threads" button that shows or hides
// the list, and the panel with "New Thread" and one tile per thread of the
// thread manager's page (placeholders while it loads in the foreground, the
// error panel with "Try Again" when loading failed). Hidden, the column is 0
// points wide.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace velmora::app {

class ConfirmationView;
class ImageView;
class SheetPresenter;
class ThreadTile;
class ThreadTitleEditor;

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
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();
    void create();
    // The icon and the words, where its focus ring goes.
    QRect contentRect() const;
    AskVelmoraThreadManager& threadManager_;
    QLabel* text_ = nullptr;
    bool hovered_ = false;
    bool creating_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The page's partials as rows, kept by thread id: a newer page, a created,
// deleted or moved thread inserts, removes or moves rows, and a changed
// title, age or current thread repaints only its rows. Main thread only.
class AskVelmoraThreadsModel : public QAbstractListModel {
public:
    enum Role { IdRole = Qt::UserRole + 1, AgeRole, CurrentRole, OwnedRole, PinnedRole };

    explicit AskVelmoraThreadsModel(AskVelmoraThreadManager& threadManager, QObject* parent = nullptr);

    const VmThreadsPtr& threads() const { return threads_; }
    // Follows this page from now on; rows of the same ids stay.
    void setThreads(VmThreadsPtr threads);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The edit role renames the thread (its title pipeline sends it).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    AskVelmoraThreadPartialPtr partial(int row) const;
    // The row of a thread; invalid when the page has none.
    QModelIndex indexOf(const std::string& id) const;
    std::vector<std::string> ids() const;

    // The sequence of ids changed (not only a title or an age).
    std::function<void()> onOrderChanged;
    // Another thread became the manager's current one.
    std::function<void(const std::string& id)> onCurrentChanged;

private:
    struct Row {
        AskVelmoraThreadPartialPtr partial;
        mutable std::optional<QString> age; // written when first asked for
        mutable std::vector<Cancellable> subs; // from when first asked for
    };
    // More rows out of place than this are reordered as one change of layout.
    static constexpr std::size_t kMaxSingleMoves = 16;
    void follow(const std::vector<AskVelmoraThreadPartialPtr>& partials);
    void watch(const Row& row) const;
    void changed(const std::string& id, const QList<int>& roles);
    void reindex() const;

    AskVelmoraThreadManager& threadManager_;
    VmThreadsPtr threads_;
    std::vector<Row> rows_;
    mutable std::unordered_map<std::string_view, int> rowOfId_; // views of the rows' partials' ids
    mutable bool indexStale_ = false;
    std::string currentId_;
    Cancellable pageSubscription_;
    Cancellable currentSubscription_;
};

// The threads of the page, one painted tile per row. Clicks open a thread or
// hit the hovered tile's rename and trash buttons; renaming opens the tile's
// editor; deleting and leaving ask first in a sheet. Scrolls to the top when
// the order of ids changes.
class AskVelmoraThreadsList : public QListView {
public:
    AskVelmoraThreadsList(VmThreadsPtr threads, AskVelmoraThreadManager& threadManager, QWidget* parent = nullptr);
    ~AskVelmoraThreadsList() override;

    const VmThreadsPtr& threads() const { return model_->threads(); }
    // A newer page: rows of the same threads stay.
    void setThreads(VmThreadsPtr threads);
    AskVelmoraThreadsModel& rows() const { return *model_; }
    int scrollsToTop() const { return scrollsToTop_; }

    // A thread's row in viewport coordinates, laid out now; empty when there is none.
    QRect rowRect(const std::string& id);
    // Its rename and trash buttons while it is hovered, in viewport coordinates.
    QRect renameRect(const std::string& id);
    QRect trashRect(const std::string& id);

    std::optional<std::string> hoveredId() const { return hovered_; }
    bool isEditing(const std::string& id) const;
    ThreadTitleEditor* titleEditor(const std::string& id) const;
    // The thread whose delete or leave sheet is open.
    std::optional<std::string> deleteModalId() const { return deleteModal_; }
    SheetPresenter* deleteSheet() const { return sheet_; }
    // The current row is ringed while the keyboard brought the focus here.
    bool showsFocusMark() const { return keyboardFocus_; }

    void startRenaming(const std::string& id);
    void setDeleteModal(std::optional<std::string> id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;

private:
    enum class Part { tile, rename, trash };
    struct Hit {
        std::string id;
        Part part;
        bool operator==(const Hit&) const = default;
    };
    std::optional<Hit> hitAt(QPoint point);
    void setHovered(std::optional<std::string> id);
    void open(const std::string& id);
    // The keys' current row follows the open thread.
    void followCurrent(const std::string& id);
    void endRenaming(QWidget* editor);
    ConfirmationView* makeConfirmation();

    AskVelmoraThreadManager& threadManager_;
    AskVelmoraThreadsModel* model_;
    ThreadTile* delegate_;
    SheetPresenter* sheet_ = nullptr;
    std::optional<std::string> hovered_;
    std::optional<std::string> deleteModal_;
    std::optional<Hit> pressed_;
    std::map<std::string, QPointer<ThreadTitleEditor>> editors_;
    bool keyboardFocus_ = false;
    int scrollsToTop_ = 0;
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
    // What the panel shows now: the placeholders, the error panel (a VmErrorView) or the list column.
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
