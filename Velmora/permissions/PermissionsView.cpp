#include "Velmora/permissions/PermissionsView.h"

#include <cmath>

#include <QBoxLayout>
#include <QHideEvent>
#include <QStackedLayout>

#include "Platform/Workspace.h"
#include "Velmora/app/ExtensionStores.h"
#include "Velmora/app/MainViewModel.h"
#include "Velmora/permissions/MoreInfoView.h"
#include "Velmora/permissions/PermissionViews.h"
#include "Velmora/permissions/PermissionsViewModel.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "Velmora/permissions/Surface.h"
#include "Velmora/signin/AuthInfoViews.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"

namespace velmora::app {

namespace permissions_view {
namespace {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr int kCardPadding = 16;
constexpr double kCardCornerRadius = 16;
constexpr int kBelowCard = 24;
constexpr int kBarPercent = 25;
constexpr double kBarSpacing = 10;
constexpr double kBarHeight = 4;
constexpr int kBelowBar = 20;
constexpr int kStepSpacing = 16;
constexpr int kIconSize = 24;
constexpr int kDescriptionLines = 5;
constexpr int kStoreSpacing = 10;
constexpr int kStoreHeight = 30;
constexpr int kStorePadding = 8;
constexpr double kStoreCornerRadius = 4;
constexpr int kGreyBarHeight = 40;
constexpr int kGreyBarPadding = 8;
constexpr double kGreyBarCornerRadius = 8;
constexpr int kBadgeSize = 24;
constexpr double kBadgeCornerRadius = 4;
constexpr int kBadgeIconSize = 10;
constexpr int kArrowSize = 20;
constexpr int kPaneReopenMs = 1000;

const char* stepIcon(Permission permission) {
    switch (permission) {
    case Permission::accessibility: return "accessibility-logo";
    case Permission::microphone: return "microphone-logo";
    case Permission::screenRecording: return "monitor-logo";
    case Permission::fullDiskAccess: return "folder-logo";
    case Permission::plugin: return "velmora-purple";
    }
    return "velmora-purple";
}

// Calls back each time it comes on screen (not when its window merely returns).
class ShownWatcher : public QWidget {
public:
    std::function<void()> onShown;

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!event->spontaneous() && onShown) onShown();
    }
};

// A store button: white text on "links", 30 high.
VmButton* storeButton(const QString& text, std::function<void()> action) {
    auto* face = new Surface(style::color("links"), kStoreCornerRadius);
    face->setFixedHeight(kStoreHeight);  // the rounded face itself, not only the area that takes clicks
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(kStorePadding, 0, kStorePadding, 0);
    auto* label = permissionText(text, 14, "dark-headings");
    style::setTextColor(*label, QColor(Qt::white));
    row->addWidget(label);
    auto* button = new VmButton(face, nullptr, std::move(action), std::nullopt, kStoreHeight);
    button->setAccessibleName(text);
    return button;
}

} // namespace
} // namespace permissions_view

