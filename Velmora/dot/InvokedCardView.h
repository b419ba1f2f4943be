#pragma once
// The card that opens beside the dot: one widget at a time, the one the dot's
// model names, inside a rounded frame with a gradient edge. The card fits its
// height to what the widget reports (capped below the panel's height), its
// width to the model's card width, and hands every widget the same back,
// close and, for the wide ones, expand actions.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QSizeF>
#include <QWidget>

#include "Velmora/dot/DotTypes.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

class QVariantAnimation;

namespace velmora::app {

class DotsViewModel;
class GradientAnimationView;

class InvokedCardView : public QWidget {
public:
    // The gradient edge around the card's column.
    static constexpr int border = 4;
    static constexpr int padding = 16;
    // The column is never taller than the panel less 32.
    static constexpr double maximumColumnHeight = DOTS_WINDOW_HEIGHT - 32;

    explicit InvokedCardView(std::shared_ptr<DotsViewModel> dotsViewModel, QWidget* parent = nullptr);
    ~InvokedCardView() override;

    // The card shows its widget only while the dot's state is the card; the
    // dot tells it (after taking its picture for the closing animation).
    void setShowing(bool showing);
    bool isShowing() const { return showing_; }

    // The size the card is heading for: the column plus the edge, or the bare edge while not showing.
    QSize targetSize() const;
    // Told whenever the card's drawn size changes.
    std::function<void()> onSizeChanged;

    // What each widget reported, by widget key.
    const std::map<std::string, QSizeF>& frameSizes() const { return frameSizes_; }
    // The current widget's reported height + 32 (32 when it has reported none).
    double contentHeight() const { return contentHeight_; }
    // The view of the current widget; none while not showing.
    QWidget* widgetView() const { return widgetView_; }
    // The key whose size the shown view reports (a widget shown as the home page reports "home").
    static std::string shownKey(const InvokedCardWidget& widget);

    Binding<QSizeF> sizeBinding(const std::string& key);
    void back(telemetry::MDValues source);
    void close(telemetry::MDValues source);
    void backToHighlighterOptions();
    void toggleExpanded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void updateContentHeight(const InvokedCardWidget& widget);
    void resizeTo(QSize size);
    void placeWidget();
    QWidget* makeView(const InvokedCardWidget& widget);

    std::shared_ptr<DotsViewModel> model_;
    bool showing_ = false;
    std::map<std::string, QSizeF> frameSizes_;
    double contentHeight_ = 0;
    GradientAnimationView* frame_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* widgetView_ = nullptr;
    InvokedCardWidget shownWidget_;
    QVariantAnimation* resize_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
