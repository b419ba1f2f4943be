#pragma once
// The user's question in an Ask thread: "Q. ", its words and reference chips
// wrapped over as many rows as the width needs, and a copy button that puts
// the question's text on the pasteboard. A question of one line keeps the
// button at the end of its row; a longer one shows it on a row of its own
// under the question, at the right.
//
//   auto* row = new UserMessageWithReferenceView(question->vmTextFieldReference, false, list);
#include <functional>
#include <optional>

#include <QWidget>

#include "Velmora/ask/VmTextFieldQuery.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace velmora::app {

class VmTooltipButtonGroup;

// The question's rows, laid out at the widget's width. The first layout at a
// real width reports the rows' total height; later widths re-lay the rows only.
class ReferenceVuTextView : public QWidget {
public:
    ReferenceVuTextView(VmTextFieldQuery message, std::function<void(double)> setMessageHeight, QWidget* parent = nullptr);
    // The rows shown now (one widget per row).
    int rowCount() const { return rowCount_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut(int width);

    VmTextFieldQuery message_;
    std::function<void(double)> setMessageHeight_;
    QVBoxLayout* rows_ = nullptr;
    int laidOutWidth_ = -1;
    int rowCount_ = 0;
    bool reported_ = false;
};

class UserMessageWithReferenceView : public QWidget {
public:
    static constexpr double lineHeight = 38;      // one line; also the first height
    static constexpr double chipHeight = lineHeight - 3;
    static constexpr double leadingPadding = 9;   // right of the copy button

    UserMessageWithReferenceView(VmTextFieldQuery message, bool isVEWindow, QWidget* parent = nullptr);

    double messageHeight() const { return messageHeight_; }
    ReferenceVuTextView* textView() const { return text_; }
    VmTooltipButtonGroup* copyButton() const { return copy_; }
    // True while the copy button stands on its own row under the question.
    bool copyButtonBelow() const { return messageHeight_ > lineHeight; }

    // What the copy button puts on the pasteboard: the text without blanks or
    // line breaks at either end.
    static void copy(const std::string& text);

private:
    void setMessageHeight(double height);

    VmTextFieldQuery message_;
    double messageHeight_ = lineHeight;
    QWidget* questionRow_ = nullptr;
    QHBoxLayout* questionLayout_ = nullptr;
    QWidget* belowRow_ = nullptr;
    QHBoxLayout* belowLayout_ = nullptr;
    ReferenceVuTextView* text_ = nullptr;
    VmTooltipButtonGroup* copy_ = nullptr;
};

} // namespace velmora::app
