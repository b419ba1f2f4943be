#pragma once
// The narrow navigation column at the left of the signed-in landing page:
// Ask, Memory, Learn and Settings as square icon buttons. The page on show is
// drawn inverted; hovering a button slides out its name and shortcut.
#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "Velmora/app/MainViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QVariantAnimation;

namespace velmora::app {

class Sidebar : public QWidget {
public:
    static constexpr int columnWidth = 80;

    class NavigationButton;

    Sidebar(std::shared_ptr<MainViewModel> mainViewModel, QWidget* parent = nullptr);
    ~Sidebar() override;

    const std::vector<NavigationButton*>& buttons() const { return buttons_; }
    NavigationButton* button(const QString& objectName) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<MainViewModel> mainViewModel_;
    std::vector<NavigationButton*> buttons_;
    Cancellable subscription_;
};

class Sidebar::NavigationButton : public QAbstractButton {
public:
    static constexpr double navButtonSize = 40;
    static constexpr double cornerRadius = 8;
    static constexpr double buttonOverlapDistance = 4;

    NavigationButton(std::shared_ptr<MainViewModel> mainViewModel, MainViewModel::State page, QWidget* parent);
    ~NavigationButton() override;

    const MainViewModel::State& page() const { return page_; }
    bool hovered() const { return hovered_; }
    bool isSelected() const;
    QString pageTitle() const;
    QString shortcutHint() const;
    QString iconName() const;
    // Width of the panel with the title and the hint when it is open.
    double openWidth() const;
    // The panel that slides out beside the button (on the window, above the page).
    QWidget* labelPanel() const;

    void openPage();
    void setHovered(bool hovered);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    class Panel;
    void placePanel();

    std::shared_ptr<MainViewModel> mainViewModel_;
    MainViewModel::State page_;
    bool hovered_ = false;
    int pushedCursors_ = 0;
    Panel* panel_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
};

} // namespace velmora::app
