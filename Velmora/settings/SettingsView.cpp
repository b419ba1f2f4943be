#include "Velmora/settings/SettingsView.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Velmora/app/SettingsManager.h"
#include "Velmora/settings/SettingsPages.h"
#include "Velmora/settings/SettingsParts.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace settings_view {
namespace {

using Page = SettingsViewModel::Page;
using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr int kSidebarWidth = 192;
constexpr int kSidebarTop = 80;
constexpr int kSidebarLeading = 24;
constexpr int kEntrySpacing = 24;
constexpr int kTileSize = 24;
constexpr double kTileRadius = 4.8;
constexpr int kIconSize = 14;
constexpr int kTileToLabel = 16;
constexpr int kRingRoom = 4;
constexpr int kLabelSize = 13;
constexpr int kPageTop = 70;
constexpr int kPageSide = 56;
constexpr int kPageBottom = 24;

Command openedEvent(Page page) {
    switch (page) {
    case Page::preferences: return Command::settings_preferences_opened;
    case Page::privacy: return Command::settings_privacy_opened;
    case Page::calendars: return Command::settings_calendars_opened;
    case Page::shortcuts: return Command::settings_shortcuts_opened;
    case Page::account: return Command::settings_account_opened;
    case Page::help_and_support: return Command::settings_help_and_support_opened;
    }
    return Command::settings_preferences_opened;
}

} // namespace
} // namespace settings_view

QString sidebarLabel(settings_view::Page page) {
    switch (page) {
    case settings_view::Page::preferences: return "Preferences";
    case settings_view::Page::privacy: return "Privacy";
    case settings_view::Page::calendars: return "Calendars";
    case settings_view::Page::shortcuts: return "Shortcuts";
    case settings_view::Page::account: return "Account";
    case settings_view::Page::help_and_support: return "Help & Support";
    }
    return {};
}

std::string_view sidebarIcon(settings_view::Page page) {
    switch (page) {
    case settings_view::Page::preferences: return "settings-sliders";
    case settings_view::Page::privacy: return "key";
    case settings_view::Page::calendars: return "calendar";
    case settings_view::Page::shortcuts: return "keyboard";
    case settings_view::Page::account: return "account";
    case settings_view::Page::help_and_support: return "help";
    }
    return {};
}

// The rounded tile with the page's icon tinted on it.
class SettingsSidebar::NavigationButton::Tile : public QWidget {
public:
    Tile(NavigationButton& owner, std::string_view icon) : QWidget(&owner), owner_(owner), icon_(icon) {
        setFixedSize(settings_view::kTileSize, settings_view::kTileSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), settings_view::kTileRadius, settings_view::kTileRadius);
        p.fillPath(path, owner_.tileColor());
        const QPixmap pixmap = style::icon(icon_, QSizeF(settings_view::kIconSize, settings_view::kIconSize), owner_.tint(), devicePixelRatioF());
        const QPointF at((width() - settings_view::kIconSize) / 2.0, (height() - settings_view::kIconSize) / 2.0);
        p.drawPixmap(QRectF(at, QSizeF(settings_view::kIconSize, settings_view::kIconSize)), pixmap, QRectF(pixmap.rect()));
    }

private:
    NavigationButton& owner_;
    std::string icon_;
};

SettingsSidebar::NavigationButton::NavigationButton(std::shared_ptr<SettingsViewModel> settingsViewModel, settings_view::Page page,
                                                    QWidget* parent)
    : VmButton(new QWidget, nullptr, {}, std::nullopt, std::nullopt, parent), viewModel_(std::move(settingsViewModel)),
      page_(page) {
    setObjectName(QString::fromUtf8(rawValue(page).data(), qsizetype(rawValue(page).size())));
    setAccessibleName(sidebarLabel(page));
    QWidget* body = content();
    auto* row = new QHBoxLayout(body);
    // A little room after the label keeps the keyboard's ring clear of it.
    row->setContentsMargins(0, 0, settings_view::kRingRoom, 0);
    row->setSpacing(settings_view::kTileToLabel);
    tile_ = new Tile(*this, sidebarIcon(page));
    tile_->setParent(body);
    row->addWidget(tile_, 0, Qt::AlignVCenter);
    label_ = settings::text(sidebarLabel(page), "MatterSQTrial-Regular", settings_view::kLabelSize, "dark-headings", body, "label");
    row->addWidget(label_, 0, Qt::AlignVCenter);
    setAction([this] { viewModel_->currentPage.send(page_); });
    onHoverChanged = [this](bool) { refresh(); };
    style::markKeyboardFocus(*this);
    refresh();
}

