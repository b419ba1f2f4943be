#include "Velmora/meetings/MeetingView.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Velmora/app/AskVelmoraThreadDraft.h"
#include "Velmora/app/Navigator.h"
#include "Velmora/meetings/AudioPlayer.h"
#include "Velmora/meetings/MeetingAskVelmoraButton.h"
#include "Velmora/meetings/MeetingDeleteModal.h"
#include "Velmora/meetings/MeetingHero.h"
#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/meetings/MeetingSummary.h"
#include "Velmora/meetings/MeetingToolbar.h"
#include "Velmora/meetings/MeetingTranscript.h"
#include "Velmora/meetings/speakers/SpeakersStack.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace meeting_view {
namespace {

constexpr int loadingSize = 120;
constexpr int heroTop = 86;
constexpr int headerSpacing = 9;
constexpr int headerBottom = 28;
constexpr int transcriptSpacing = 16;
constexpr int transcriptBottom = 32;
constexpr int askHeight = 42;
constexpr int askSpace = 16;
constexpr int VIEW_PADDING_PX = 56;

void showInMainWindow(const MainViewModel::State& state) {
    if (auto* navigator = Navigator::shared()) navigator->show(state);
}

// A section with a 1-point line along one edge.
class EdgeLined : public QWidget {
public:
    EdgeLined(Qt::Edge edge, QWidget* parent = nullptr) : QWidget(parent), edge_(edge) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF line = edge_ == Qt::TopEdge ? QRectF(0, 0, width(), 1) : QRectF(0, height() - 1, width(), 1);
        p.fillRect(line, style::color("neutral-75"));
    }

private:
    Qt::Edge edge_;
};

} // namespace
} // namespace meeting_view

MeetingView::MeetingView(const std::string& meetingId, std::function<void()> onDelete, QWidget* parent)
    : MeetingView(meetingId, std::move(onDelete), meeting_view::showInMainWindow, LearnVelmoraManager::shared(), parent) {}

MeetingView::MeetingView(const std::string& meetingId, std::function<void()> onDelete, ShowState show, LearnVelmoraManager& learn,
                         QWidget* parent)
    : QWidget(parent),
      onDelete_(std::move(onDelete)),
      show_(std::move(show)),
      learn_(learn),
      meetingViewModel_(MeetingViewModel::make(meetingId, learn)),
      audioPlayerViewModel_(AudioPlayerViewModel::make()) {
    setObjectName("meetingView");
    states_ = new QStackedLayout(this);
    states_->setContentsMargins(0, 0, 0, 0);
    loading_ = new QWidget(this);
    loading_->setObjectName("meetingLoading");
    auto* centre = new QVBoxLayout(loading_);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* indicator = new LoadingIndicator(QSizeF(meeting_view::loadingSize, meeting_view::loadingSize), loading_);
    indicator->setFixedSize(meeting_view::loadingSize, meeting_view::loadingSize);
    centre->addWidget(indicator, 0, Qt::AlignCenter);
    states_->addWidget(loading_);
    render(meetingViewModel_->meeting.value());
    subscriptions_.push_back(meetingViewModel_->meeting.sink(DispatchQueue::main(), [this](const auto& s) { render(s); }));
}

MeetingView::~MeetingView() {
    subscriptions_.clear();
    if (deleteSheet_) deleteSheet_->deleteLater();
}

void MeetingView::render(const MeetingViewModel::MeetingState& state) {
    using S = MeetingViewModel::MeetingState;
    if (const auto* success = state.get<S::Success>()) {
        if (!loaded_) {
            meeting_ = success->value;
            loaded_ = buildLoaded(success->value);
            states_->addWidget(loaded_);
        }
        states_->setCurrentWidget(loaded_);
        return;
    }
    if (const auto* error = state.get<S::Error>()) {
        // A failed load offers another try and the way back to the meetings.
        if (error_) {
            states_->removeWidget(error_);
            error_->deleteLater();
        }
        std::optional<cloud::CloudError> cloudError;
        if (error->error && error->error->cloudError()) cloudError = *error->error->cloudError();
        const auto texts = VmGenericErrorMessageView::textsFor(cloudError);
        error_ = new QWidget(this);
        error_->setObjectName("meetingError");
        auto* column = new QVBoxLayout(error_);
        column->setContentsMargins(meeting_view::VIEW_PADDING_PX, 24, meeting_view::VIEW_PADDING_PX, 24);
        auto* backLabel = new QLabel(QStringLiteral("‹ ") + localized("Back to Memory"));
        backLabel->setFont(style::font("MatterSQTrial-Regular", 15));
        style::setTextColor(*backLabel, "dark-headings");
        auto* back = new VmButton(backLabel, nullptr, [this] {
            if (show_) show_(MainViewModel::State::landing(MainViewModel::HomeState::memory()));
        }, std::nullopt, std::nullopt, error_);
        back->setObjectName("meetingErrorBack");
        back->setAccessibleName(localized("Back to Memory"));
        column->addWidget(back, 0, Qt::AlignLeft);
        auto* view = new VmErrorView(style::image("warning-triangle"), texts.title, texts.subtitle, localized("Try Again"),
                                     [model = std::weak_ptr<MeetingViewModel>(meetingViewModel_)] {
                                         if (auto m = model.lock()) m->retry();
                                     }, error_);
        view->setObjectName("meetingErrorMessage");
        if (view->button()) view->button()->setObjectName("meetingRetry");
        column->addWidget(view, 1);
        states_->addWidget(error_);
        states_->setCurrentWidget(error_);
        return;
    }
    states_->setCurrentWidget(loading_);
}

