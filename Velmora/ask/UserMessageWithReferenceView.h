#pragma once
// The user's question as a row of the Ask thread's message list: "Q. ", its
// words and reference chips wrapped over as many rows as the width needs,
// and a copy button that puts the question's text on the pasteboard. A
// question of one line keeps the button at the end of its row; a longer one
// shows it on a row of its own under the question, at the right.
//
// The list's delegate lays the row out and paints it:
//   auto layout = UserMessageWithReferenceView::layOut(query, width, copySize, std::nullopt);
//   UserMessageWithReferenceView::paint(painter, layout, drawChip);
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/ask/VmTextFieldQuery.h"

class QPainter;

namespace velmora::app {

class VmTooltipButtonGroup;

class UserMessageWithReferenceView {
public:
    static constexpr double lineHeight = 38;      // one line; also the first height
    static constexpr double chipHeight = lineHeight - 3;
    static constexpr double leadingPadding = 9;   // right of the copy button
    static constexpr int horizontalPadding = 24;
    static constexpr int topPadding = 32;
    static constexpr int bottomPadding = 16;
    static constexpr int chipSpacing = 2;
    static constexpr double copySpacing = 12;

    struct Layout {
        double messageHeight = lineHeight; // the question's rows as first laid out
        QRect label;                       // "Q. "
        QRect text;                        // the rows' box
        std::vector<VmReferenceTextField::Row> rows;
        QRect copyButton;
        int height = 0;
        // True while the copy button stands on its own row under the question.
        bool copyButtonBelow() const { return messageHeight > lineHeight; }
    };
    using DrawChip = std::function<void(QPainter&, const VmReferenceTextField::RowItem&, const QRectF&)>;

    // The row at `width`. The question's height is taken once, from the first
    // layout (pass nullopt); later widths re-lay its rows only.
    static Layout layOut(const VmTextFieldQuery& message, int width, QSize copyButton, std::optional<double> messageHeight);
    // Paints all but the copy button, the layout's origin at the painter's.
    static void paint(QPainter& painter, const Layout& layout, const DrawChip& drawChip);
    // A chip drawn once per text and scale, kept in `cache` for the list's delegate.
    static const QPixmap& chipPicture(std::unordered_map<QString, QPixmap>& cache, const VmReferenceTextField::RowItem& item,
                                      qreal ratio);
    // Where each item of the rows stands.
    static std::vector<std::pair<VmReferenceTextField::RowItem, QRectF>> items(const Layout& layout);

    // What the copy button puts on the pasteboard: the text without blanks or
    // line breaks at either end.
    static void copy(const std::string& text);
};

// The same question row as a widget of its own, for the dot's card: its
// chips and its copy button are real children, and with `isVEWindow` the
// button's tooltip shows in the dot's panel. Its height follows its width.
class UserMessageWithReferenceWidget : public QWidget {
public:
    UserMessageWithReferenceWidget(VmTextFieldQuery message, bool isVEWindow, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    const VmTextFieldQuery& message() const { return message_; }
    VmTooltipButtonGroup* copyButton() const { return copy_; }
    // The layout at the current width.
    const UserMessageWithReferenceView::Layout& rowLayout() const { return layout_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layOut();

    VmTextFieldQuery message_;
    VmTooltipButtonGroup* copy_ = nullptr;
    // The question's height, taken at the first width it is drawn at.
    std::optional<double> messageHeight_;
    UserMessageWithReferenceView::Layout layout_;
    std::vector<QWidget*> chips_;
};

} // namespace velmora::app
