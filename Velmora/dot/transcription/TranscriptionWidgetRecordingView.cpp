#include "Velmora/dot/transcription/TranscriptionWidgetRecordingView.h"

#include <functional>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>

#include "Velmora/dot/transcription/TranscriptionWidgetCalendarViewModel.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/meetings/RecordingSession.h"
#include "Velmora/signin/CredentialsViewModel.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/WidgetText.h"
#include "VelmoraKit/cloud/NumberExtensions.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {

namespace transcription_widget_recording_view {
namespace {

using namespace widgettext;
using telemetry::Command;
using telemetry::MDKeys;

constexpr double kCardRadius = 16;
constexpr int kCardBottomPadding = 8;
constexpr int kContentPadding = 20;
constexpr int kContentBottomPadding = 10;
constexpr int kHeaderBottomPadding = 8;
constexpr double kIconCircle = 32;
constexpr double kIconSize = 20;
constexpr int kIconTrailingPadding = 8;
constexpr int kWaveSpacing = 4;
constexpr QSizeF kWaveSize{25, 16};
constexpr int kNameRowHeight = 24;
constexpr int kTimeTopPadding = 6;
constexpr double kRecordingDot = 4;
constexpr double kLineSpacing = 12;
constexpr int kStopSide = 24;
constexpr int kStopSymbol = 8;
constexpr double kNotesSymbol = 14;
constexpr int kDecisionHeight = 48;
constexpr int kDecisionTopPadding = 8;
constexpr int kDecisionMinGap = 8;
constexpr double kDecisionRadius = 16;
constexpr double kTrashSide = 20;

// A recording button's face: a "plum-75" circle with a white symbol drawn on it.
class CircleFace : public QWidget {
public:
    explicit CircleFace(std::function<void(QPainter&, const QRectF&, qreal)> symbol) : symbol_(std::move(symbol)) {
        setFixedSize(kStopSide, kStopSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::color("plum-75"));
        p.drawEllipse(QRectF(rect()));
        symbol_(p, QRectF(rect()), devicePixelRatioF());
    }

private:
    std::function<void(QPainter&, const QRectF&, qreal)> symbol_;
};

// The stop button's face: a white stop square.
QWidget* stopFace() {
    return new CircleFace([](QPainter& p, const QRectF& r, qreal) {
        p.setBrush(Qt::white);
        const QRectF square((r.width() - kStopSymbol) / 2.0, (r.height() - kStopSymbol) / 2.0, kStopSymbol, kStopSymbol);
        p.drawRoundedRect(square, 1.5, 1.5);
    });
}

// The notes button's face: the white pen.
QWidget* notesFace() {
    return new CircleFace([](QPainter& p, const QRectF& r, qreal ratio) {
        const QRectF pen((r.width() - kNotesSymbol) / 2.0, (r.height() - kNotesSymbol) / 2.0, kNotesSymbol, kNotesSymbol);
        p.drawPixmap(pen.toRect(), style::icon("write-note", {kNotesSymbol, kNotesSymbol}, QColor(Qt::white), ratio));
    });
}

// Runs its action each time it comes on screen; shows nothing.
class AppearTrigger : public QWidget {
public:
    explicit AppearTrigger(std::function<void()> onAppear) : onAppear_(std::move(onAppear)) { setFixedSize(0, 0); }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!event->spontaneous() && onAppear_) onAppear_();
    }

private:
    std::function<void()> onAppear_;
};

// Save or Delete: a full-width rounded button with its label centred.
VmButton* decisionButton(const char* key, const char* fill, bool withTrash, std::function<void()> action) {
    auto* content = new QWidget;
    content->setFixedHeight(kDecisionHeight);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    row->addStretch(1);
    if (withTrash) {
        auto* trash = new QLabel;
        trash->setPixmap(style::icon("trash", {kTrashSide, kTrashSide}, style::color("light-headings"), 2));
        trash->setFixedSize(int(kTrashSide), int(kTrashSide));
        row->addWidget(trash, 0, Qt::AlignVCenter);
    }
    auto* label = text(localized(key), "MatterSQTrial-Regular", 15, "light-headings", kLineSpacing);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    roundedBackground(*content, style::color(fill), Qt::transparent, kDecisionRadius);
    auto* button = new VmButton(content, nullptr, std::move(action));
    button->setAccessibleName(label->text());
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace
} // namespace transcription_widget_recording_view

