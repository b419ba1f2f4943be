#pragma once
// The header row of the dot's card and of its widgets: an optional back
// arrow, icon and title on the left; an optional expand button and the close
// button on the right; 50 high.
#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

class ElidedText;
class VmButton;
class ImageView;

// Shows whether the card is expanded, as stored at its last rebuild, and
// reports a click; the owner does the expanding.
class InvokedCardExpandButton : public QWidget {
public:
    explicit InvokedCardExpandButton(std::function<void()> onClick, QWidget* parent = nullptr);
    // Reads the stored flag again (the card rebuilds its header after a change).
    void refresh();
    // "collapse-card" while the stored flag is true, else "expand-card".
    QString imageName() const { return imageName_; }
    VmButton* button() const { return button_; }

private:
    QString imageName_;
    VmButton* button_ = nullptr;
    ImageView* icon_ = nullptr;
};

class VmEverywhereHeaderView : public QWidget {
public:
    static constexpr int headerHeight = style::cardHeaderHeight;

    // `icon` is shown as given (the header takes it); the close button is always there.
    VmEverywhereHeaderView(std::optional<QString> title, QWidget* icon, std::function<void()> onBack,
                           std::function<void()> onClose, std::function<void()> onExpand, QWidget* parent = nullptr);

    VmButton* backButton() const { return back_; }
    VmButton* closeButton() const { return close_; }
    InvokedCardExpandButton* expandButton() const { return expand_; }
    ElidedText* titleView() const { return title_; }

private:
    VmButton* back_ = nullptr;
    VmButton* close_ = nullptr;
    InvokedCardExpandButton* expand_ = nullptr;
    ElidedText* title_ = nullptr;
};

} // namespace velmora::app
