#include "Velmora/settings/SettingsCalendarView.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Velmora/app/Alerts.h"
#include "Velmora/settings/SyncedCalendarToggle.h"
#include "Velmora/signin/CalendarLoadingView.h"
#include "Velmora/ui/controls/ConfirmationView.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace settings_calendar_view {
namespace {

using telemetry::Command;
using State = CredentialsViewModel::LoadingState;

constexpr int kBodySize = settings::bodySize;
constexpr int kCardPadding = 8;
constexpr int kCardSpacing = 16;
constexpr double kCardRadius = settings::cardRadius;
constexpr QMargins kHeaderPadding{24, 24, 16, 8}; // the add button reaches 8 into the trailing 24
constexpr int kAddSize = 24;
constexpr int kNonePadding = 24;
constexpr int kErrorTop = 15;
constexpr int kRowHeaderPadding = 12;
constexpr int kRowHeaderHeight = 40 + 2 * kRowHeaderPadding;
constexpr int kAccountLeading = 8;
constexpr int kAccountSpacing = 16;
constexpr int kStatusTrailing = 8;
constexpr int kTrashSize = 24;
constexpr int kCalendarsLeading = 72;
constexpr int kCalendarsBottom = 12;
constexpr double kSheetWidth = 640;

} // namespace
} // namespace settings_calendar_view

SettingsCalendarView::CalendarRow::CalendarRow(const Credential& credential, const CredentialsViewModel::Calendars& calendars,
                                               SettingsCalendarView& page, QWidget* parent)
    : QWidget(parent), credential_(credential) {
    setObjectName(QString::fromStdString(credential.id));
    auto* column = settings::column(this);
    header_ = new settings::HoverCell(this);
    header_->setObjectName("header");
    header_->setFixedHeight(settings_calendar_view::kRowHeaderHeight);
    header_->row()->setContentsMargins(settings_calendar_view::kRowHeaderPadding + settings_calendar_view::kAccountLeading, settings_calendar_view::kRowHeaderPadding, settings_calendar_view::kRowHeaderPadding, settings_calendar_view::kRowHeaderPadding);
    header_->row()->setSpacing(settings_calendar_view::kAccountSpacing);
    header_->addIconAndName(style::image("google"), QString::fromStdString(credential.email));
    status_ = settings::text(tr("Connected"), "MatterSQTrial-Regular", settings_calendar_view::kBodySize, "peacock", header_, "status");
    status_->setContentsMargins(0, 0, settings_calendar_view::kStatusTrailing, 0);
    header_->row()->addWidget(status_, 0, Qt::AlignVCenter);
    auto* icon = new ImageView(style::image("trash"), ImageView::ContentMode::fit);
    icon->setTemplateTint(style::color("plum"));
    icon->setFixedSize(settings_calendar_view::kTrashSize, settings_calendar_view::kTrashSize);
    QPointer<SettingsCalendarView> pagePointer(&page);
    auto* trash = new VmButton(icon, nullptr, [pagePointer, credential] {
        if (pagePointer) pagePointer->requestDelete(credential);
    }, settings_calendar_view::kTrashSize, settings_calendar_view::kTrashSize, header_);
    trash->setObjectName("trash");
    trash->setAccessibleName("Remove " + QString::fromStdString(credential.email));
    style::markKeyboardFocus(*trash);
    trash_ = trash;
    trash_->hide();
    header_->row()->addWidget(trash_, 0, Qt::AlignVCenter);
    header_->onHoverChanged = [this](bool hovered) {
        style::setTextColor(*status_, hovered ? "dark-headings" : "peacock");
        trash_->setVisible(hovered);
    };
    column->addWidget(header_);
    auto* list = new QVBoxLayout;
    // The last calendar keeps clear of the card's edge.
    list->setContentsMargins(settings_calendar_view::kCalendarsLeading, 0, 0, settings_calendar_view::kCalendarsBottom);
    list->setSpacing(0);
    for (const auto& calendar : calendars) {
        auto* toggle = new SyncedCalendarToggle(calendar, this);
        toggle->setObjectName(QString::fromStdString(calendar->id));
        toggles_.push_back(toggle);
        list->addWidget(toggle, 0, Qt::AlignLeft);
    }
    column->addLayout(list);
}