bool TranscriptionWidgetRecordingView::isTooShort(double recordingDuration) {
    return recordingDuration <= RecordingSession::minimumRecordingDuration;
}

TranscriptionWidgetRecordingView::TranscriptionWidgetRecordingView(std::shared_ptr<RecordingSession> recordingSession,
                                                                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), recordingSession_(std::move(recordingSession)), audioRecorderManager_(AudioRecorderManager::shared()),
      onBack_(std::move(onBack)), fullName_(recordingSession_->platform.fullName()),
      modality_(recordingSession_->startType == RecordingSession::StartType::manual ? "manual" : "auto_transcribe") {
    setObjectName("transcriptionWidgetRecording");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(style::defaultSpacing);
    buildCard();
    render();

    QPointer<TranscriptionWidgetRecordingView> self(this);
    recordingSession_->recordingDuration
        .sink(DispatchQueue::main(),
              [self](double seconds) {
                  if (!self) return;
                  self->elapsed_->setText(QString::fromStdString(prettyDescription(seconds)));
              })
        .store(subs_);
    recordingSession_->name
        .sink(DispatchQueue::main(),
              [self](const std::string& name) {
                  if (!self) return;
                  self->nameText_ = QString::fromStdString(name);
                  self->nameField_->refresh();
              })
        .store(subs_);
    recordingSession_->failure
        .sink(DispatchQueue::main(),
              [self](const std::optional<std::string>&) {
                  if (self) self->render();
              })
        .store(subs_);
    // The start time is set once the recorder runs, which the state tells.
    recordingSession_->state.sink(DispatchQueue::main(), [self](RecordingSession::State) {
        if (self) self->renderCalendar();
    }).store(subs_);
}

TranscriptionWidgetRecordingView::~TranscriptionWidgetRecordingView() = default;

