#include "Velmora/permissions/MoreInfoView.h"

#include <algorithm>

#include <QBoxLayout>
#include <QTransform>

#include "Platform/Workspace.h"
#include "Velmora/permissions/PermissionViews.h"
#include "Velmora/permissions/PermissionsVideoPlayer.h"
#include "Velmora/permissions/PermissionsViewModel.h"
#include "Velmora/permissions/Surface.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/GradientAnimation.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Config.h"

namespace velmora::app {

namespace more_info_view {
namespace {

using telemetry::MDValues;

constexpr double kFrameBorder = 8;
constexpr double kFrameCornerRadius = 24;
constexpr int kCardSpacing = 24;
constexpr int kCardPadding = 16;
constexpr double kCardCornerRadius = 16;
constexpr int kGoBackSpacing = 6;
constexpr int kHeadingSpacing = 8;
constexpr QSizeF kVideoSize{274, 160};
constexpr int kBookHeight = 56;
constexpr double kBookCornerRadius = 16;
constexpr int kBookIconSize = 20;

} // namespace
} // namespace more_info_view

telemetry::MDValues MoreInfoView::goBackSource(Permission permission) {
    switch (permission) {
    case Permission::accessibility: return telemetry::MDValues::permission_accessibility;
    case Permission::screenRecording: return telemetry::MDValues::permission_screen_recording;
    case Permission::fullDiskAccess: return telemetry::MDValues::permission_full_disk_access;
    case Permission::microphone: return telemetry::MDValues::permission_microphone;
    case Permission::plugin: return telemetry::MDValues::permission_extension_plugin;
    }
    return telemetry::MDValues::unknown;
}

telemetry::MDValues MoreInfoView::bookCallSource(Permission permission) { return PermissionsViewModel::stepValue(permission); }

MoreInfoView::MoreInfoView(std::shared_ptr<PermissionsViewModel> viewModel, std::function<void(bool)> setShouldShow,
                           QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), setShouldShow_(std::move(setShouldShow)) {
    setFixedWidth(permissionsScreenWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* card = new Surface(style::color("light-headings"), more_info_view::kCardCornerRadius);
    card->setObjectName("card");
    auto* column = new QVBoxLayout(card);
    // The frame's border and the padding would leave the video 2 points less
    // than its width: the padding gives way, the video stays whole.
    const int sides = std::min(more_info_view::kCardPadding, (permissionsScreenWidth - 2 * int(more_info_view::kFrameBorder) - int(more_info_view::kVideoSize.width())) / 2);
    column->setContentsMargins(sides, more_info_view::kCardPadding, sides, more_info_view::kCardPadding);
    column->setSpacing(more_info_view::kCardSpacing);

    // Go back: the arrow turned to point to the leading side.
    const QImage arrow = style::image("arrow-tip-right", {20, 20}, devicePixelRatioF()).transformed(QTransform().rotate(180));
    goBack_ = new HoverLinkRow(LocalizedStrings::permissionsGoBack(), arrow, HoverLinkRow::IconSide::leading,
                               more_info_view::kGoBackSpacing, [this] { goBack(); });
    goBack_->setObjectName("goBack");
    column->addWidget(goBack_, 0, Qt::AlignLeft);

    const Permission permission = viewModel_->permission.value();
    auto* headingBlock = new QVBoxLayout;
    headingBlock->setContentsMargins(0, 0, 0, 0);
    headingBlock->setSpacing(more_info_view::kHeadingSpacing);
    heading_ = permissionText(LocalizedStrings::lookup("Localizable", "%@ %@?",
                                                       {LocalizedStrings::findMoreWhatIs(), permissionTitle(permission)}, "%@ %@?"),
                              18, "dark-headings");
    heading_->setObjectName("heading");
    heading_->setWordWrap(true);
    auto* listen = permissionText(LocalizedStrings::lookup("Localizable", "find_more_listen_Talvek", {}, "Listen to Talvek explain"),
                                  13, "dark-body");
    listen->setObjectName("listen");
    headingBlock->addWidget(heading_);
    headingBlock->addWidget(listen);
    column->addLayout(headingBlock);

    videoSlot_ = new QWidget;
    videoSlot_->setObjectName("videoSlot");
    // The player is made on every showing; its place is kept from the start.
    videoSlot_->setFixedSize(more_info_view::kVideoSize.toSize());
    auto* videoLayout = new QVBoxLayout(videoSlot_);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    videoLayout->setSpacing(0);
    column->addWidget(videoSlot_, 0, Qt::AlignHCenter);

    auto* help = new QVBoxLayout;
    help->setContentsMargins(0, 0, 0, 0);
    help->setSpacing(style::defaultSpacing);
    help->addWidget(permissionText(LocalizedStrings::findMoreStillNeedHelp(), 13, "dark-body"));
    help->addWidget(permissionText(LocalizedStrings::findMoreSchedule(), 13, "dark-body"));
    column->addLayout(help);

    // Book a call: the whole width, exactly 56 high, outlined; filled while hovered.
    bookSurface_ = new Surface(Qt::transparent, more_info_view::kBookCornerRadius);
    bookSurface_->setStroke(style::color("neutral-100"));
    bookSurface_->setObjectName("bookSurface");
    auto* bookRow = new QHBoxLayout(bookSurface_);
    bookRow->setContentsMargins(0, 0, 0, 0);
    bookRow->setSpacing(style::defaultSpacing);
    bookRow->addStretch();
    auto* calendar = new ImageView(style::image("calendar-book", QSizeF(more_info_view::kBookIconSize, more_info_view::kBookIconSize), devicePixelRatioF()),
                                   ImageView::ContentMode::fill);
    calendar->setFixedSize(more_info_view::kBookIconSize, more_info_view::kBookIconSize);
    bookRow->addWidget(calendar);
    bookRow->addWidget(permissionText(LocalizedStrings::findMoreBook(), 15, "dark-headings"));
    bookRow->addStretch();
    bookSurface_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    book_ = new VmButton(bookSurface_, nullptr, [this] { bookCall(); }, std::nullopt, more_info_view::kBookHeight);
    book_->setObjectName("book");
    book_->setAccessibleName(LocalizedStrings::findMoreBook());
    book_->onHoverChanged = [this](bool hovered) {
        bookSurface_->setFill(hovered ? style::color("neutral-75") : QColor(Qt::transparent));
    };
    column->addWidget(book_);

    auto* frame = new GradientAnimationView(card, more_info_view::kFrameBorder, more_info_view::kFrameCornerRadius, Qt::transparent, false, false);
    frame->setObjectName("frame");
    outer->addWidget(frame, 0, Qt::AlignHCenter);
    outer->addStretch();
    // A heading on two lines makes the card taller than the pane: the pane
    // grows (up to the screen) rather than squeeze the video and its controls.
    const int cardWidth = permissionsScreenWidth - 2 * int(more_info_view::kFrameBorder);
    const int needed = (column->hasHeightForWidth() ? column->totalHeightForWidth(cardWidth)
                                                    : column->totalSizeHint().height()) + 2 * int(more_info_view::kFrameBorder);
    setFixedHeight(std::clamp(needed, paneHeight, permissionsScreenHeight));
}

void MoreInfoView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    makeVideoPlayer();
}

void MoreInfoView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (customVideoPlayer_) customVideoPlayer_->pause();
}

void MoreInfoView::makeVideoPlayer() {
    if (customVideoPlayer_) customVideoPlayer_->deleteLater();
    customVideoPlayer_ = new PermissionsVideoPlayer(viewModel_->playerViewModel, viewModel_->permission.value(), more_info_view::kVideoSize);
    customVideoPlayer_->setObjectName("customVideoPlayer");
    videoSlot_->layout()->addWidget(customVideoPlayer_);
}

void MoreInfoView::goBack() {
    if (setShouldShow_) setShouldShow_(false);
    Telemetry::recordV2(telemetry::Command::auth_back_button_clicked,
                        {{telemetry::MDKeys::source, goBackSource(viewModel_->permission.value())}});
}

void MoreInfoView::bookCall() {
    Telemetry::recordV2(telemetry::Command::permission_book_a_call_clicked,
                        {{telemetry::MDKeys::source, bookCallSource(viewModel_->permission.value())}});
    openWalkthroughBooking();
}

void MoreInfoView::openWalkthroughBooking() {
    const auto text = Config::lookup("onboarding")["walkthrough_booking"].text();
    if (!text) return;
    const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return;
    (void)platform::Workspace::shared()->openURLWithDefaultApplication(url.toString().toStdString());
}

} // namespace velmora::app
