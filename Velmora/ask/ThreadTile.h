#pragma once
// One thread of the Ask page's thread list, painted by the list's delegate:
// its title and how long ago it changed, the white card of the open thread,
// and, while the pointer is over it, rename (own threads) and delete or leave
// (unpinned threads). Renaming happens in place in the delegate's editor: the
// title field and the check mark, ended by Return, Escape or the check mark.
#include <functional>
#include <string>

#include <QStyledItemDelegate>
#include <QWidget>

#include "Velmora/ask/VmThreads.h"

namespace velmora::app {

class VmButton;
class VmTextField;

// The title field and the check mark over a row being renamed. Every change
// typed goes to the partial's title at once, as its rename pipeline expects.
class ThreadTitleEditor : public QWidget {
public:
    ThreadTitleEditor(AskVelmoraThreadPartialPtr partial, QWidget* parent = nullptr);

    const AskVelmoraThreadPartialPtr& partial() const { return partial_; }
    VmTextField* titleField() const { return title_; }
    VmButton* confirmButton() const { return confirm_; }
    // Shows the partial's title again when it changed elsewhere (a refused
    // rename); a newer page's partial of the same thread takes the typing.
    void setPartial(AskVelmoraThreadPartialPtr partial);

    // Editing is over: Return, Escape or the check mark.
    std::function<void()> onEnd;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void end();

    AskVelmoraThreadPartialPtr partial_;
    VmTextField* title_ = nullptr;
    VmButton* confirm_ = nullptr;
    bool ended_ = false;
};

class ThreadTile : public QStyledItemDelegate {
public:
    static constexpr int tileHeight = 65;
    // The title's width: idle, hovered, editing.
    static int titleWidth(bool hovered, bool editing);
    // The sheet's message: the fixed text, then " <title>." in bold (or "."), escaped.
    static QString deleteMessageHtml(bool isMe, const std::string& title);

    // Where a tile's parts lie in its row.
    struct Geometry {
        QRectF card;   // the white card of the open thread
        QRectF title;  // the title, clipped to its width
        QRectF age;
        QRectF rename; // empty when the thread is not the user's
        QRectF trash;  // empty when the thread is pinned
        QRectF editor; // the editor's area while renaming
    };
    static Geometry geometry(const QRect& row, bool hovered, bool editing, bool owned, bool pinned);

    explicit ThreadTile(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The editor ends itself (Return, Escape, check mark); losing the focus does not end it.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velmora::app
