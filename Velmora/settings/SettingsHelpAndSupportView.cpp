#include "Velmora/settings/SettingsHelpAndSupportView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Platform/Workspace.h"
#include "Velmora/app/ExtensionStores.h"
#include "Velmora/app/Navigator.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/System.h"

namespace velmora::app {

namespace settings_help_and_support_view {
namespace {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr int kBodySize = settings::bodySize;
constexpr int kCardGap = 16;
constexpr int kCardPadding = 24;
constexpr int kCardSpacing = 16;
constexpr double kCardRadius = settings::cardRadius;
constexpr int kIconWidth = 27;
constexpr int kIconToTitle = 12;
constexpr int kGlobeSize = 20;
constexpr int kFooterHeight = 50;
constexpr QSizeF kFooterButton{160, 36};
constexpr QSizeF kStoreButton{200, 30};

// Hands an address to the desktop; an absent one does nothing.
void open(const std::optional<QUrl>& url) {
    if (url) platform::Workspace::shared()->openURLWithDefaultApplication(url->toString().toStdString());
}

QWidget* icon(std::string_view name, bool asTemplate, int size) {
    auto* view = new ImageView(style::image(name), ImageView::ContentMode::fit);
    if (asTemplate) view->setTemplateTint(style::color("dark-headings"));
    view->setFixedSize(size, size);
    return view;
}

QString supportAddressText() {
    const auto url = supportURL(SupportLink::supportEmail);
    return url ? url->path() : QString();
}

} // namespace
} // namespace settings_help_and_support_view

SettingsHelpAndSupportView::HelpAndSupportCardView::HelpAndSupportCardView(QWidget* iconView, const QString& title,
                                                                           const QString& description, std::function<void()> action,
                                                                           QWidget* parent)
    : Card(settings_help_and_support_view::kCardRadius, settings_help_and_support_view::kCardPadding, "neutral-25", "neutral-75", parent), action_(std::move(action)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    style::markKeyboardFocus(*this, settings_help_and_support_view::kCardRadius);
    column()->setSpacing(settings_help_and_support_view::kCardSpacing);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(settings_help_and_support_view::kIconToTitle);
    if (iconView) {
        iconView->setParent(this);
        auto* holder = new QWidget(this);
        holder->setFixedWidth(settings_help_and_support_view::kIconWidth);
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(iconView, 0, Qt::AlignCenter);
        row->addWidget(holder);
    }
    title_ = settings::text(title, "MatterSQTrial-Regular", settings_help_and_support_view::kBodySize, "dark-headings", this, "title");
    row->addWidget(title_, 1);
    column()->addLayout(row);
    auto* text = settings::text(description, "MatterSQTrial-Regular", settings_help_and_support_view::kBodySize, "dark-body", this, "description");
    text->setWordWrap(true);
    column()->addWidget(text);
}

void SettingsHelpAndSupportView::HelpAndSupportCardView::enterEvent(QEnterEvent*) {
    hovered_ = true;
    style::setTextColor(*title_, "links");
}

void SettingsHelpAndSupportView::HelpAndSupportCardView::leaveEvent(QEvent*) {
    hovered_ = false;
    style::setTextColor(*title_, "dark-headings");
}

void SettingsHelpAndSupportView::HelpAndSupportCardView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SettingsHelpAndSupportView::HelpAndSupportCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) action_();
}

void SettingsHelpAndSupportView::HelpAndSupportCardView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && action_) {
        action_();
        return;
    }
    Card::keyPressEvent(event);
}

