#pragma once
// The permission walkthrough: one card that asks for one permission at a
// time (accessibility, microphone, screen recording, full disk access, the
// browser extension), with the step's System Settings pane opened for the
// user, a grey bar that opens Privacy & Security, the extension's store
// buttons on the last step, and "Find out more", which shows the more-info
// pane in place of the card until it is closed or the step changes.
//
//   auto* screen = new PermissionsView(mainViewModel);   // main thread
//
// Each screen makes a new view model, which opens the accessibility pane.
// Leaving the window empties the permissions directory (the cached videos).
#include <memory>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "Velmora/permissions/Permission.h"
#include "VelmoraKit/core/Cancellable.h"

class QStackedLayout;
class QVBoxLayout;

namespace velmora::app {

class AuthProgressBarView;
class HoverLinkRow;
class ImageView;
class MainViewModel;
class MoreInfoView;
class PermissionsViewModel;
class PermissionsWatchdog;
class Surface;
class Text;
class VmButton;

class PermissionsView : public QWidget {
public:
    static constexpr int columnHeight = 365;
    static constexpr int pluginColumnHeight = 405;
    // Grey-bar taps closer together than this count once.
    static constexpr double greyBarDebounce = 0.5;

    // Follows `watchdog` (the shared one by default).
    explicit PermissionsView(MainViewModel& mainViewModel, QWidget* parent = nullptr, PermissionsWatchdog* watchdog = nullptr);
    ~PermissionsView() override;

    const std::shared_ptr<PermissionsViewModel>& viewModel() const { return viewModel_; }
    bool shouldPresentFindMore() const { return shouldPresentFindMore_; }
    void setShouldPresentFindMore(bool show);

    // A tap on the grey bar: takes effect once the taps have paused.
    void greyBarTapped();

    QWidget* column() const { return column_; }
    MoreInfoView* moreInfo() const { return moreInfo_; }
    AuthProgressBarView* progressBar() const { return progressBar_; }
    Text* title() const { return title_; }
    Text* description() const { return description_; }
    VmButton* greyBar() const { return greyBar_; }
    VmButton* safariButton() const { return safari_; }
    VmButton* chromeButton() const { return chrome_; }
    HoverLinkRow* findMoreRow() const { return findMore_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void columnShown();
    void openStore(bool safari);

    MainViewModel& mainViewModel_;
    std::shared_ptr<PermissionsViewModel> viewModel_;
    bool shouldPresentFindMore_ = false;

    QStackedLayout* pages_ = nullptr;
    QWidget* column_ = nullptr;
    MoreInfoView* moreInfo_ = nullptr;
    QVBoxLayout* card_ = nullptr;
    AuthProgressBarView* progressBar_ = nullptr;
    ImageView* icon_ = nullptr;
    Text* title_ = nullptr;
    Text* description_ = nullptr;
    QWidget* stores_ = nullptr;
    VmButton* safari_ = nullptr;
    VmButton* chrome_ = nullptr;
    VmButton* greyBar_ = nullptr;
    HoverLinkRow* findMore_ = nullptr;
    QTimer greyBarTaps_;
    // Delayed steps run only while the screen lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Cancellable> subscriptions_; // last: cancelled first
};

} // namespace velmora::app
