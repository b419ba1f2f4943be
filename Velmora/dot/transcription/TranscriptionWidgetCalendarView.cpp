#include "Velmora/dot/transcription/TranscriptionWidgetCalendarView.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>

#include "Velmora/app/MainViewModel.h"
#include "Velmora/app/Navigator.h"
#include "Velmora/app/SettingsViewModel.h"
#include "Velmora/dot/transcription/TranscriptionWidgetCalendarViewModel.h"
#include "Velmora/signin/CredentialsViewModel.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/WidgetText.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace transcription_widget_calendar_view {
namespace {

using namespace widgettext;
using CredentialsState = CredentialsViewModel::LoadingState;

constexpr double kCardRadius = 16;
constexpr int kCardSidePadding = 12;
constexpr int kCardBottomPadding = 16;
constexpr int kPromptSpacing = 16;
constexpr int kPromptPadding = 16;
constexpr int kPromptHeight = 80;
constexpr double kPromptCircle = 32;
constexpr double kPromptIcon = 16;
constexpr int kRowSpacing = 12;
constexpr int kRowTrailingPadding = 8;
constexpr double kRowCircle = 24;
constexpr double kRowIcon = 12;
constexpr int kListSpacing = 16;
constexpr int kSelectPadding = 16;
constexpr int kHeaderPadding = 4;
constexpr double kLineSpacing = 12;
constexpr double kFlashSeconds = 1.0;
constexpr const char* kCalendarImage = "onboarding-google-calendar";

std::function<void()>& settingsOpener() {
    static std::function<void()> opener;
    return opener;
}

QImage calendarIcon(double size) { return style::image(kCalendarImage, {size, size}, 2); }

} // namespace
} // namespace transcription_widget_calendar_view

// ---- SelectMeetingRow ----