PermissionsView::PermissionsView(MainViewModel& mainViewModel, QWidget* parent, PermissionsWatchdog* watchdog)
    : QWidget(parent), mainViewModel_(mainViewModel), viewModel_(PermissionsViewModel::make(watchdog)) {
    setObjectName("permissionsView");
    pages_ = new QStackedLayout(this);

    // The walkthrough column, centred.
    auto* columnPage = new QWidget;
    auto* centring = new QVBoxLayout(columnPage);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* watcher = new permissions_view::ShownWatcher;
    watcher->onShown = [this] { columnShown(); };
    column_ = watcher;
    column_->setObjectName("column");
    column_->setFixedWidth(permissionsScreenWidth);
    centring->addWidget(column_, 0, Qt::AlignCenter);
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addStretch();

    auto* card = new Surface(style::color("light-headings"), permissions_view::kCardCornerRadius);
    card->setObjectName("card");
    card_ = new QVBoxLayout(card);
    card_->setContentsMargins(permissions_view::kCardPadding, permissions_view::kCardPadding, permissions_view::kCardPadding, permissions_view::kCardPadding);
    card_->setSpacing(0);
    // The progress bar comes first; render() makes it.
    card_->addSpacing(permissions_view::kBelowBar);
    auto* label = permissionText(LocalizedStrings::permissionsV2(), 13, "dark-headings");
    label->setObjectName("screenLabel");
    card_->addWidget(label);
    card_->addSpacing(permissions_view::kStepSpacing);

    auto* step = new QVBoxLayout;
    step->setContentsMargins(0, 0, 0, 0);
    step->setSpacing(permissions_view::kStepSpacing);
    icon_ = new ImageView({}, ImageView::ContentMode::fit);
    icon_->setObjectName("stepIcon");
    icon_->setFixedSize(permissions_view::kIconSize, permissions_view::kIconSize);
    step->addWidget(icon_);
    title_ = permissionText({}, 18, "dark-headings");
    title_->setObjectName("stepTitle");
    step->addWidget(title_);
    description_ = permissionText({}, 13, "dark-body", 0);
    description_->setObjectName("stepDescription");
    description_->setWordWrap(true);
    step->addWidget(description_);

    // The browser extension's step: the two stores.
    stores_ = new QWidget;
    stores_->setObjectName("stores");
    auto* storeRow = new QHBoxLayout(stores_);
    storeRow->setContentsMargins(0, 0, 0, permissions_view::kStoreSpacing);
    storeRow->setSpacing(permissions_view::kStoreSpacing);
    safari_ = permissions_view::storeButton(LocalizedStrings::permissionsAddSafari(), [this] { openStore(true); });
    safari_->setObjectName("addToSafari");
    chrome_ = permissions_view::storeButton(LocalizedStrings::permissionsAddChrome(), [this] { openStore(false); });
    chrome_->setObjectName("addToChrome");
    storeRow->addStretch();
    storeRow->addWidget(safari_);
    storeRow->addWidget(chrome_);
    storeRow->addStretch();
    step->addWidget(stores_);

    // Every other step: the grey bar that opens Privacy & Security.
    auto* bar = new Surface(style::color("woodsmoke"), permissions_view::kGreyBarCornerRadius);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(permissions_view::kGreyBarPadding, 0, permissions_view::kGreyBarPadding, 0);
    barRow->setSpacing(style::defaultSpacing);
    auto* badge = new Surface(style::color("oink"), permissions_view::kBadgeCornerRadius);
    badge->setFixedSize(permissions_view::kBadgeSize, permissions_view::kBadgeSize);
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    auto* badgeIcon = new ImageView(style::image("suggested_meta_icon", QSizeF(permissions_view::kBadgeIconSize, permissions_view::kBadgeIconSize), devicePixelRatioF()),
                                    ImageView::ContentMode::fit);
    badgeIcon->setTemplateTint(style::color("plum"));
    badgeIcon->setFixedSize(permissions_view::kBadgeIconSize, permissions_view::kBadgeIconSize);
    badgeLayout->addWidget(badgeIcon, 0, Qt::AlignCenter);
    barRow->addWidget(badge);
    auto* enable = permissionText(LocalizedStrings::permissionsEnableVelmora(), 13, "dark-headings");
    style::setTextColor(*enable, QColor(Qt::white));
    barRow->addWidget(enable);
    barRow->addStretch();
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    greyBar_ = new VmButton(bar, nullptr, [this] { greyBarTapped(); }, std::nullopt, permissions_view::kGreyBarHeight);
    greyBar_->setObjectName("greyBar");
    greyBar_->setAccessibleName(LocalizedStrings::permissionsEnableVelmora());
    step->addWidget(greyBar_);

    const QImage arrow = style::image("arrow-tip-right", QSizeF(permissions_view::kArrowSize, permissions_view::kArrowSize), devicePixelRatioF());
    findMore_ = new HoverLinkRow(LocalizedStrings::permissionsFindOut(), arrow, HoverLinkRow::IconSide::trailing,
                                 style::defaultSpacing, [this] {
                                     Telemetry::recordV2(telemetry::Command::permission_find_out_more_clicked,
                                                         {{telemetry::MDKeys::source, PermissionsViewModel::stepValue(viewModel_->permission.value())}});
                                     setShouldPresentFindMore(!shouldPresentFindMore_);
                                 });
    findMore_->setObjectName("findMore");
    step->addWidget(findMore_, 0, Qt::AlignLeft);
    card_->addLayout(step);

    columnLayout->addWidget(card);
    columnLayout->addSpacing(permissions_view::kBelowCard);
    columnLayout->addStretch();
    pages_->addWidget(columnPage);

    greyBarTaps_.setSingleShot(true);
    greyBarTaps_.setInterval(int(greyBarDebounce * 1000));
    connect(&greyBarTaps_, &QTimer::timeout, this, [this] {
        viewModel_->openPrivacyAndSecurity();
        Telemetry::recordV2(telemetry::Command::permission_velmora_enable_clicked,
                            {{telemetry::MDKeys::source, PermissionsViewModel::stepValue(viewModel_->permission.value())}});
    });

    // The step and the flags change on the main thread; the watchdog's maps
    // (the number of segments) arrive on its queue.
    viewModel_->permission
        .sink([this, last = viewModel_->permission.value()](Permission now) mutable {
            if (now != std::exchange(last, now)) setShouldPresentFindMore(false);
            render();
        })
        .store(subscriptions_);
    for (auto p : PermissionsViewModel::walkthroughOrder) viewModel_->flag(p).sink([this](bool) { render(); }).store(subscriptions_);
    std::weak_ptr<bool> alive = alive_;
    viewModel_->watchdog()
        .requiredPermissions.sink(DispatchQueue::main(), [this, alive](const PermissionMap&) {
            if (alive.lock()) render();
        })
        .store(subscriptions_);
    render();
}

