#pragma once
// The bar across the top of the meeting page: "Back To Memory" on the left;
// on the right the search button (or the search bar while it is open), the
// delete button and, once both plain texts exist, the share button, which
// hands the summary and the transcript to the system's sharing picker.
#include <functional>
#include <memory>

#include <QWidget>

#include "Velmora/app/MainViewModel.h"
#include "Velmora/meetings/MeetingViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QHBoxLayout;
class QLabel;

namespace velmora::app {

class ImageView;
class SharingsPickerModifier;
class VmButton;
class VmTooltipButton;

class MeetingShareButton : public QWidget {
public:
    explicit MeetingShareButton(QString text, QWidget* parent = nullptr);
    void setText(QString text) { text_ = std::move(text); }
    const QString& text() const { return text_; }
    bool shareEnabled() const { return shareEnabled_; }
    bool hovered() const { return hovered_; }
    VmButton* button() const { return button_; }
    QColor iconColor() const;

private:
    void setHovered(bool hovered);
    QString text_;
    bool shareEnabled_ = false;
    bool hovered_ = false;
    VmButton* button_ = nullptr;
    ImageView* icon_ = nullptr;
    SharingsPickerModifier* picker_ = nullptr;
};

class MeetingToolbar : public QWidget {
public:
    static constexpr int barHeight = 56;
    using ShowState = std::function<void(const MainViewModel::State&)>;

    // `searchBarVisible` reads the page's flag, `showSearchBar` sets it;
    // `searchBarContent` builds the bar each time it is shown.
    MeetingToolbar(std::shared_ptr<MeetingViewModel> viewModel, std::function<void()> showTrashSheet,
                   std::function<void()> showSearchBar, std::function<QWidget*()> searchBarContent, ShowState show,
                   QWidget* parent = nullptr);

    // The page's search flag changed.
    void setSearchBarVisible(bool visible);
    bool backHovered() const { return backHovered_; }
    VmButton* backButton() const { return back_; }
    QLabel* backLabel() const { return backLabel_; }
    VmTooltipButton* searchButton() const { return search_; }
    VmTooltipButton* trashButton() const { return trash_; }
    MeetingShareButton* shareButton() const { return share_; }
    QWidget* searchBar() const { return searchBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void renderTexts();
    void renderBack(bool hovered);

    std::shared_ptr<MeetingViewModel> viewModel_;
    std::function<QWidget*()> searchBarContent_;
    QHBoxLayout* right_ = nullptr;
    VmButton* back_ = nullptr;
    ImageView* backIcon_ = nullptr;
    QLabel* backLabel_ = nullptr;
    bool backHovered_ = false;
    VmTooltipButton* search_ = nullptr;
    QWidget* searchBar_ = nullptr;
    VmTooltipButton* trash_ = nullptr;
    MeetingShareButton* share_ = nullptr;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