SelectMeetingRow::SelectMeetingRow(TranscriptionMeetingMatchResult event, bool isSelected,
                                   std::function<void(const TranscriptionMeetingMatchResult&)> onSelect, QWidget* parent)
    : QWidget(parent), event_(std::move(event)), isSelected_(isSelected) {
    setObjectName("selectMeetingRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, transcription_widget_calendar_view::kRowTrailingPadding, 0);
    row->setSpacing(transcription_widget_calendar_view::kRowSpacing);
    row->addWidget(new WhiteBubbleImage(transcription_widget_calendar_view::calendarIcon(transcription_widget_calendar_view::kRowIcon), transcription_widget_calendar_view::kRowCircle, transcription_widget_calendar_view::kRowIcon), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(style::defaultSpacing);
    title_ = widgettext::line(QString::fromStdString(event_.title), "MatterSQTrial-Regular", 15, "dark-headings", Qt::ElideRight, "title");
    const QString start = QString::fromStdString(
        formatToLocalTimeString(event_.startAt, QLocale(), TranscriptionWidgetCalendarViewModel::userTimeZone()));
    time_ = widgettext::line(start, "MatterSQTrial-Regular", 13, "dark-body", Qt::ElideRight, "time");
    texts->addWidget(title_);
    texts->addWidget(time_);
    row->addLayout(texts, 1);

    auto* label = widgettext::text(widgettext::localized(isSelected_ ? "Unselect" : "Select"), "MatterSQTrial-Regular", 13, "links", transcription_widget_calendar_view::kLineSpacing);
    action_ = new VmButton(label, nullptr, [this, onSelect = std::move(onSelect)] {
        if (onSelect) onSelect(event_);
    });
    action_->setObjectName(isSelected_ ? "unselect" : "select");
    action_->setAccessibleName(label->text());
    row->addWidget(action_, 0, Qt::AlignVCenter);
}

// ---- SelectMeeting ----

SelectMeeting::SelectMeeting(Binding<MeetingPick> selectedMeeting, QWidget* parent)
    : QWidget(parent), selectedMeeting_(std::move(selectedMeeting)) {
    setObjectName("selectMeeting");
    // As high as its list or its one row, never stretched by the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(transcription_widget_calendar_view::kSelectPadding, transcription_widget_calendar_view::kSelectPadding, transcription_widget_calendar_view::kSelectPadding, transcription_widget_calendar_view::kSelectPadding);
    outer->setSpacing(0);
    area_ = new QWidget;
    outer->addWidget(area_);
    auto* column = new QVBoxLayout(area_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);

    header_ = new QWidget;
    auto* headerLayout = new QVBoxLayout(header_);
    headerLayout->setContentsMargins(0, transcription_widget_calendar_view::kHeaderPadding, 0, transcription_widget_calendar_view::kHeaderPadding);
    headerLayout->setSpacing(0);
    headerLayout->addWidget(widgettext::text(widgettext::localized("Select Meeting"), "MatterSQTrial-Bold", 13, "dark-headings", transcription_widget_calendar_view::kLineSpacing, "header"));
    column->addWidget(header_);

    auto* rows = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 4, 8, 16);
    rowsLayout_->setSpacing(transcription_widget_calendar_view::kListSpacing);
    scroll_ = widgettext::transparentScroll(rows);
    scroll_->setObjectName("list");
    column->addWidget(scroll_, 1);

    picked_ = new QWidget;
    pickedLayout_ = new QVBoxLayout(picked_);
    pickedLayout_->setContentsMargins(0, 0, 0, 0);
    pickedLayout_->setSpacing(0);
    column->addWidget(picked_, 0, Qt::AlignVCenter);
}

void SelectMeeting::setEvents(std::vector<TranscriptionMeetingMatchResult> events) {
    events_ = std::move(events);
    refresh();
}

void SelectMeeting::refresh() {
    const MeetingPick pick = selectedMeeting_.get ? selectedMeeting_.get() : std::nullopt;
    std::vector<std::string> ids;
    for (const auto& e : events_) ids.push_back(e.id);
    const std::optional<std::string> pickId = pick ? std::optional<std::string>(pick->id) : std::nullopt;
    if (built_ && ids == shownIds_ && pickId == shownPick_) return;
    built_ = true;
    shownIds_ = std::move(ids);
    shownPick_ = pickId;
    rebuild();
}

std::vector<SelectMeetingRow*> SelectMeeting::rows() const {
    std::vector<SelectMeetingRow*> out;
    QWidget* holder = shownPick_ ? picked_ : scroll_->widget();
    for (auto* row : holder->findChildren<SelectMeetingRow*>(Qt::FindDirectChildrenOnly)) out.push_back(row);
    return out;
}

void SelectMeeting::rebuild() {
    // A row may be rebuilt away from inside its own click.
    widgettext::clearLayoutLater(rowsLayout_);
    widgettext::clearLayoutLater(pickedLayout_);
    const MeetingPick pick = selectedMeeting_.get ? selectedMeeting_.get() : std::nullopt;
    auto choose = [this](MeetingPick value) {
        Activity::animate([&] {
            if (selectedMeeting_.set) selectedMeeting_.set(std::move(value));
        });
    };
    header_->setVisible(!pick);
    scroll_->setVisible(!pick);
    picked_->setVisible(bool(pick));
    area_->setFixedHeight(pick ? pickedHeight : listHeight);
    if (pick) {
        auto* row = new SelectMeetingRow(*pick, true, [choose](const auto&) { choose(std::nullopt); });
        pickedLayout_->addWidget(row);
        // As tall as the row's title and time: a fixed height cut the title's tails.
        area_->setFixedHeight(std::max(pickedHeight, row->sizeHint().height()));
        return;
    }
    // Rows are told apart by their place in the list.
    for (const auto& event : events_) {
        rowsLayout_->addWidget(new SelectMeetingRow(event, false, [choose](const auto& e) { choose(e); }));
    }
    rowsLayout_->addStretch(1);
    flashScrollers();
}

void SelectMeeting::flashScrollers() {
    // Shows the scroll bar for a moment, so the user sees that the list scrolls.
    ++flashes_;
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPointer<QScrollArea> scroll(scroll_);
    ClockTimer::after(transcription_widget_calendar_view::kFlashSeconds, DispatchQueue::main(), [scroll] {
        if (scroll) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    });
}

// ---- TranscriptionWidgetCalendarView ----

TranscriptionWidgetCalendarView::TranscriptionWidgetCalendarView(std::shared_ptr<CredentialsViewModel> credentialsManager,
                                                                 TranscriptionWidgetCalendarViewModel& meetingMatchViewModel,
                                                                 bool syncOnHover, Binding<MeetingPick> selectedMeeting,
                                                                 QDateTime startTime, std::optional<std::string> calendarEventId,
                                                                 QWidget* parent)
    : QWidget(parent), credentialsManager_(std::move(credentialsManager)), meetingMatchViewModel_(meetingMatchViewModel),
      syncOnHover_(syncOnHover), selectedMeeting_(std::move(selectedMeeting)), startTime_(std::move(startTime)),
      calendarEventId_(std::move(calendarEventId)) {
    setObjectName("transcriptionWidgetCalendar");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(transcription_widget_calendar_view::kCardSidePadding, 0, transcription_widget_calendar_view::kCardSidePadding, transcription_widget_calendar_view::kCardBottomPadding);
    outer->setSpacing(style::defaultSpacing);

    card_ = new QWidget;
    card_->setObjectName("card");
    card_->installEventFilter(this);
    // The prompt spans the card above the meetings: beside them it was squeezed into a column.
    auto* row = new QVBoxLayout(card_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addWidget(card_);
    roundedBackground(*card_, style::color("neutral-25"), style::color("neutral-75"), transcription_widget_calendar_view::kCardRadius);

    auto* promptContent = new QWidget;
    auto* prompt = new QHBoxLayout(promptContent);
    prompt->setContentsMargins(transcription_widget_calendar_view::kPromptPadding, transcription_widget_calendar_view::kPromptPadding, transcription_widget_calendar_view::kPromptPadding, transcription_widget_calendar_view::kPromptPadding);
    prompt->setSpacing(transcription_widget_calendar_view::kPromptSpacing);
    prompt->addWidget(new WhiteBubbleImage(transcription_widget_calendar_view::calendarIcon(transcription_widget_calendar_view::kPromptIcon), transcription_widget_calendar_view::kPromptCircle, transcription_widget_calendar_view::kPromptIcon), 0, Qt::AlignVCenter);
    syncText_ = widgettext::text(widgettext::localized("Sync your calendar to match transcripts to meetings"), "MatterSQTrial-Regular", 13, "dark-body",
                     transcription_widget_calendar_view::kLineSpacing, "syncText");
    syncText_->setWordWrap(true);
    prompt->addWidget(syncText_, 1, Qt::AlignVCenter);
    // At least the prompt's height, taller when its wrapped lines need it: never cut top and bottom.
    promptContent->setMinimumHeight(transcription_widget_calendar_view::kPromptHeight);
    auto* promptButton = new VmButton(promptContent, nullptr, [this] { openCalendarSettings(); });
    promptButton->setAccessibleName(syncText_->text());
    syncPrompt_ = promptButton;
    syncPrompt_->setObjectName("syncPrompt");
    row->addWidget(syncPrompt_);

    selectMeeting_ = new SelectMeeting(Binding<MeetingPick>{
        [this] { return selectedMeeting_.get ? selectedMeeting_.get() : std::nullopt; },
        [this](MeetingPick value) {
            if (selectedMeeting_.set) selectedMeeting_.set(std::move(value));
            render();
        }});
    row->addWidget(selectMeeting_);

    setSyncOnHover(syncOnHover_);
    render();
    credentialsManager_->credentials.sink(DispatchQueue::main(), [this](const auto&) { render(); }).store(subs_);
    // Only a change of case counts; the first value is the state at hand.
    auto previous = std::make_shared<std::optional<transcription_widget_calendar_view::CredentialsState>>();
    credentialsManager_->state
        .sink(DispatchQueue::main(),
              [this, previous](const transcription_widget_calendar_view::CredentialsState& state) {
                  const bool changed = *previous && !(**previous == state);
                  *previous = state;
                  if (changed) credentialsStateChanged();
                  render();
              })
        .store(subs_);
    meetingMatchViewModel_.events.sink(DispatchQueue::main(), [this](const auto&) { render(); }).store(subs_);
}

TranscriptionWidgetCalendarView::~TranscriptionWidgetCalendarView() = default;

void TranscriptionWidgetCalendarView::setSettingsOpenerForTesting(std::function<void()> opener) {
    transcription_widget_calendar_view::settingsOpener() = std::move(opener);
}

void TranscriptionWidgetCalendarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_ && !event->spontaneous()) {
        appeared_ = true;
        appeared();
    }
}

