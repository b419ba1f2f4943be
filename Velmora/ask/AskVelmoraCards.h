#pragma once
// The cards of suggested questions under an empty Ask thread: one card per
// question, 125 high and up to 240 wide (narrower where the row is short of room) (pressing it hands the text on 0.2 s after the release,
// wherever the pointer is let go), the four built-in questions shown when
// the suggestions cannot be fetched, and a card's loading placeholder.
#include <array>
#include <functional>
#include <vector>
#include <string>

#include <QColor>
#include <QWidget>

#include "Velmora/ask/SuggestedQuestion.h"

namespace velmora::app {

class OverflowContent;
class Text;

class AskVelmoraCardView : public QWidget {
public:
    static constexpr QSize cardSize{240, 125};
    // The narrowest a card gets before its row wraps: a line of the text still
    // holds a few words.
    static constexpr int minimumWidth = 160;
    static constexpr double cornerRadius = 16;
    static constexpr double pressedScale = 0.9;
    static constexpr double actionDelaySeconds = 0.2;
    // The palette, in card order: "oink", "peach", "arctic", "bone".
    static QColor paletteColor(std::size_t n);

    AskVelmoraCardView(SuggestedQuestion suggestedQuestion, QColor backgroundColor, std::function<void(const std::string&)> onTapGesture,
                       QWidget* parent = nullptr);

    const SuggestedQuestion& suggestedQuestion() const { return suggestedQuestion_; }
    bool isSelected() const { return isSelected_; }
    bool isHovered() const { return isHovered_; }
    QColor backgroundColor() const { return backgroundColor_; }
    // The fill drawn now: darker while hovered.
    QColor shownColor() const;
    Text* textView() const { return text_; }
    OverflowContent* overflow() const { return overflow_; }
    // Its full size; a row short of room gives it less width.
    QSize sizeHint() const override { return cardSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setSelected(bool selected);
    void released();

    SuggestedQuestion suggestedQuestion_;
    QColor backgroundColor_;
    std::function<void(const std::string&)> onTapGesture_;
    bool isSelected_ = false;
    bool isHovered_ = false;
    Text* text_ = nullptr;
    OverflowContent* overflow_ = nullptr;
};

// The four built-in questions, as cards placed straight into `row`'s layout by the caller.
struct DefaultAskVelmoraCardsView {
    struct Card {
        const char* text;
        SuggestedQuestion::Group group;
    };
    static const std::array<Card, 4>& cards();
    // One new card per built-in question, each with a new id.
    static std::vector<AskVelmoraCardView*> make(std::function<void(const std::string&)> onClick, QWidget* parent);
};

class AskVelmoraCardLoadingView : public QWidget {
public:
    explicit AskVelmoraCardLoadingView(QWidget* parent = nullptr);
};

} // namespace velmora::app
