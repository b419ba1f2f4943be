#pragma once
// The main window's page for one recorded meeting: the toolbar, the header,
// the summary and the speakers, the transcript, the floating Ask button, the
// recording's player at the foot, the in-transcript search and the delete
// sheet. It owns the meeting's view model and the recording's playback model
// for as long as it lives, and keeps the state that links the search bar to
// the transcript.
#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "Velmora/app/MainViewModel.h"
#include "Velmora/meetings/AudioPlayerViewModel.h"
#include "Velmora/meetings/MeetingDeleteModal.h"
#include "Velmora/meetings/MeetingTopSearchBar.h"
#include "Velmora/meetings/MeetingViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QScrollArea;
class QStackedLayout;

namespace velmora::app {

class AskVelmoraThreadDraft;
class AudioPlayer;
class LearnVelmoraManager;
class MeetingAskVelmoraButton;
class MeetingDeleteModal;
class MeetingHero;
class MeetingSummary;
class MeetingToolbar;
class MeetingTranscript;

class MeetingView : public QWidget {
public:
    static constexpr int VIEW_PADDING = 56;
    static constexpr int BOTTOM_PADDING = 80;
    using ShowState = std::function<void(const MainViewModel::State&)>;

    // `show` switches the main window (the presenter's by default).
    MeetingView(const std::string& meetingId, std::function<void()> onDelete, QWidget* parent = nullptr);
    MeetingView(const std::string& meetingId, std::function<void()> onDelete, ShowState show, LearnVelmoraManager& learn,
                QWidget* parent = nullptr);
    ~MeetingView() override;

    const std::shared_ptr<MeetingViewModel>& meetingViewModel() const { return meetingViewModel_; }
    const std::shared_ptr<AudioPlayerViewModel>& audioPlayerViewModel() const { return audioPlayerViewModel_; }
    const MeetingSearchState& searchState() const { return search_; }
    std::optional<int> activeSearchSection() const;

    // The parts of the loaded page (null until the meeting has loaded).
    QWidget* loadedPage() const { return loaded_; }
    MeetingToolbar* toolbar() const { return toolbar_; }
    MeetingHero* hero() const { return hero_; }
    MeetingSummary* summary() const { return summary_; }
    MeetingTranscript* transcript() const { return transcript_; }
    AudioPlayer* player() const { return player_; }
    MeetingAskVelmoraButton* askButton() const { return askButton_; }
    MeetingTopSearchBar* searchBar() const;
    MeetingDeleteModal* deleteSheet() const { return deleteSheet_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Command-F: the search bar opens with its field active.
    void openSearch();
    void askAboutMeeting(const MeetingV2& meeting);
    // Centres the transcript row of message `index`; false when there is none.
    bool scrollToRow(int index);

    // The draft the Ask button hands to the Ask page.
    static std::shared_ptr<AskVelmoraThreadDraft> draftFor(const MeetingV2& meeting);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render(const MeetingViewModel::MeetingState& state);
    QWidget* buildLoaded(const MeetingV2& meeting);
    void contentAppeared(const MeetingV2& meeting);
    void contentDisappeared();
    void searchChanged();
    void showTrashSheet(const MeetingV2& meeting);
    void closeTrashSheet();

    std::function<void()> onDelete_;
    ShowState show_;
    LearnVelmoraManager& learn_;
    std::shared_ptr<MeetingViewModel> meetingViewModel_;
    std::shared_ptr<AudioPlayerViewModel> audioPlayerViewModel_;
    MeetingSearchState search_;
    QStackedLayout* states_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* loaded_ = nullptr;
    std::optional<MeetingV2> meeting_;
    MeetingToolbar* toolbar_ = nullptr;
    MeetingHero* hero_ = nullptr;
    MeetingSummary* summary_ = nullptr;
    MeetingTranscript* transcript_ = nullptr;
    AudioPlayer* player_ = nullptr;
    MeetingAskVelmoraButton* askButton_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<MeetingDeleteModal> deleteSheet_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