void TranscriptionWidgetCalendarView::appeared() {
    // The shared list may already hold the meeting the recording names.
    MeetingPick pick;
    if (calendarEventId_ && !calendarEventId_->empty()) {
        for (const auto& event : meetingMatchViewModel_.events.value()) {
            if (event.id == *calendarEventId_) {
                pick = event;
                break;
            }
        }
    }
    if (selectedMeeting_.set) selectedMeeting_.set(pick);
    render();
    if (pick) return;
    if (!credentialsManager_->state.value().is<transcription_widget_calendar_view::CredentialsState::Success>()) {
        credentialsManager_->getCredentials(CredentialsViewModel::Provider::google_calendar, false);
    } else {
        meetingMatchViewModel_.fetchEvents(startTime_);
    }
}

void TranscriptionWidgetCalendarView::credentialsStateChanged() {
    const auto& state = credentialsManager_->state.value();
    if (!credentialsManager_->credentials.value().empty()) {
        const bool picked = selectedMeeting_.get && selectedMeeting_.get();
        if (!picked && state.is<transcription_widget_calendar_view::CredentialsState::Success>()) meetingMatchViewModel_.fetchEvents(startTime_);
        return;
    }
    if (selectedMeeting_.set) selectedMeeting_.set(std::nullopt);
    meetingMatchViewModel_.state.send(TranscriptionWidgetCalendarViewModel::LoadingState::idle());
    meetingMatchViewModel_.events.send({});
}

