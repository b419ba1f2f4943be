#pragma once
// The calendar card of the recording widget: an invitation to connect a
// calendar when none is connected, the events around the recording's start
// to pick the recorded meeting from, or the picked meeting with a way to
// undo the pick. The pick lives with the recording widget (`selectedMeeting`).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QWidget>

#include "Velmora/dot/transcription/TranscriptionMeetingMatchResult.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

class QScrollArea;
class QVBoxLayout;

namespace velmora::app {

class CredentialsViewModel;
class ElidedText;
class Text;
class TranscriptionWidgetCalendarViewModel;
class VmButton;

using MeetingPick = std::optional<TranscriptionMeetingMatchResult>;

// One event: its calendar icon, title and start, and "Select" or "Unselect".
class SelectMeetingRow : public QWidget {
public:
    SelectMeetingRow(TranscriptionMeetingMatchResult event, bool isSelected,
                     std::function<void(const TranscriptionMeetingMatchResult&)> onSelect, QWidget* parent = nullptr);
    const TranscriptionMeetingMatchResult& event() const { return event_; }
    bool isSelected() const { return isSelected_; }
    ElidedText* title() const { return title_; }
    ElidedText* time() const { return time_; }
    VmButton* action() const { return action_; }

private:
    TranscriptionMeetingMatchResult event_;
    bool isSelected_;
    ElidedText* title_ = nullptr;
    ElidedText* time_ = nullptr;
    VmButton* action_ = nullptr;
};

// The header and the list of events, or the picked event alone.
class SelectMeeting : public QWidget {
public:
    static constexpr int listHeight = 138;
    static constexpr int pickedHeight = 32;

    SelectMeeting(Binding<MeetingPick> selectedMeeting, QWidget* parent = nullptr);
    // Rebuilds for the events and the pick; keeps the rows when nothing changed.
    void setEvents(std::vector<TranscriptionMeetingMatchResult> events);
    void refresh();

    QWidget* header() const { return header_; }
    QScrollArea* list() const { return scroll_; }
    std::vector<SelectMeetingRow*> rows() const;
    // How many times the list's scroll bars were flashed.
    int scrollerFlashes() const { return flashes_; }

private:
    void rebuild();
    void flashScrollers();

    Binding<MeetingPick> selectedMeeting_;
    std::vector<TranscriptionMeetingMatchResult> events_;
    std::optional<std::string> shownPick_;
    std::vector<std::string> shownIds_;
    bool built_ = false;
    QWidget* area_ = nullptr;
    QWidget* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* picked_ = nullptr;
    QVBoxLayout* pickedLayout_ = nullptr;
    int flashes_ = 0;
};

class TranscriptionWidgetCalendarView : public QWidget {
public:
    TranscriptionWidgetCalendarView(std::shared_ptr<CredentialsViewModel> credentialsManager,
                                    TranscriptionWidgetCalendarViewModel& meetingMatchViewModel, bool syncOnHover,
                                    Binding<MeetingPick> selectedMeeting, QDateTime startTime,
                                    std::optional<std::string> calendarEventId, QWidget* parent = nullptr);
    ~TranscriptionWidgetCalendarView() override;

    bool syncOnHover() const { return syncOnHover_; }
    QWidget* card() const { return card_; }
    QWidget* syncPrompt() const { return syncPrompt_; }
    Text* syncText() const { return syncText_; }
    SelectMeeting* selectMeeting() const { return selectMeeting_; }

    // What opening the calendar settings does (tests); empty restores the main window's.
    static void setSettingsOpenerForTesting(std::function<void()> opener);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appeared();
    void credentialsStateChanged();
    void render();
    void setSyncOnHover(bool hovered);
    void openCalendarSettings();

    std::shared_ptr<CredentialsViewModel> credentialsManager_;
    TranscriptionWidgetCalendarViewModel& meetingMatchViewModel_;
    bool syncOnHover_;
    Binding<MeetingPick> selectedMeeting_;
    QDateTime startTime_;
    std::optional<std::string> calendarEventId_;
    bool appeared_ = false;
    QWidget* card_ = nullptr;
    QWidget* syncPrompt_ = nullptr;
    Text* syncText_ = nullptr;
    SelectMeeting* selectMeeting_ = nullptr;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
