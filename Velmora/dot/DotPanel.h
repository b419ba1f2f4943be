#pragma once
// The dot panel's window: a transparent, frameless tool window that stays on
// top, is shown without activation and takes neither the keyboard (unless a
// text field of its content needs it) nor the mouse outside what its content
// draws. Main thread only.
#include <memory>

#include <QPointer>
#include <QWindow>
#include <QWidget>

#include "Velmora/dot/DotPanelContent.h"

namespace velmora::app {

class VEWindow;

class DotPanel : public QWidget, public DotPanelHost {
public:
    explicit DotPanel(std::weak_ptr<VEWindow> owner);
    ~DotPanel() override;

    // Installs the content (the panel's only child), filling the panel.
    void setContent(DotPanelContent* content);
    // Removes the content for good.
    void removeContent();
    DotPanelContent* content() const { return content_; }
    std::shared_ptr<VEWindow> owner() const { return owner_.lock(); }

    // Whether the panel may take the keyboard now.
    bool acceptsKeyboard() const;

    // Shown at `shownTopLeft` (window coordinates) while its window places it
    // `offset` away, `visibleArea` of it on the screen's visible frame; the
    // content hears of it.
    void place(QPoint shownTopLeft, QPoint offset, QRect visibleArea);
    QPoint placementOffset() const { return offset_; }
    QRect visibleArea() const { return visibleArea_; }

    void contentInputRegionChanged() override;
    void setContentWantsKeyboard(bool wants) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchWindow();
    void setAcceptsKeyboard(bool accepts);

    std::weak_ptr<VEWindow> owner_;
    QPointer<DotPanelContent> content_;
    QPointer<QWindow> watched_;
    bool dragging_ = false;
    bool releasing_ = false;
    bool acceptsKeyboard_ = false;
    QPoint offset_;
    QRect visibleArea_;
    QMetaObject::Connection focusWatch_;
};

} // namespace velmora::app
