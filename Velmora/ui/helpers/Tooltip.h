#pragma once
// Tooltip bubbles with an arrow, shown beside an anchor view while the
// pointer is over it, in a floating panel of their own so they can reach
// past the window.
#include <functional>
#include <optional>
#include <string>

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace velmora::app {

enum class TooltipSide { top, bottom, leading, trailing };

// Windows that host tooltips carry this property: "main" for the main
// window, "dotPanel" for a dot panel.
inline constexpr const char* windowRoleProperty = "velmoraWindowRole";

// The floating, non-activating panel a bubble is shown in.
class PopoverPanel : public QWidget {
public:
    PopoverPanel();
    // Replaces what the panel shows (the panel owns it).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

private:
    QWidget* content_ = nullptr;
};

// The bubble: content padded 4 by 8 on the background colour, corner radius
// 4, an 8 by 7 arrow on the edge facing the anchor, 10 of margin for the
// shadow (black 33 %, radius 2). Where windows do not blend: square, no
// shadow, its panel cut to it.
class CustomPopoverContentView : public QWidget {
public:
    CustomPopoverContentView(QWidget* content, std::optional<double> preferredWidth,
                             std::optional<double> preferredHeight, TooltipSide side, QColor background,
                             QWidget* parent = nullptr);
    static constexpr QSizeF arrowSize{8, 7};
    QRectF bubbleRect() const;
    QWidget* tooltipContent() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath shape() const;
    // Where windows do not blend, its panel is cut to the bubble.
    void fitWindow();
    QWidget* content_;
    TooltipSide side_;
    QColor background_;
    QImage shadow_;
    QSize shadowFor_;
    qreal shadowRatio_ = 0;
};

struct CustomPopoverData {
    std::string id;  // 12 base-62 characters, new for every hover
    QPointer<CustomPopoverContentView> content;
};

class TooltipModifier : public QObject {
public:
    using ContentFactory = std::function<QWidget*()>;
    // The content is built anew for every show, so it is always current.
    TooltipModifier(QWidget& anchor, TooltipSide side, QColor backgroundColor, std::optional<double> preferredWidth,
                    std::optional<double> preferredHeight, double extraPaddingForFlipViews, ContentFactory content,
                    std::function<void()> tooltipDismissed, bool isVEWindow);
    ~TooltipModifier() override;

    // The owner's dismissal switch: true closes the bubble and reports the
    // dismissal; false does nothing (the next hover sets it back to false).
    void setShouldRemoveTooltip(bool remove);
    bool shouldRemoveTooltip() const { return shouldRemoveTooltip_; }

    void closePanel();
    void updatePanelPosition();
    // The shown content changed its size: measure it again and place the panel anew.
    void contentSizeChanged();

    // Test and debugging access.
    PopoverPanel* panel() const { return panel_; }
    const std::optional<CustomPopoverData>& popoverData() const { return popoverData_; }
    QPointF parentPositionInView() const { return parentPositionInView_; }
    QSizeF fullSize() const { return fullSize_; }
    // The window a bubble would be placed over now, if any.
    QWidget* hostWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hovered(bool inside);
    void showPanel(const QRectF& frame);
    void dismissed();

    QPointer<QWidget> anchor_;
    TooltipSide side_;
    QColor background_;
    std::optional<double> preferredWidth_;
    std::optional<double> preferredHeight_;
    double extraPadding_;
    ContentFactory content_;
    std::function<void()> tooltipDismissed_;
    bool isVEWindow_;
    bool shouldRemoveTooltip_ = false;
    std::optional<CustomPopoverData> popoverData_;
    QSizeF fullSize_;
    QPointF parentPositionInView_;
    QPointer<PopoverPanel> panel_;
    QPointer<QObject> hover_;
};

// The usual form: on top, no preferred size, no extra padding.
TooltipModifier* tooltip(QWidget& anchor, QColor backgroundColor, TooltipModifier::ContentFactory content,
                         bool isVEWindow = false, TooltipSide side = TooltipSide::top);

} // namespace velmora::app
