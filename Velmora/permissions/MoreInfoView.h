#pragma once
// "Find out more" of the permission walkthrough: what the current permission
// is, its onboarding video, and a button that books a walkthrough call. The
// pane closes itself with "Go back" by clearing the walkthrough's flag.
#include <functional>
#include <memory>

#include <QWidget>

#include "Velmora/permissions/Permission.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::app {

class HoverLinkRow;
class PermissionsVideoPlayer;
class PermissionsViewModel;
class Surface;
class Text;
class VmButton;

class MoreInfoView : public QWidget {
public:
    // `setShouldShow(false)` closes the pane (the walkthrough's flag).
    MoreInfoView(std::shared_ptr<PermissionsViewModel> viewModel, std::function<void(bool)> setShouldShow,
                 QWidget* parent = nullptr);

    static constexpr int paneHeight = 480;
    // The usage-event values of "Go back" and "Book a call" for a step.
    static telemetry::MDValues goBackSource(Permission permission);
    static telemetry::MDValues bookCallSource(Permission permission);

    void goBack();
    void bookCall();
    static void openWalkthroughBooking();

    // Made anew each time the pane is shown.
    PermissionsVideoPlayer* customVideoPlayer() const { return customVideoPlayer_; }
    HoverLinkRow* goBackRow() const { return goBack_; }
    VmButton* bookButton() const { return book_; }
    Text* heading() const { return heading_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void makeVideoPlayer();

    std::shared_ptr<PermissionsViewModel> viewModel_;
    std::function<void(bool)> setShouldShow_;
    HoverLinkRow* goBack_ = nullptr;
    Text* heading_ = nullptr;
    QWidget* videoSlot_ = nullptr;
    PermissionsVideoPlayer* customVideoPlayer_ = nullptr;
    VmButton* book_ = nullptr;
    Surface* bookSurface_ = nullptr;
};

} // namespace velmora::app