QWidget* MeetingView::buildLoaded(const MeetingV2& meeting) {
    auto* page = new QWidget(this);
    page->setObjectName("meetingLoadedPage");
    page->installEventFilter(this);
    auto* layers = new QGridLayout(page);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);

    // Content layer.
    auto* content = new QWidget(page);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    new HandleKeyPress(QChar('F'), Qt::ControlModifier, [this] { openSearch(); }, content);
    toolbar_ = new MeetingToolbar(
        meetingViewModel_, [this, meeting] { showTrashSheet(meeting); },
        [this] {
            search_.topSearchBarActive = true;
            searchChanged();
        },
        [this]() -> QWidget* {
            return new MeetingTopSearchBar(
                meetingViewModel_, search_, [this](int identity) { return scrollToRow(identity); },
                [this](const QString& s) {
                    search_.searchedString = s;
                    if (transcript_) transcript_->setSearchString(s);
                },
                [this] { searchChanged(); });
        },
        show_, content);
    column->addWidget(toolbar_);

    auto* middle = new QWidget(content);
    auto* middleLayers = new QGridLayout(middle);
    middleLayers->setContentsMargins(0, 0, 0, 0);
    middleLayers->setSpacing(0);
    scroll_ = new QScrollArea(middle);
    scroll_->setObjectName("meetingScroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* sections = new QWidget;
    sections->setObjectName("meetingSections");
    auto* sectionColumn = new QVBoxLayout(sections);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(0);

    // Header section.
    auto* header = new meeting_view::EdgeLined(Qt::BottomEdge, sections);
    header->setObjectName("meetingHeaderSection");
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(VIEW_PADDING, meeting_view::heroTop, VIEW_PADDING, meeting_view::headerBottom);
    headerColumn->setSpacing(meeting_view::headerSpacing);
    hero_ = new MeetingHero(meeting, header);
    headerColumn->addWidget(hero_);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(style::defaultSpacing);
    if (meeting.summaryId) {
        summary_ = new MeetingSummary(meetingViewModel_, header);
        summaryRow->addWidget(summary_, 1, Qt::AlignTop);
    }
    summaryRow->addWidget(new SpeakersStack(meetingViewModel_, header), 0, Qt::AlignTop);
    if (!meeting.summaryId) summaryRow->addStretch();
    headerColumn->addLayout(summaryRow);
    sectionColumn->addWidget(header);

    // Transcript section.
    auto* transcriptSection = new QWidget(sections);
    transcriptSection->setObjectName("meetingTranscriptSection");
    auto* transcriptRow = new QHBoxLayout(transcriptSection);
    transcriptRow->setContentsMargins(VIEW_PADDING - MeetingTranscript::horizontalPadding, VIEW_PADDING, VIEW_PADDING,
                                      meeting.audioId ? BOTTOM_PADDING : 0);
    transcriptRow->setSpacing(meeting_view::transcriptSpacing);
    if (meeting.sourceId) {
        transcript_ = new MeetingTranscript(meetingViewModel_, audioPlayerViewModel_, meeting.startedAt, transcriptSection);
        transcript_->setContentsMargins(0, 0, 0, meeting_view::transcriptBottom);
        transcriptRow->addWidget(transcript_, 1);
    } else {
        transcriptRow->addStretch();
    }
    sectionColumn->addWidget(transcriptSection);
    sectionColumn->addStretch();
    scroll_->setWidget(sections);
    // The window's own colour shows through; setWidget turns the filling on.
    sections->setAutoFillBackground(false);
    middleLayers->addWidget(scroll_, 0, 0);

    askButton_ = new MeetingAskVelmoraButton(localized("Ask Velmora about this meeting"), meeting_view::askHeight, meeting_view::askSpace,
                                             [this, meeting] { askAboutMeeting(meeting); }, middle);
    auto* askColumn = new QVBoxLayout;
    askColumn->setContentsMargins(0, 0, 0, meeting.audioId ? BOTTOM_PADDING : 0);
    askColumn->addStretch();
    askColumn->addWidget(askButton_, 0, Qt::AlignRight);
    middleLayers->addLayout(askColumn, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    column->addWidget(middle, 1);
    layers->addWidget(content, 0, 0);

    // Player layer.
    if (meeting.audioId) {
        auto* bar = new meeting_view::EdgeLined(Qt::TopEdge, page);
        bar->setObjectName("audioPlayerLayer");
        auto* barColumn = new QVBoxLayout(bar);
        barColumn->setContentsMargins(0, 1, 0, 0);
        barColumn->setSpacing(0);
        player_ = new AudioPlayer(audioPlayerViewModel_, meeting.title, bar);
        barColumn->addWidget(player_);
        layers->addWidget(bar, 0, 0, Qt::AlignBottom);
    }
    return page;
}

bool MeetingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == loaded_ && meeting_) {
        if (event->type() == QEvent::Show) contentAppeared(*meeting_);
        if (event->type() == QEvent::Hide) contentDisappeared();
    }
    return QWidget::eventFilter(watched, event);
}