void TranscriptionWidgetCalendarView::render() {
    const bool noAccounts = credentialsManager_->state.value().is<transcription_widget_calendar_view::CredentialsState::Success>() &&
                            credentialsManager_->credentials.value().empty();
    syncPrompt_->setVisible(noAccounts);
    const auto& events = meetingMatchViewModel_.events.value();
    selectMeeting_->setVisible(!events.empty());
    selectMeeting_->setEvents(events);
    card_->setVisible(true);
}

bool TranscriptionWidgetCalendarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_) {
        if (event->type() == QEvent::Enter) setSyncOnHover(true);
        else if (event->type() == QEvent::Leave) setSyncOnHover(false);
    }
    return QWidget::eventFilter(watched, event);
}

void TranscriptionWidgetCalendarView::setSyncOnHover(bool hovered) {
    syncOnHover_ = hovered;
    widgettext::recolor(*syncText_, hovered ? "links" : "dark-body");
}

void TranscriptionWidgetCalendarView::openCalendarSettings() {
    if (transcription_widget_calendar_view::settingsOpener()) {
        transcription_widget_calendar_view::settingsOpener()();
        return;
    }
    if (auto* navigator = Navigator::shared()) {
        navigator->show(MainViewModel::State::landing(MainViewModel::HomeState::settings(SettingsViewModel::Page::calendars)));
    }
}

} // namespace velmora::app
