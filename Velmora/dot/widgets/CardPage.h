#pragma once
// A page of the dot's card: the card's header (back, title, expand, close)
// over the page's own content. It writes its laid-out size into the binding
// the card gives it, so the card can fit its height.
#include <functional>
#include <optional>

#include <QSizeF>
#include <QString>
#include <QWidget>

#include "Velmora/ui/controls/VmTextField.h"

class QVBoxLayout;

namespace velmora::app {

class VmEverywhereHeaderView;

// The actions and size binding every card widget is made with.
struct CardWidgetActions {
    std::function<void()> onBack;   // none: no back control
    std::function<void()> onClose;
    std::function<void()> onExpand; // none: the page cannot widen the card
    Binding<QSizeF> size;
};

class CardPage : public QWidget {
public:
    // Without a header title nor any action the page has no header.
    CardPage(std::optional<QString> title, QWidget* icon, const CardWidgetActions& actions, QWidget* parent = nullptr);

    VmEverywhereHeaderView* header() const { return header_; }
    // Where the page's content goes, below the header.
    QVBoxLayout* body() const { return body_; }

private:
    VmEverywhereHeaderView* header_ = nullptr;
    QVBoxLayout* body_ = nullptr;
};

// Reports the view's size into `size` whenever it changes (and once laid out).
void reportSize(QWidget& view, const Binding<QSizeF>& size, double extraWidth = 0, double extraHeight = 0);

} // namespace velmora::app