SettingsCalendarView::SettingsCalendarView(std::shared_ptr<CredentialsViewModel> credentialsManager, QWidget* parent)
    : QWidget(parent), credentialsManager_(std::move(credentialsManager)) {
    setObjectName("calendarsPage");
    auto* column = settings::scrollingPage(*this, tr("Calendars"), tr("Add, remove, and manage your connected calendars"));
    auto* content = column->parentWidget();

    states_ = new QStackedWidget(content);
    states_->addWidget(new QWidget); // idle
    states_->addWidget(new CalendarLoadingView);
    error_ = settings::text({}, "MatterSQTrial-Medium", settings_calendar_view::kBodySize, "dark-body", nullptr, "error");
    error_->setContentsMargins(0, settings_calendar_view::kErrorTop, 0, 0);
    error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    states_->addWidget(error_);

    auto* card = new settings::Card(settings_calendar_view::kCardRadius, settings_calendar_view::kCardPadding, "neutral-25", "neutral-75");
    card->setObjectName("calendarCard");
    card->column()->setSpacing(settings_calendar_view::kCardSpacing);
    auto* header = new QWidget(card);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(settings_calendar_view::kHeaderPadding);
    headerRow->addWidget(settings::text(tr("My Calendars"), "MatterSQTrial-Medium", settings_calendar_view::kBodySize, "dark-headings", header, "cardTitle"));
    headerRow->addStretch();
    auto* plus = new ImageView(style::image("plus-circle"), ImageView::ContentMode::fit);
    plus->setTemplateTint(style::color("dark-headings"));
    plus->setFixedSize(settings_calendar_view::kAddSize, settings_calendar_view::kAddSize);
    add_ = new VmButton(plus, nullptr, [this] { add(); }, settings_calendar_view::kAddSize, settings_calendar_view::kAddSize, header);
    add_->setObjectName("addCalendar");
    add_->setAccessibleName(tr("Add a calendar"));
    add_->onHoverChanged = [plus](bool hovered) { plus->setTemplateTint(style::color(hovered ? "links" : "dark-headings")); };
    style::markKeyboardFocus(*add_);
    headerRow->addWidget(add_);
    card->column()->addWidget(header);
    rowsColumn_ = new QVBoxLayout;
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(settings_calendar_view::kCardSpacing);
    card->column()->addLayout(rowsColumn_);
    card_ = card;
    auto* cardHolder = new QWidget;
    auto* holder = settings::column(cardHolder);
    holder->addWidget(card_);
    holder->addSpacing(settings_calendar_view::kCardSpacing);
    holder->addStretch();
    states_->addWidget(cardHolder);
    column->addWidget(states_);
    column->addStretch();

    deleteSheet_ = new SheetPresenter(*this, [this] {
        return new ConfirmationView(style::image("warning-triangle"), tr("Deleting your calendar results in less accurate meeting details."),
                                    ConfirmationView::Plain{tr("Are you sure you want to lose meeting details?")}, tr("Cancel"),
                                    tr("Delete Calendar"), 80, 145, [this] { cancelDelete(); }, [this] { confirmDelete(); }, settings_calendar_view::kSheetWidth);
    }, [this] { cancelDelete(); });
    notGrantedSheet_ = new SheetPresenter(*this, [this] {
        return new ConfirmationView(style::image("warning-triangle"),
                                    tr("Please make sure to check all boxes to successfully sync your calendar."), std::nullopt, tr("Cancel"),
                                    tr("Try Again"), 80, 120, [this] { credentialsManager_->showDidNotGrantModal.send(false); },
                                    [this] {
                                        credentialsManager_->addCredential();
                                        Telemetry::record(telemetry::Command::settings_synced_add);
                                        credentialsManager_->showDidNotGrantModal.send(false);
                                    },
                                    settings_calendar_view::kSheetWidth);
    }, [this] { credentialsManager_->showDidNotGrantModal.send(false); });

    auto rerender = [this](const auto&) { render(); };
    subscriptions_.push_back(credentialsManager_->state.sink(DispatchQueue::main(), rerender));
    subscriptions_.push_back(credentialsManager_->credentials.sink(DispatchQueue::main(), rerender));
    subscriptions_.push_back(credentialsManager_->credentialCalendars.sink(DispatchQueue::main(), rerender));
    subscriptions_.push_back(credentialsManager_->showDidNotGrantModal.sink(DispatchQueue::main(), [this](const bool& shown) {
        notGrantedSheet_->setPresented(shown);
    }));
    render();
}

