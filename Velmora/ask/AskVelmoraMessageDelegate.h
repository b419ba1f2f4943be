#pragma once
// Paints the rows of the Ask thread's message list (questions and answers)
// and answers their clicks by hit test: links and citations in an answer's
// text, and text selection by dragging over it. Each row's layout and laid
// out text are kept per row, and redone when its width or content changes.
// Two rows carry a widget: an answer waiting for its stream shows the
// loading animation, and the row under the pointer gets its real buttons
// (hover tint, tooltips, "Copied"); every other row paints their picture.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>

#include "Velmora/ask/AskVelmoraMessage.h"
#include "Velmora/ask/UserMessageWithReferenceView.h"
#include "Velmora/ask/VelmoraResponseMessageView.h"
#include "Velmora/ask/VelmoraResponseText.h"

class QAbstractItemView;

namespace velmora::app {

class AskVelmoraMessagesModel;
class VmTooltipButtonGroup;
enum class VmTooltipOption;

class AskVelmoraMessageDelegate : public QStyledItemDelegate {
public:
    enum class Editor { none, loading, buttons };
    // Under the last row, so the newest message never sits on the list's edge.
    static constexpr int endSpacer = 50;
    struct Actions {
        std::function<void(const AskVelmoraMessagePtr& answer, VmTooltipOption option)> select;
        // A citation clicked: the answer, the cited id and where the click was in the text (fractions of its size).
        std::function<void(const AskVelmoraMessagePtr& answer, const QString& id, QPointF unitPoint)> citation;
    };

    AskVelmoraMessageDelegate(QAbstractItemView& view, Actions actions, QObject* parent = nullptr);
    ~AskVelmoraMessageDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    // The widget the row needs now (`hovered`: the pointer is over it).
    Editor editorFor(const QModelIndex& index, bool hovered) const;
    // The width rows are laid out at: the viewport's less the room of its
    // scroll bar, shown or not, so the bar cannot show and hide without end.
    int rowWidth() const;
    // Forgets what is kept for rows no longer in the model.
    void prune();
    // After the row's message changed: when only its answer's text did, and
    // the row kept its height, the part of the row that looks different now
    // (row coordinates); nothing when the whole row must be drawn again.
    std::optional<QRect> changedPart(const QModelIndex& index) const;
    // The part of the viewport the list is painting now (empty: all of it);
    // a paint lays out the text in sight within a frame's budget.
    void setPaintRect(QRect rect);
    // What paints laid out since the last call: the rows whose text is now
    // another height, how far the row at the list's top moved what was in
    // sight (the list scrolls by it), and whether text in sight is still to
    // be laid out (the list paints again).
    struct LayoutChanges {
        std::vector<QPersistentModelIndex> rows;
        double shift = 0;
        bool unfinished = false;
    };
    LayoutChanges takeLayoutChanges();
    bool hasLayoutChanges() const;

    // For tests and the popover: where things stand in the row, in the row's coordinates.
    const VelmoraResponseText* answerText(const QModelIndex& index) const;
    QRect textRect(const QModelIndex& index) const;
    QRect buttonsRect(const QModelIndex& index) const;
    std::optional<QPoint> linkPoint(const QModelIndex& index, const QString& href) const;
    // A question's layout; null for an answer.
    const UserMessageWithReferenceView::Layout* questionLayout(const QModelIndex& index) const;
    // An answer's layout; null for a question.
    const VelmoraResponseMessageView::Layout* answerLayout(const QModelIndex& index) const;
    QString selectedText() const;

private:
    struct Row;
    const Row& row(const QModelIndex& index) const;
    // The list is shown and has its own width.
    bool hasWidth() const;
    QSize buttonsSize(bool answer) const;
    const QPixmap& buttonsPicture(bool answer, qreal ratio) const;
    const QPixmap& chipPicture(const VmReferenceTextField::RowItem& item, qreal ratio) const;
    VmTooltipButtonGroup* makeButtons(const AskVelmoraMessagePtr& message, QWidget* parent) const;

    QAbstractItemView& view_;
    Actions actions_;
    mutable std::unordered_map<std::string, std::unique_ptr<Row>> rows_;
    mutable std::unique_ptr<VmTooltipButtonGroup> stamps_[2]; // question, answer
    mutable QPixmap pictures_[2];
    mutable std::unordered_map<QString, QPixmap> chips_;
    // A selection in one answer's text, by character positions.
    struct Selection {
        std::string messageId;
        int anchor = 0;
        int position = 0;
        QPoint pressedAt;
        bool pressed = false;
    };
    Selection selection_;
    QRect paintRect_;
    std::optional<VelmoraResponseText::Clock::time_point> paintDeadline_;
    mutable LayoutChanges layoutChanges_;
};

} // namespace velmora::app