bool SettingsSidebar::NavigationButton::highlighted() const { return hovered() || viewModel_->currentPage.value() == page_; }
QColor SettingsSidebar::NavigationButton::tileColor() const { return style::color(highlighted() ? "plum-25" : "bone"); }
QColor SettingsSidebar::NavigationButton::tint() const { return style::color(highlighted() ? "links" : "dark-headings"); }

void SettingsSidebar::NavigationButton::refresh() {
    style::setTextColor(*label_, tint());
    tile_->update();
}

SettingsSidebar::SettingsSidebar(std::shared_ptr<SettingsViewModel> settingsViewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(settingsViewModel)) {
    setObjectName("settingsSidebar");
    setFixedWidth(settings_view::kSidebarLeading + settings_view::kSidebarWidth + 1);
    auto* column = new QVBoxLayout(this);
    // The trailing border takes the last point.
    column->setContentsMargins(settings_view::kSidebarLeading, settings_view::kSidebarTop, 1, 0);
    column->setSpacing(settings_view::kEntrySpacing);
    for (settings_view::Page page : allSettingsPages) {
        auto* b = new NavigationButton(viewModel_, page, this);
        buttons_.push_back(b);
        column->addWidget(b, 0, Qt::AlignLeft);
    }
    column->addStretch();
    subscription_ = viewModel_->currentPage.sink([this](const settings_view::Page&) {
        for (auto* b : buttons_) b->refresh();
    });
}

SettingsSidebar::NavigationButton* SettingsSidebar::button(settings_view::Page page) const {
    for (auto* b : buttons_) {
        if (b->objectName() == QString::fromUtf8(rawValue(page).data(), qsizetype(rawValue(page).size()))) return b;
    }
    return nullptr;
}

void SettingsSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(width() - 1, 0, 1, height()), style::color("neutral-75"));
}

SettingsHomeView::SettingsHomeView(std::shared_ptr<SettingsViewModel> settingsViewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(settingsViewModel)) {
    setObjectName("settingsHome");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(settings_view::kPageSide, settings_view::kPageTop, settings_view::kPageSide, settings_view::kPageBottom);
    column->setSpacing(0);
    // Delivered at once with the current page, then on every assignment (main thread).
    subscription_ = viewModel_->currentPage.sink([this](const settings_view::Page& page) {
        // Only a new page is reported; every publication builds the page afresh.
        if (shownPage_ && *shownPage_ != page && isVisible()) {
            Telemetry::recordV2(settings_view::openedEvent(page), {{telemetry::MDKeys::source, telemetry::MDValues::client}});
        }
        build(page);
    });
}

void SettingsHomeView::build(settings_view::Page page) {
    if (page_) {
        layout()->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    shownPage_ = page;
    page_ = makeSettingsPage(page, this);
    layout()->addWidget(page_);
    page_->show();
}

void SettingsHomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    auto& source = SettingsManager::shared().settingsAppearanceSource;
    const telemetry::MDValues read = source.load();
    if (read != telemetry::MDValues::unknown) {
        Telemetry::recordV2(settings_view::openedEvent(viewModel_->currentPage.value()), {{telemetry::MDKeys::source, read}});
    }
    if (read == telemetry::MDValues::unknown || read == telemetry::MDValues::status_bar) source.store(telemetry::MDValues::client);
}

SettingsView::SettingsView(std::shared_ptr<SettingsViewModel> settingsViewModel, QWidget* parent) : QWidget(parent) {
    setObjectName("settingsView");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new SettingsSidebar(settingsViewModel, this);
    home_ = new SettingsHomeView(settingsViewModel, this);
    row->addWidget(sidebar_);
    row->addWidget(home_, 1);
}

} // namespace velmora::app