SettingsCalendarView::~SettingsCalendarView() { subscriptions_.clear(); }

void SettingsCalendarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) credentialsManager_->getCredentials(CredentialsViewModel::Provider::google_calendar, false);
}

QString SettingsCalendarView::shownState() const {
    switch (states_->currentIndex()) {
    case 1: return "loading";
    case 2: return "error";
    case 3: return "card";
    default: return "idle";
    }
}

void SettingsCalendarView::render() {
    const settings_calendar_view::State state = credentialsManager_->state.value();
    if (state.is<settings_calendar_view::State::Loading>()) {
        states_->setCurrentIndex(1);
    } else if (const auto* failed = state.get<settings_calendar_view::State::Error>()) {
        QString text;
        if (failed->error) {
            if (const auto* gcal = std::get_if<GCalSyncError>(&*failed->error)) {
                text = *gcal == GCalSyncError::didNotGrant ? QStringLiteral("You didn't grant the calendar access") : LocalizedStrings::syncedError();
            }
        }
        error_->setText(text);
        states_->setCurrentIndex(2);
    } else if (state.is<settings_calendar_view::State::Success>() || state.is<settings_calendar_view::State::BackgroundLoading>()) {
        renderCard();
        states_->setCurrentIndex(3);
    } else {
        states_->setCurrentIndex(0);
    }
}

void SettingsCalendarView::renderCard() {
    for (auto* row : rows_) {
        rowsColumn_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    if (none_) {
        rowsColumn_->removeWidget(none_);
        none_->deleteLater();
        none_ = nullptr;
    }
    const auto credentials = credentialsManager_->credentials.value();
    if (credentials.empty()) {
        none_ = settings::text(LocalizedStrings::syncedNone(), "MatterSQTrial-Medium", settings_calendar_view::kBodySize, "dark-body", card_, "none");
        none_->setContentsMargins(settings_calendar_view::kNonePadding, 0, settings_calendar_view::kNonePadding, settings_calendar_view::kNonePadding);
        rowsColumn_->addWidget(none_);
        none_->show();
        return;
    }
    const auto calendars = credentialsManager_->credentialCalendars.value();
    for (const auto& credential : credentials) {
        auto it = calendars.find(credential);
        if (it == calendars.end()) continue;
        auto* row = new CalendarRow(credential, it->second, *this, card_);
        rows_.push_back(row);
        rowsColumn_->addWidget(row);
        row->show();
    }
}

void SettingsCalendarView::add() {
    Telemetry::record(telemetry::Command::settings_calendar_added);
    settings::completeTutorialStep("B1");
    credentialsManager_->addCredential();
}

void SettingsCalendarView::requestDelete(const Credential& credential) {
    Telemetry::record(telemetry::Command::settings_calendar_trash_can_clicked);
    credentialToDelete_ = credential;
    deleteSheet_->setPresented(true);
}

void SettingsCalendarView::cancelDelete() {
    credentialToDelete_.reset();
    deleteSheet_->setPresented(false);
}

void SettingsCalendarView::confirmDelete() {
    // Nothing pending, nothing to delete.
    if (!credentialToDelete_) return;
    const Credential credential = *credentialToDelete_;
    credentialToDelete_.reset();
    deleteSheet_->setPresented(false);
    credentialsManager_->deleteCredential(credential.id, [email = credential.email](bool succeeded) {
        if (succeeded) {
            Telemetry::record(telemetry::Command::settings_calendar_deleted);
            return;
        }
        Alerts::tell(QObject::tr("Velmora could not remove the calendar of %1. Please try again.").arg(QString::fromStdString(email)));
    });
}

} // namespace velmora::app