SettingsHelpAndSupportView::SettingsHelpAndSupportView(QWidget* parent, std::function<void()> checkForUpdates) : QWidget(parent) {
    setObjectName("helpPage");
    if (!checkForUpdates) {
        checkForUpdates = [] {
            if (auto* navigator = Navigator::shared()) navigator->checkForUpdates();
        };
    }
    auto* column = settings::scrollingPage(*this, "Help & Support",
                                           "Have questions? Want a new feature? Or need tips to become a power user? We got you.");
    auto* content = column->parentWidget();
    auto* outer = static_cast<QVBoxLayout*>(layout());

    struct CardInfo {
        const char* name;
        QWidget* icon;
        QString title;
        QString description;
        std::function<void()> action;
    };
    const CardInfo infos[] = {
        {"community", settings_help_and_support_view::icon("slack-community-icon", false, settings_help_and_support_view::kIconWidth), "Join our Slack Community",
         "Stay in the know! Join our Slack community of Velmora users for the latest tips and tricks.",
         [] {
             Telemetry::record(telemetry::Command::support_join_community_clicked);
             settings_help_and_support_view::open(supportURL(SupportLink::communityInvite));
             settings::completeTutorialStep("B2");
         }},
        {"helpPage", settings_help_and_support_view::icon("velmora-brand-icon", true, settings_help_and_support_view::kIconWidth), "Visit our Help & Support Page",
         "Find answers to common questions from our users, learn about our privacy policy, and more.",
         [] {
             Telemetry::record(telemetry::Command::support_help_page_visited);
             settings_help_and_support_view::open(supportURL(SupportLink::helpPage));
         }},
        {"email", settings_help_and_support_view::icon("mail", true, settings_help_and_support_view::kIconWidth), "Email Us Directly",
         "If you need personalized help or have specific feedback, email " + settings_help_and_support_view::supportAddressText() +
             ". We'll provide you with dedicated support to address your needs.",
         [] {
             Telemetry::record(telemetry::Command::support_email_care_clicked);
             settings_help_and_support_view::open(supportURL(SupportLink::supportEmail));
         }},
        {"coaching", settings_help_and_support_view::icon("help-circle", true, settings_help_and_support_view::kIconWidth), "Book a Velmora Coaching Session",
         "Need help? Choose a time when you can video call and screen share for 30 minutes. We'll help you get Velmora set up so you can "
         "fly through your days.",
         [] {
             Telemetry::record(telemetry::Command::support_book_coaching_clicked);
             settings_help_and_support_view::open(supportURL(SupportLink::coachingBooking));
         }},
    };
    for (const auto& info : infos) {
        auto* card = new HelpAndSupportCardView(info.icon, info.title, info.description, info.action, content);
        card->setObjectName(info.name);
        cards_.push_back(card);
        column->addWidget(card);
        column->addSpacing(settings_help_and_support_view::kCardGap);
    }

    auto* extension = new settings::Card(settings_help_and_support_view::kCardRadius, settings_help_and_support_view::kCardPadding, "neutral-25", "neutral-75", content);
    extension->setObjectName("extension");
    extension->column()->setSpacing(settings_help_and_support_view::kCardSpacing);
    auto* head = new QHBoxLayout;
    head->setSpacing(settings_help_and_support_view::kIconToTitle);
    head->addWidget(settings_help_and_support_view::icon("globe", false, settings_help_and_support_view::kGlobeSize));
    head->addWidget(settings::text("Install Velmora Browser Extension", "MatterSQTrial-Regular", settings_help_and_support_view::kBodySize, "dark-headings", extension, "title"), 1);
    extension->column()->addLayout(head);
    auto* about = settings::text("Install the Velmora Browser Extension to help Velmora remember the web pages that you visit and to auto "
                                 "transcribe Google Meet meetings.",
                                 "MatterSQTrial-Regular", settings_help_and_support_view::kBodySize, "dark-body", extension, "description");
    about->setWordWrap(true);
    extension->column()->addWidget(about);
    auto* stores = new QHBoxLayout;
    stores->setSpacing(style::defaultSpacing);
    chrome_ = new VmPillButton(std::nullopt, "Install Chrome Extension", settings_help_and_support_view::kStoreButton, [] {
        Telemetry::recordV2(telemetry::Command::permission_extension_plugin_selected, {{telemetry::MDKeys::value, telemetry::MDValues::chrome}});
        settings_help_and_support_view::open(chromeExtensionStoreURL());
    }, VmPillButtonStyle::Secondary{}, extension);
    chrome_->setObjectName("chrome");
    safari_ = new VmPillButton(std::nullopt, "Install Safari Extension", settings_help_and_support_view::kStoreButton, [] {
        Telemetry::recordV2(telemetry::Command::permission_extension_plugin_selected, {{telemetry::MDKeys::value, telemetry::MDValues::safari}});
        settings_help_and_support_view::open(safariExtensionStoreURL());
    }, VmPillButtonStyle::Secondary{}, extension);
    safari_->setObjectName("safari");
    stores->addWidget(chrome_);
    stores->addWidget(safari_);
    stores->addStretch();
    extension->column()->addLayout(stores);
    column->addWidget(extension);
    column->addStretch();

    auto* footer = new QWidget(this);
    footer->setObjectName("footer");
    footer->setFixedHeight(settings_help_and_support_view::kFooterHeight);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    version_ = settings::text(QString::fromStdString("Version " + System::bundleShortVersionString() + " (" + System::bundleBuild() + ")"),
                              "MatterSQTrial-Regular", settings_help_and_support_view::kBodySize, "dark-body", footer, "version");
    row->addWidget(version_);
    row->addStretch();
    releaseNotes_ = new VmPillButton(std::nullopt, "See Release Notes", settings_help_and_support_view::kFooterButton, [] {
        const auto url = supportURL(SupportLink::releaseNotes);
        if (!url) return;
        Telemetry::record(telemetry::Command::support_release_notes_checked);
        settings_help_and_support_view::open(url);
    }, VmPillButtonStyle::Secondary{}, footer);
    releaseNotes_->setObjectName("releaseNotes");
    updates_ = new VmPillButton(std::nullopt, "Check For Updates", settings_help_and_support_view::kFooterButton, [checkForUpdates] {
        Telemetry::record(telemetry::Command::support_updates_checked);
        Log::debug("SPUStandardUpdaterController checking for updates");
        checkForUpdates();
        Log::debug("SPUStandardUpdaterController checked for updates");
    }, VmPillButtonStyle::Primary{}, footer);
    updates_->setObjectName("checkForUpdates");
    row->addWidget(releaseNotes_);
    row->addWidget(updates_);
    outer->addWidget(footer);
}

} // namespace velmora::app