void TranscriptionWidgetRecordingView::buildCard() {
    auto* cardHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(cardHolder);
    holderLayout->setContentsMargins(0, 0, 0, transcription_widget_recording_view::kCardBottomPadding);
    holderLayout->setSpacing(0);
    card_ = new QWidget;
    card_->setObjectName("card");
    holderLayout->addWidget(card_);
    roundedBackground(*card_, style::color("bone"), Qt::transparent, transcription_widget_recording_view::kCardRadius);
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(0, 0, 0, 0);
    cardLayout_->setSpacing(style::defaultSpacing);
    column_->addWidget(cardHolder);

    auto* content = new QWidget;
    auto* block = new QVBoxLayout(content);
    block->setContentsMargins(transcription_widget_recording_view::kContentPadding, transcription_widget_recording_view::kContentPadding, transcription_widget_recording_view::kContentPadding, transcription_widget_recording_view::kContentBottomPadding);
    block->setSpacing(style::defaultSpacing);
    cardLayout_->addWidget(content);

    // Header: platform icon, wave and status, stop.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, transcription_widget_recording_view::kHeaderBottomPadding);
    header->setSpacing(style::defaultSpacing);
    if (auto bundle = recordingSession_->platform.bundleIdentifier()) {
        if (auto icon = NSImage::getIconFor(std::string(*bundle))) {
            auto* bubble = new WhiteBubbleImage(icon->bitmap(), transcription_widget_recording_view::kIconCircle, transcription_widget_recording_view::kIconSize);
            bubble->setObjectName("platformIcon");
            platformIcon_ = bubble;
            header->addWidget(bubble, 0, Qt::AlignVCenter);
            header->addSpacing(transcription_widget_recording_view::kIconTrailingPadding);
        }
    }
    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(transcription_widget_recording_view::kWaveSpacing);
    wave_ = new TranscriptWaveView(std::nullopt, transcription_widget_recording_view::kWaveSize);
    wave_->setObjectName("wave");
    status->addWidget(wave_, 0, Qt::AlignVCenter);
    status_ = widgettext::text(QString(), "MatterSQTrial-Medium", 15, "dark-headings", transcription_widget_recording_view::kLineSpacing, "status");
    status->addWidget(status_, 0, Qt::AlignVCenter);
    header->addLayout(status);
    header->addStretch(1);
    notes_ = new VmButton(transcription_widget_recording_view::notesFace(), nullptr, [this] {
        if (onTakeNotes_) onTakeNotes_();
    });
    notes_->setObjectName("takeNotes");
    notes_->setAccessibleName(QStringLiteral("Take Notes"));
    notes_->setVisible(false);
    header->addWidget(notes_, 0, Qt::AlignVCenter);
    stop_ = new VmButton(transcription_widget_recording_view::stopFace(), nullptr, [this] { stop(); });
    stop_->setObjectName("stop");
    stop_->setAccessibleName(QStringLiteral("Stop"));
    header->addWidget(stop_, 0, Qt::AlignVCenter);
    block->addLayout(header);

    // Name.
    VmTextFieldOptions options;
    std::weak_ptr<RecordingSession> weakSession = recordingSession_;
    options.text = {[this] { return nameText_; },
                    [this, weakSession](QString value) {
                        nameText_ = value;
                        if (auto session = weakSession.lock()) session->name.send(value.toStdString());
                    }};
    options.foregroundColor = style::color("dark-headings");
    options.font = style::font("MatterSQTrial-Regular", 15);
    options.textSelectionColor = style::color("plum-50");
    options.caretColor = QColor(Qt::black);
    options.placeholder = LocalizedStrings::enterTranscriptionName();
    options.placeholderColor = style::color("dark-body");
    options.isFocused = {[] { return false; }, [](bool) {}};
    nameField_ = new VmTextField(std::move(options));
    nameField_->setObjectName("name");
    // The row is the name's line high at least: a fixed 24 cut the tails of g, p and y.
    const int nameHeight = std::max(transcription_widget_recording_view::kNameRowHeight, nameField_->field()->sizeHint().height());
    nameField_->setFixedHeight(nameHeight);
    nameField_->setCursor(Qt::PointingHandCursor);
    auto* nameRow = new QWidget;
    nameRow->setFixedHeight(nameHeight);
    auto* nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(style::defaultSpacing);
    nameLayout->addWidget(nameField_, 1, Qt::AlignVCenter);
    block->addWidget(nameRow);

    // Elapsed time.
    auto* timeRow = new QHBoxLayout;
    timeRow->setContentsMargins(0, transcription_widget_recording_view::kTimeTopPadding, 0, 0);
    timeRow->setSpacing(style::defaultSpacing);
    auto* dot = new QLabel;
    dot->setPixmap(style::icon("Recording", {transcription_widget_recording_view::kRecordingDot, transcription_widget_recording_view::kRecordingDot}, std::nullopt, 2));
    dot->setFixedSize(int(transcription_widget_recording_view::kRecordingDot), int(transcription_widget_recording_view::kRecordingDot));
    timeRow->addWidget(dot, 0, Qt::AlignVCenter);
    elapsed_ = widgettext::text(QString::fromStdString(prettyDescription(recordingSession_->recordingDuration.value())), "MatterSQTrial-Regular",
                    13, "dark-plum-100", transcription_widget_recording_view::kLineSpacing, "elapsed");
    timeRow->addWidget(elapsed_, 0, Qt::AlignVCenter);
    timeRow->addStretch(1);
    recordingDot_ = dot;
    block->addLayout(timeRow);
    failure_ = widgettext::text({}, "MatterSQTrial-Regular", 13, "error", transcription_widget_recording_view::kLineSpacing, "failure");
    failure_->setWordWrap(true);
    failure_->hide();
    block->addWidget(failure_);
}

void TranscriptionWidgetRecordingView::renderCalendar() {
    if (calendar_ || !recordingSession_->startTime()) return;
    QPointer<TranscriptionWidgetRecordingView> self(this);
    Binding<MeetingPick> pick{[self] { return self ? self->selectedMeeting_ : MeetingPick(); },
                              [self](MeetingPick meeting) {
                                  if (self) self->setSelectedMeeting(std::move(meeting));
                              }};
    calendar_ = new TranscriptionWidgetCalendarView(CredentialsViewModel::shared(), TranscriptionWidgetCalendarViewModel::shared(),
                                                    false, std::move(pick), *recordingSession_->startTime(),
                                                    recordingSession_->calendarEventId.value());
    cardLayout_->addWidget(calendar_);
}

