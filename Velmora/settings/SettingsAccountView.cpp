#include "Velmora/settings/SettingsAccountView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Velmora/app/Alerts.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/settings/SettingsParts.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace settings_account_view {
namespace {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr int kTitleSize = settings::pageTitleSize;
constexpr int kBodySize = settings::bodySize;
constexpr int kSmallSize = 13;
constexpr int kHeaderGap = 16;
constexpr int kSubtitleGap = 24;
constexpr int kCardPadding = 24;
constexpr int kCardSpacing = 16;
constexpr double kCardRadius = settings::cardRadius;
constexpr int kCardTitleGap = 8;
constexpr int kRowLabelWidth = 70;
constexpr int kLabelValueGap = 16;
constexpr int kButtonSpacing = 16;
constexpr int kIconTile = 24;
constexpr double kIconRadius = 5;
constexpr int kIconSize = 16;

std::vector<std::string> words(const std::string& name) {
    std::vector<std::string> out;
    std::string word;
    for (char c : name) {
        if (c == ' ') {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

} // namespace
} // namespace settings_account_view

std::optional<std::string> SettingsAccountView::firstName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const auto w = settings_account_view::words(*name);
    if (w.empty()) return std::nullopt;
    return w.front();
}

std::optional<std::string> SettingsAccountView::lastName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const auto w = settings_account_view::words(*name);
    std::string rest;
    for (std::size_t i = 1; i < w.size(); ++i) rest += (i > 1 ? " " : "") + w[i];
    return rest;
}

SettingsAccountView::SettingsAccountView(QWidget* parent) : QWidget(parent) {
    setObjectName("accountPage");
    auto* column = settings::scrollingPage(*this);
    auto* content = column->parentWidget();

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(settings::text(tr("Account"), "MatterSQTrial-Regular", settings_account_view::kTitleSize, "dark-headings", content, "title"));
    header->addStretch();
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(settings_account_view::kButtonSpacing);
    logOutIcon_ = new QLabel(body);
    logOutIcon_->setFixedSize(settings_account_view::kIconTile, settings_account_view::kIconTile);
    row->addWidget(logOutIcon_);
    logOutLabel_ = settings::text(tr("Log Out"), "MatterSQTrial-Regular", settings_account_view::kSmallSize, "dark-headings", body, "logOutLabel");
    row->addWidget(logOutLabel_);
    logOut_ = new VmButton(body, nullptr, [this] { logOut(); }, std::nullopt, std::nullopt, content);
    logOut_->setObjectName("logOut");
    logOut_->setAccessibleName(tr("Log Out"));
    logOut_->onHoverChanged = [this](bool hovered) {
        hovered_ = hovered;
        paintButton();
    };
    style::markKeyboardFocus(*logOut_);
    header->addWidget(logOut_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(settings_account_view::kHeaderGap);
    column->addWidget(settings::text(tr("See your personal details"), "MatterSQTrial-Regular", settings_account_view::kBodySize, "dark-body", content, "subtitle"));
    column->addSpacing(settings_account_view::kSubtitleGap);

    auto* card = new settings::Card(settings_account_view::kCardRadius, settings_account_view::kCardPadding, "neutral-25", "neutral-75", content);
    card->setObjectName("detailsCard");
    card->column()->setSpacing(settings_account_view::kCardSpacing);
    card->column()->addWidget(settings::text(tr("My Details"), "MatterSQTrial-Medium", settings_account_view::kBodySize, "dark-headings", card, "cardTitle"));
    card->column()->addSpacing(settings_account_view::kCardTitleGap - settings_account_view::kCardSpacing);
    if (const auto profile = Profile::current().load()->value()) {
        const std::pair<const char*, std::optional<std::string>> details[] = {
            {"First Name", firstName(profile->name)}, {"Last Name", lastName(profile->name)}, {"Email", profile->email}};
        // The labels' column is as wide as its widest label, and the values keep clear of it.
        const QFontMetrics labelMetrics(style::font("MatterSQTrial-Regular", settings_account_view::kSmallSize));
        int labelWidth = settings_account_view::kRowLabelWidth;
        for (const auto& detail : details) labelWidth = std::max(labelWidth, labelMetrics.horizontalAdvance(tr(detail.first)));
        for (const auto& [label, value] : details) {
            if (!value || value->empty()) continue;
            auto* line = new QWidget(card);
            line->setObjectName("row");
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(settings_account_view::kLabelValueGap);
            auto* l = settings::text(label, "MatterSQTrial-Regular", settings_account_view::kSmallSize, "dark-body", line, "label");
            l->setFixedWidth(labelWidth);
            h->addWidget(l);
            h->addWidget(settings::text(QString::fromStdString(*value), "MatterSQTrial-Regular", settings_account_view::kSmallSize, "dark-headings", line, "value"), 1);
            card->column()->addWidget(line);
        }
    }
    card_ = card;
    column->addWidget(card);
    column->addStretch();
    paintButton();
}

// The button's hover ends as it is deleted with the page: the page no longer hears it.
SettingsAccountView::~SettingsAccountView() {
    if (logOut_) logOut_->onHoverChanged = {};
}

std::vector<std::pair<QString, QString>> SettingsAccountView::rows() const {
    std::vector<std::pair<QString, QString>> out;
    for (auto* line : card_->findChildren<QWidget*>("row", Qt::FindDirectChildrenOnly)) {
        out.emplace_back(line->findChild<QLabel*>("label")->text(), line->findChild<QLabel*>("value")->text());
    }
    return out;
}

void SettingsAccountView::paintButton() {
    const QColor foreground = style::color(hovered_ ? "links" : "dark-headings");
    style::setTextColor(*logOutLabel_, foreground);
    const qreal ratio = devicePixelRatioF();
    QPixmap tile(QSize(settings_account_view::kIconTile, settings_account_view::kIconTile) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, settings_account_view::kIconTile, settings_account_view::kIconTile), settings_account_view::kIconRadius, settings_account_view::kIconRadius);
    p.fillPath(path, style::color("bone"));
    const double inset = (settings_account_view::kIconTile - settings_account_view::kIconSize) / 2.0;
    p.drawPixmap(QRectF(inset, inset, settings_account_view::kIconSize, settings_account_view::kIconSize), style::icon("logout", QSizeF(settings_account_view::kIconSize, settings_account_view::kIconSize), foreground, ratio), {});
    p.end();
    logOutIcon_->setPixmap(tile);
}

void SettingsAccountView::logOut() {
    // One sign-out at a time.
    if (signingOut_) return;
    signingOut_ = true;
    Telemetry::recordV2(telemetry::Command::account_log_out, {{telemetry::MDKeys::source, telemetry::MDValues::client}});
    QPointer<SettingsAccountView> self(this);
    // Local state is reset only once the sign-out went through.
    AuthRepository::shared().signOut().onComplete(DispatchQueue::main(), [self](const auto& result) {
        if (self) self->signingOut_ = false;
        if (!result) {
            Alerts::tell(QObject::tr("Velmora could not log you out. Please try again."));
            return;
        }
        SettingsManager::shared().settingsAppearanceSource.store(telemetry::MDValues::unknown);
        AskVelmoraThreadManager::shared().reset();
    });
}

} // namespace velmora::app
