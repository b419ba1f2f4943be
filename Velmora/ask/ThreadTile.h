#pragma once
// One thread of the Ask page's thread list: its title and how long ago it
// changed; while the pointer is over it, rename (own threads) and delete or
// leave (unpinned threads). A click opens the thread. Renaming happens in
// place and ends with Return, Escape or the check mark; deleting and leaving
// ask first in a sheet.
#include <QWidget>

#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/VmThreads.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QHBoxLayout;

namespace velmora::app {

class ConfirmationView;
class SheetPresenter;
class VmButton;
class VmTextField;

class ThreadTile : public QWidget {
public:
    static constexpr int tileHeight = 65;
    // The title's width: idle, hovered, editing.
    static int titleWidth(bool hovered, bool editing);

    ThreadTile(AskVelmoraThreadPartialPtr partial, AskVelmoraThreadManager& threadManager, QWidget* parent = nullptr);

    const AskVelmoraThreadPartialPtr& partial() const { return partial_; }
    // The same thread from a newer page (same id, owner and pin): the tile keeps its state.
    bool canShow(const AskVelmoraThreadPartial& partial) const;
    void setPartial(AskVelmoraThreadPartialPtr partial);
    bool onHover() const { return onHover_; }
    bool isTextFocused() const { return isTextFocused_; }
    bool displayDeleteModal() const { return displayDeleteModal_; }
    bool isCurrent() const;

    VmTextField* titleField() const { return title_; }
    QLabel* ageLabel() const { return age_; }
    // Shown while hovered and not editing; each may be null when it does not apply.
    VmButton* renameButton() const { return rename_; }
    VmButton* trashButton() const { return trash_; }
    VmButton* confirmButton() const { return confirm_; }
    SheetPresenter* deleteSheet() const { return sheet_; }

    void setHovered(bool hovered);
    void setTextFocused(bool focused);
    void setDisplayDeleteModal(bool shown);

    // The sheet's message: the fixed text, then " <title>." in bold (or "."), escaped.
    static QString deleteMessageHtml(bool isMe, const std::string& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    ConfirmationView* makeConfirmation();

    AskVelmoraThreadPartialPtr partial_;
    AskVelmoraThreadManager& threadManager_;
    bool onHover_ = false;
    bool isTextFocused_ = false;
    bool displayDeleteModal_ = false;

    QWidget* card_ = nullptr;
    VmTextField* title_ = nullptr;
    QLabel* age_ = nullptr;
    QWidget* editButtons_ = nullptr;
    VmButton* rename_ = nullptr;
    VmButton* trash_ = nullptr;
    VmButton* confirm_ = nullptr;
    SheetPresenter* sheet_ = nullptr;
    std::vector<Cancellable> partialSubs_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