QWidget* TranscriptionWidgetRecordingView::makeDecisionRow() {
    auto* row = new QWidget;
    row->setObjectName("decisionRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, transcription_widget_recording_view::kDecisionTopPadding, 0, 0);
    layout->setSpacing(style::defaultSpacing);
    row->setFixedHeight(transcription_widget_recording_view::kDecisionHeight + transcription_widget_recording_view::kDecisionTopPadding);
    save_ = transcription_widget_recording_view::decisionButton("Save", "woodsmoke", false, [this] { saveRecording(); });
    save_->setObjectName("save");
    delete_ = transcription_widget_recording_view::decisionButton("Delete", "error", true, [this] { deleteRecording(); });
    delete_->setObjectName("delete");
    layout->addWidget(save_, 1);
    layout->addSpacing(transcription_widget_recording_view::kDecisionMinGap);
    layout->addWidget(delete_, 1);
    return row;
}

bool TranscriptionWidgetRecordingView::isRunning() const {
    return !transcriptionStopped_ && !saveOrDeletePressed_ && !recordingSession_->failure.value();
}

void TranscriptionWidgetRecordingView::render() {
    const auto& failure = recordingSession_->failure.value();
    status_->setText(widgettext::localized(failure ? "Not recording" : isRunning() ? "Transcribing" : "Stopped"));
    wave_->setStopped(failure ? std::optional<bool>(true) : transcriptionStopped_);
    stop_->setVisible(isRunning());
    notes_->setVisible(isRunning() && onTakeNotes_);
    // No clock over a recording that holds nothing: the reason instead.
    elapsed_->setVisible(!failure);
    recordingDot_->setVisible(!failure);
    failure_->setVisible(bool(failure));
    if (failure) failure_->setText(QString::fromStdString(*failure));

    const bool stopped = transcriptionStopped_.value_or(false);
    const bool tooShort = isTooShort(recordingSession_->recordingDuration.value());
    const bool wantsRow = (failure || (stopped && !tooShort)) && !saveOrDeletePressed_;
    if (wantsRow && !decisionRow_) {
        decisionRow_ = makeDecisionRow();
        column_->insertWidget(1, decisionRow_);
    } else if (!wantsRow && decisionRow_) {
        save_ = delete_ = nullptr;
        widgettext::dropLater(std::exchange(decisionRow_, nullptr));
    }
    // A too-short stopped recording discards itself as soon as this is on screen.
    if (decisionRow_ && save_) save_->setVisible(!failure);
    if (stopped && tooShort && !failure && !discardStarted_) {
        discardStarted_ = true;
        QPointer<TranscriptionWidgetRecordingView> self(this);
        auto* trigger = new transcription_widget_recording_view::AppearTrigger([self] {
            if (self) self->shortRecordingDiscard();
        });
        trigger->setObjectName("shortRecordingTrigger");
        column_->insertWidget(1, trigger);
    }

    const bool showsBanner = confirmation_ && saveOrDeletePressed_ && confirmation_->type() == *saveOrDeletePressed_;
    if (!showsBanner) {
        widgettext::dropLater(std::exchange(confirmation_, nullptr));
        if (saveOrDeletePressed_) {
            QPointer<TranscriptionWidgetRecordingView> self(this);
            Binding<std::optional<SaveOrDelete>> binding{
                [self] { return self ? self->saveOrDeletePressed_ : std::nullopt; },
                [self](std::optional<SaveOrDelete> value) {
                    if (self) self->setSaveOrDeletePressed(value);
                }};
            confirmation_ = new TranscriptionWidgetConfirmationView(*saveOrDeletePressed_, std::move(binding), [self] {
                if (self) self->dismissal();
            });
            column_->addWidget(confirmation_);
        }
    }
}

void TranscriptionWidgetRecordingView::setOnTakeNotes(std::function<void()> onTakeNotes) {
    onTakeNotes_ = std::move(onTakeNotes);
    render();
}

void TranscriptionWidgetRecordingView::setSaveOrDeletePressed(std::optional<SaveOrDelete> value) {
    const bool cleared = saveOrDeletePressed_ && !value;
    saveOrDeletePressed_ = value;
    render();
    if (cleared && onBack_) onBack_();
}

void TranscriptionWidgetRecordingView::setSelectedMeeting(MeetingPick meeting) {
    const bool changed = (meeting ? std::optional<std::string>(meeting->id) : std::nullopt) !=
                         (selectedMeeting_ ? std::optional<std::string>(selectedMeeting_->id) : std::nullopt);
    selectedMeeting_ = std::move(meeting);
    if (!changed) return;
    // The meeting hand-over: the event's id, and its title for a recording without a name.
    recordingSession_->calendarEventId.send(selectedMeeting_ ? std::optional<std::string>(selectedMeeting_->id) : std::nullopt);
    if (selectedMeeting_ && recordingSession_->name.value().empty()) recordingSession_->name.send(selectedMeeting_->title);
}

void TranscriptionWidgetRecordingView::stop() {
    QPointer<TranscriptionWidgetRecordingView> self(this);
    Activity::animateOnMain([self] {
        if (!self) return;
        self->audioRecorderManager_.stop();
        self->transcriptionStopped_ = true;
        self->render();
        Telemetry::record(telemetry::Command::velmora_dot_transcription_stopped,
                          {{telemetry::MDKeys::modality, JSON(self->modality_)}, {telemetry::MDKeys::app, JSON(self->fullName_)}});
    });
}

void TranscriptionWidgetRecordingView::recordDecision(const char* value) {
    Telemetry::record(telemetry::Command::velmora_dot_transcription_stopped_decision_made,
                      {{telemetry::MDKeys::app, JSON(fullName_)}, {telemetry::MDKeys::modality, JSON(modality_)}, {telemetry::MDKeys::value, JSON(value)}});
}

void TranscriptionWidgetRecordingView::saveRecording() {
    Activity::animate([this] {
        saveOrDeletePressed_ = SaveOrDelete::saved;
        transcriptionStopped_ = std::nullopt;
        render();
    });
    recordDecision("save");
    // The save outlives this view: a dismissal or the card going home must not lose it.
    std::weak_ptr<RecordingSession> saved = recordingSession_;
    ClockTimer::after(decisionDelaySeconds, DispatchQueue::main(), [saved] {
        auto& manager = AudioRecorderManager::shared();
        auto session = saved.lock();
        if (session && manager.recordingSession.value() == session) manager.enqueue();
    });
}

void TranscriptionWidgetRecordingView::deleteRecording() {
    audioRecorderManager_.discard();
    saveOrDeletePressed_ = SaveOrDelete::deleted;
    transcriptionStopped_ = std::nullopt;
    render();
    recordDecision("delete");
    if (onBack_) onBack_();
}

void TranscriptionWidgetRecordingView::shortRecordingDiscard() {
    setSaveOrDeletePressed(SaveOrDelete::discarded);
    QPointer<TranscriptionWidgetRecordingView> self(this);
    std::weak_ptr<RecordingSession> dropped = recordingSession_;
    ClockTimer::after(decisionDelaySeconds, DispatchQueue::main(), [self, dropped] {
        if (self) {
            self->saveOrDeletePressed_ = SaveOrDelete::discarded;
            self->render();
        }
        // Discarded even when the view has gone meanwhile, but only this recording.
        auto& manager = AudioRecorderManager::shared();
        auto session = dropped.lock();
        if (session && manager.recordingSession.value() == session) manager.discard();
        if (self) {
            self->transcriptionStopped_ = std::nullopt;
            self->render();
        }
    });
}

void TranscriptionWidgetRecordingView::dismissal() {
    // A saved recording waits for its enqueue: dismissing the banner keeps it.
    if (saveOrDeletePressed_ != SaveOrDelete::saved) audioRecorderManager_.discard();
    if (onBack_) onBack_();
}

// ---- TranscriptionNotStartedView ----

TranscriptionNotStartedView::TranscriptionNotStartedView(const std::string& why, QWidget* parent) : QWidget(parent) {
    namespace v = transcription_widget_recording_view;
    setObjectName("transcriptionNotStarted");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, v::kCardBottomPadding);
    column->setSpacing(0);
    auto* card = new QWidget;
    card->setObjectName("card");
    roundedBackground(*card, style::color("bone"), Qt::transparent, v::kCardRadius);
    column->addWidget(card);
    auto* block = new QVBoxLayout(card);
    block->setContentsMargins(v::kContentPadding, v::kContentPadding, v::kContentPadding, v::kContentPadding);
    block->setSpacing(style::defaultSpacing);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(v::kWaveSpacing);
    auto* wave = new TranscriptWaveView(std::nullopt, v::kWaveSize);
    wave->setObjectName("wave");
    wave->setStopped(true);
    header->addWidget(wave, 0, Qt::AlignVCenter);
    status_ = widgettext::text(widgettext::localized("Not recording"), "MatterSQTrial-Medium", 15, "dark-headings", v::kLineSpacing, "status");
    header->addWidget(status_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    block->addLayout(header);
    reason_ = widgettext::text(QString::fromStdString(why), "MatterSQTrial-Regular", 13, "error", v::kLineSpacing, "failure");
    reason_->setWordWrap(true);
    block->addWidget(reason_);
}

// ---- TranscriptionStartedWidget ----

TranscriptionStartedWidget::TranscriptionStartedWidget(const CardWidgetActions& actions, AudioRecorderManager& audioRecorderManager,
                                                       std::function<void(const std::shared_ptr<RecordingSession>&)> onTakeNotes,
                                                       QWidget* parent)
    : CardPage(QStringLiteral("Transcribe Audio"), nullptr, CardWidgetActions{actions.onBack, actions.onClose, nullptr, actions.size},
               parent),
      manager_(audioRecorderManager), onBack_(actions.onBack), onTakeNotes_(std::move(onTakeNotes)) {
    setObjectName("transcribeOnGoing");
    QPointer<TranscriptionStartedWidget> self(this);
    audioRecorderManager.recordingSession
        .sink(DispatchQueue::main(),
              [self](const std::shared_ptr<RecordingSession>&) {
                  if (self) self->render();
              })
        .store(subs_);
    audioRecorderManager.error
        .sink(DispatchQueue::main(),
              [self](const std::optional<AudioRecorderManager::AudioError>&) {
                  if (self) self->render();
              })
        .store(subs_);
    audioRecorderManager.interruption
        .sink(DispatchQueue::main(),
              [self](const std::optional<std::string>&) {
                  if (self) self->render();
              })
        .store(subs_);
}

TranscriptionStartedWidget::~TranscriptionStartedWidget() = default;

std::string TranscriptionStartedWidget::reason(AudioRecorderManager::AudioError error) {
    using AudioError = AudioRecorderManager::AudioError;
    switch (error) {
    case AudioError::microphonePermissionNotGranted:
        return "Velmora may not use the microphone. Allow it in System Settings, Privacy & Security, Microphone, then try again.";
    case AudioError::fullDiskAccessNotGranted:
        return "Velmora needs Full Disk Access to keep the recording. Allow it in System Settings, Privacy & Security, Full Disk Access, then try again.";
    case AudioError::screenRecordingNotGranted:
        return "Velmora needs Screen & System Audio Recording to hear the meeting. Allow it in System Settings, Privacy & Security, then try again.";
    case AudioError::unknownError: break;
    }
    return "The recording could not start. Please try again.";
}

void TranscriptionStartedWidget::render() {
    const auto session = manager_.recordingSession.value();
    if (!recording_ || recording_->recordingSession() != session) {
        widgettext::dropLater(std::exchange(recording_, nullptr));
        if (session) {
            recording_ = new TranscriptionWidgetRecordingView(session, onBack_);
            if (onTakeNotes_) recording_->setOnTakeNotes([open = onTakeNotes_, session] { open(session); });
            body()->addWidget(recording_);
        }
    }
    // Only while no recording stands: a failed start leaves the error behind
    // it, a recording stopped by a full disk the reason.
    const auto error = session ? std::nullopt : manager_.error.value();
    const auto why = error ? std::optional<std::string>(reason(*error)) : session ? std::nullopt : manager_.interruption.value();
    if (notStarted_ && (!why || notStarted_->reason()->text().toStdString() != *why)) {
        widgettext::dropLater(std::exchange(notStarted_, nullptr));
    }
    if (why && !notStarted_) {
        notStarted_ = new TranscriptionNotStartedView(*why);
        body()->addWidget(notStarted_);
    }
}

} // namespace velmora::app