void MeetingView::contentAppeared(const MeetingV2& meeting) {
    // Marked only while the list is loaded, and not when it shows the step done.
    learn_.markTutorialCompleted(LearnVelmoraTutorial::Name::open_meeting);
    if (meeting.audioId) audioPlayerViewModel_->fetchAudio(*meeting.audioId);
}

void MeetingView::contentDisappeared() { audioPlayerViewModel_->pauseIfPlaying(); }

std::optional<int> MeetingView::activeSearchSection() const {
    if (!search_.searchArrowIndex) return std::nullopt;
    const auto at = static_cast<std::size_t>(*search_.searchArrowIndex);
    if (at >= search_.sectionsSearchIndexes.size()) return std::nullopt;
    return search_.sectionsSearchIndexes[at];
}

MeetingTopSearchBar* MeetingView::searchBar() const {
    return toolbar_ ? dynamic_cast<MeetingTopSearchBar*>(toolbar_->searchBar()) : nullptr;
}

void MeetingView::openSearch() {
    if (!toolbar_) return;
    search_.topSearchBarActive = true;
    searchChanged();
    if (auto* bar = searchBar()) bar->queryBar()->activate();
}

void MeetingView::searchChanged() {
    if (toolbar_) toolbar_->setSearchBarVisible(search_.topSearchBarActive);
    if (transcript_) transcript_->setActiveSearchArrowIndex(activeSearchSection());
}

bool MeetingView::scrollToRow(int index) {
    if (!transcript_ || !scroll_) return false;
    const QRect row = transcript_->rowRect(index);
    if (row.isNull()) return false;
    const QPoint centre = transcript_->mapTo(scroll_->widget(), row.center());
    auto* bar = scroll_->verticalScrollBar();
    bar->setValue(std::clamp(centre.y() - scroll_->viewport()->height() / 2, bar->minimum(), bar->maximum()));
    return true;
}

std::shared_ptr<AskVelmoraThreadDraft> MeetingView::draftFor(const MeetingV2& meeting) {
    auto draft = std::make_shared<AskVelmoraThreadDraft>();
    draft->title = meeting.title;
    AskVelmoraThreadReference reference;
    reference.id = meeting.id;
    reference.name = meeting.title;
    const auto bundle = meeting.platform.bundleIdentifier();
    reference.application = bundle ? std::string(*bundle) : std::string();
    reference.type = MemoryItem::Kind::transcription;
    // No link: the meeting is opened from its id, never from a path.
    reference.deepLink = QUrl();
    draft->sources.push_back(std::move(reference));
    return draft;
}

void MeetingView::askAboutMeeting(const MeetingV2& meeting) {
    Telemetry::recordV2(telemetry::Command::ask_velmora_about_this_clicked, {{telemetry::MDKeys::source, telemetry::MDValues::meetings}});
    // The page was built with the loaded meeting: the thread takes the title as it stands now, renamed or not.
    MeetingV2 current = meeting;
    if (hero_) current.title = hero_->viewModel()->title.value();
    if (show_) show_(MainViewModel::State::landing(MainViewModel::HomeState::ask_velmora(draftFor(current))));
}

void MeetingView::showTrashSheet(const MeetingV2& meeting) {
    if (deleteSheet_) return;
    // A new model for every presentation: the sheet starts idle.
    // The memory page follows only while this page stands: after a sign-out
    // took it away, a late answer must not bring a signed-out window back.
    QPointer<MeetingView> self(this);
    auto model = MeetingDeleteModal::ViewModel::make(meeting.id, onDelete_, [self, show = show_] {
        if (self && show) show(MainViewModel::State::landing(MainViewModel::HomeState::memory()));
    });
    deleteSheet_ = new MeetingDeleteModal(QString::fromStdString(meeting.title), std::move(model), [this] { closeTrashSheet(); }, this);
    deleteSheet_->setWindowModality(Qt::WindowModal);
    deleteSheet_->open();
}

void MeetingView::closeTrashSheet() {
    if (!deleteSheet_) return;
    deleteSheet_->hide();
    deleteSheet_->deleteLater();
    deleteSheet_ = nullptr;
}

} // namespace velmora::app