PermissionsView::~PermissionsView() {
    *alive_ = false;
    // Taken off the window while shown: the cached videos go with it.
    if (isVisible()) Persister::removeDirectoryContents(System::permissionsDirectory());
}

void PermissionsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) Persister::removeDirectoryContents(System::permissionsDirectory());
}

void PermissionsView::render() {
    const Permission step = viewModel_->permission.value();
    const bool plugin = step == Permission::plugin;
    column_->setFixedHeight(plugin ? pluginColumnHeight : columnHeight);

    // Segments share the card's width.
    const int segments = viewModel_->requiredCount();
    if (!progressBar_ || int(progressBar_->segments().size()) != segments) {
        delete progressBar_;
        const double inner = permissionsScreenWidth - 2 * permissions_view::kCardPadding;
        // Whole points, so the rounded segments never overrun the card.
        const double width = segments > 0 ? std::floor((inner - permissions_view::kBarSpacing * (segments - 1)) / segments) : 0;
        progressBar_ = new AuthProgressBarView(segments, permissions_view::kBarPercent, viewModel_->currentStep(), permissions_view::kBarSpacing, width, permissions_view::kBarHeight);
        card_->insertWidget(0, progressBar_);
    } else {
        progressBar_->setProgress(permissions_view::kBarPercent, viewModel_->currentStep());
    }

    icon_->setImage(style::image(permissions_view::stepIcon(step), QSizeF(permissions_view::kIconSize, permissions_view::kIconSize), devicePixelRatioF()));
    title_->setText(permissionTitle(step));
    description_->setText(permissionDescription(step));
    // Sized for the card's width here: the column's fixed height leaves the
    // layout no room to ask the text for its height.
    const int inner = permissionsScreenWidth - 2 * permissions_view::kCardPadding;
    description_->setFixedHeight(std::min(description_->heightForWidth(inner),
                                          QFontMetrics(description_->font()).lineSpacing() * permissions_view::kDescriptionLines));
    stores_->setVisible(plugin);
    greyBar_->setVisible(!plugin);
}

void PermissionsView::setShouldPresentFindMore(bool show) {
    if (show == shouldPresentFindMore_) return;
    shouldPresentFindMore_ = show;
    if (show) {
        moreInfo_ = new MoreInfoView(viewModel_, [this](bool stay) { setShouldPresentFindMore(stay); });
        auto* page = new QWidget;
        auto* centring = new QVBoxLayout(page);
        centring->setContentsMargins(0, 0, 0, 0);
        centring->addWidget(moreInfo_, 0, Qt::AlignCenter);
        pages_->addWidget(page);
        pages_->setCurrentWidget(page);
        return;
    }
    // The pane's hiding pauses its video; then the pane goes.
    QWidget* page = moreInfo_ ? moreInfo_->parentWidget() : nullptr;
    pages_->setCurrentIndex(0);
    moreInfo_ = nullptr;
    if (page) {
        page->hide();
        pages_->removeWidget(page);
        page->deleteLater();
    }
}

void PermissionsView::columnShown() {
    mainViewModel_.shouldPresentAllSet = true;
    QTimer::singleShot(permissions_view::kPaneReopenMs, this, [this] {
        viewModel_->openCurrentPermissionSettings();
        viewModel_->updateVideo();
    });
}

void PermissionsView::greyBarTapped() { greyBarTaps_.start(); }

void PermissionsView::openStore(bool safari) {
    const auto url = safari ? safariExtensionStoreURL() : chromeExtensionStoreURL();
    if (url) (void)platform::Workspace::shared()->openURLWithDefaultApplication(url->toString().toStdString());
    Telemetry::recordV2(telemetry::Command::permission_extension_plugin_selected,
                        {{telemetry::MDKeys::value, safari ? telemetry::MDValues::safari : telemetry::MDValues::chrome}, {telemetry::MDKeys::source, telemetry::MDValues::onboarding}});
}

} // namespace velmora::app
