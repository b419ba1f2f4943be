#pragma once
// What a dot panel shows. The panel is a transparent, frameless tool window of
// DOTS_WINDOW_WIDTH x DOTS_WINDOW_HEIGHT (828 x 656) beside the followed
// window; it hosts one content widget, built on its view model by
// `makeDotsView`, that fills it and draws the dot, its pill and its card at
// the model's alignment.
//
// The content tells the panel where it draws (`inputRegion`): only there does
// the panel take the mouse, so the rest of its frame never blocks the window
// beneath. The panel takes the keyboard only while a text field of the content
// needs it: clicking into a QLineEdit, QTextEdit or QPlainTextEdit of the
// content gives the panel the keyboard; `setWantsKeyboard` does the same for a
// field that starts with focus, and gives it back.
//
// The panel is kept inside the screen's visible frame: when that moves it
// away from the place beside its window, it tells the content (setPlacement).
//
// The panel watches its window's mouse events for dragging: a press records
// where the dot was taken, a move moves the panel (the content does not see
// moves while the button is held on the panel), a release places the dot.
#include <memory>

#include <QRegion>
#include <QWidget>

namespace velmora::app {

class DotsViewModel;

// The panel side of the agreement, reached through the content's window().
class DotPanelHost {
public:
    virtual ~DotPanelHost() = default;
    virtual void contentInputRegionChanged() = 0;
    virtual void setContentWantsKeyboard(bool wants) = 0;
};

class DotPanelContent : public QWidget {
public:
    explicit DotPanelContent(QWidget* parent = nullptr) : QWidget(parent) {}

    // Where the content draws, in its own coordinates (shadows included).
    virtual QRegion inputRegion() const = 0;

    // The panel stands `offset` away from where its window puts it (kept on
    // screen), and only `visibleArea` of it lies on the screen's visible
    // frame: what the content draws at its corner moves by `offset` and stays
    // inside that area. Both in the content's coordinates.
    virtual void setPlacement(QPoint offset, QRect visibleArea) {
        (void)offset;
        (void)visibleArea;
    }

protected:
    // Call after anything that changes inputRegion(): the panel reads it again.
    void inputRegionChanged() {
        if (auto* host = dynamic_cast<DotPanelHost*>(window())) host->contentInputRegionChanged();
    }
    void setWantsKeyboard(bool wants) {
        if (auto* host = dynamic_cast<DotPanelHost*>(window())) host->setContentWantsKeyboard(wants);
    }
};

// The content of one panel; the dot view defines it. Main thread.
DotPanelContent* makeDotsView(const std::shared_ptr<DotsViewModel>& model, QWidget* parent);

} // namespace velmora::app
