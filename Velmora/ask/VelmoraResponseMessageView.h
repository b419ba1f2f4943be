#pragma once
// One answer as a row of the Ask thread's message list: a loading animation
// until the first event of its stream, then a card with "A. " and the
// answer's text (inline Markdown whose citation links open a preview of the
// cited source) with, under it, why the answer ended early when it did, and once the answer has ended a row with its age and the
// regenerate and copy actions.
//
// The list's delegate lays the row out and paints it:
//   auto layout = VelmoraResponseMessageView::layOut(width, state, text.textHeight(), buttonsSize);
//   VelmoraResponseMessageView::paint(painter, layout, text, age);
#include <optional>
#include <QRect>
#include <QSize>
#include <QString>

#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/ask/VelmoraResponseText.h"

class QPainter;

namespace velmora::app {

class VelmoraResponseMessageView {
public:
    static constexpr double horizontalPadding = 20;
    static constexpr double userScrollingSeconds = 0.2;
    static constexpr int loadingSize = 120;
    static constexpr double cornerRadius = 16;

    struct Layout {
        VelmoraResponseMessage::RequestState state = VelmoraResponseMessage::RequestState::started;
        QRect loading;  // while the stream has not started
        QRect bubble;
        QRect label;    // "A. "
        QRect text;
        QRect notice;   // why the answer ended early, under the text
        QString noticeText;
        QRect age;      // the action row, once ended
        QRect buttons;
        int height = 0;
        bool showsLoading() const { return state == VelmoraResponseMessage::RequestState::started; }
        bool showsActions() const { return state == VelmoraResponseMessage::RequestState::ended; }
    };

    // The width the text is laid out at in a row of `width`.
    static double textWidth(int width) { return width - 2 * horizontalPadding; }
    static Layout layOut(int width, VelmoraResponseMessage::RequestState state, double textHeight, QSize buttons, const QString& age,
                         const QString& notice = {});
    // Paints the card, its label, the text (with the selection [from, to)) and
    // the age; the loading animation and the buttons are the caller's. With
    // `dirty` (the row's coordinates), only the text lines within it are drawn.
    // The text lays out what it draws within `budget`.
    static VelmoraResponseText::Pass paint(QPainter& painter, const Layout& layout, const VelmoraResponseText& text, const QString& age,
                                           int from = 0, int to = 0, std::optional<QRect> dirty = std::nullopt,
                                           const VelmoraResponseText::Budget& budget = {});
};

} // namespace velmora::app
