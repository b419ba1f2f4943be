#include "Velmora/dot/DotsViewModel.h"

#include <QTimer>

#include "Platform/KeyEvents.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/KeyEvents.h"

namespace velmora::app {

namespace {

using MD = telemetry::MDValues;
using MDKeys = telemetry::MDKeys;
using Kind = InvokedCardWidget::Kind;

// Escape, whatever the layout.
constexpr std::uint16_t escapeKeyCode = 53;
// What the application sees instead of a handled Escape.
constexpr std::uint16_t noKeyCode = static_cast<std::uint16_t>(-1);
constexpr int roundedButtonCount = static_cast<int>(allRoundedButtonTypes.size());

const VelmoraDefault<bool>& cardExpandedDefault() {
    static const VelmoraDefault<bool> setting(VelmoraDefaults::Keys::veDotsInvokedCardIsExpanded, false);
    return setting;
}

} // namespace

std::shared_ptr<DotsViewModel> DotsViewModel::make(std::string bundleIdentifier, std::weak_ptr<VEWindow> window) {
    std::shared_ptr<DotsViewModel> model(new DotsViewModel(std::move(bundleIdentifier), std::move(window)));
    model->startEventTap();
    // Every value sent is kept for the next panel, whoever sends it.
    bool first = true;
    model->isInvokedCardExpanded
        .sink([first](bool expanded) mutable {
            if (std::exchange(first, false)) return;
            cardExpandedDefault().setWrappedValue(expanded);
        })
        .store(model->subscriptions_);
    // A notes page belongs to one recording: once that recording is no longer
    // the current one, what is typed there would reach no upload, so the card
    // goes back to its home (whose recording card opens the new one's notes).
    std::weak_ptr<DotsViewModel> weak = model;
    AudioRecorderManager::shared()
        .recordingSession.sink(DispatchQueue::main(),
                               [weak](const std::shared_ptr<RecordingSession>&) {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   const auto widget = self->invokedCardWidgetType.value();
                                   if (widget.kind() != Kind::meetingNotes || !widget.recordingSession()) return;
                                   if (widget.recordingSession() == AudioRecorderManager::shared().recordingSession.value()) return;
                                   self->setInvokedCardWidget(Kind::home);
                               })
        .store(model->subscriptions_);
    return model;
}

DotsViewModel::DotsViewModel(std::string bundleIdentifier, std::weak_ptr<VEWindow> window)
    : bundleIdentifier(std::move(bundleIdentifier)), veWindow_(std::move(window)) {
    isInvokedCardExpanded.send(cardExpandedDefault().wrappedValue());
}

DotsViewModel::~DotsViewModel() {
    if (auto timer = hideDraggingDotTimer.load()) {
        hideDraggingDotTimer.store(nullptr);
        // Timers stop on their own thread.
        DispatchQueue::main().async([timer] { timer->stop(); });
    }
    if (eventTap_) eventTap_->stop();
}

void DotsViewModel::startEventTap() {
    const std::uint32_t types[] = {platform::kEventKeyDown};
    std::weak_ptr<DotsViewModel> weak = weak_from_this();
    eventTap_ = EventTapWrapper::createActive(platform::EventTapLocation::hid, platform::EventTapPlacement::headInsert,
                                              types, [weak](std::uint32_t type, const platform::KeyEvent& event) {
                                                  if (auto self = weak.lock()) return self->handleKeyEvent(type, event);
                                                  return event;
                                              });
    if (eventTap_) eventTap_->start();
}

platform::KeyEvent DotsViewModel::handleKeyEvent(std::uint32_t type, const platform::KeyEvent& event) {
    if (type != platform::kEventKeyDown) return event;
    if (invokedCardState.value() != InvokedCardState::card) return event;
    if (event.keyCode != escapeKeyCode) return event;
    if (disableEscAction.load()) return event;
    platform::KeyEvent changed = event;
    changed.keyCode = noKeyCode;
    setInvokedCardState(InvokedCardState::dot, MD::na);
    return changed;
}

double DotsViewModel::cardWidth() const {
    if (isInvokedCardExpanded.value() && invokedCardWidgetType.value().isExpandable()) return INVOKED_CARD_EXPANDED_WIDTH;
    return INVOKED_CARD_WIDTH;
}

void DotsViewModel::setInvokedCardWidget(const InvokedCardWidget& widget) {
    if (invokedCardWidgetType.value() == widget) return;
    Activity::animateOnMain([self = shared_from_this(), widget] { self->invokedCardWidgetType.send(widget); });
}

void DotsViewModel::setInvokedCardState(InvokedCardState state, telemetry::MDValues trigger) {
    if (invokedCardState.value() == state) return;
    auto window = veWindow();
    if (!window) return;
    // The followed window is gone: nothing to open the card beside.
    if (!window->windowUIElement.roleString()) {
        window->hideOnMain();
        return;
    }
    if (state == InvokedCardState::card) {
        LearnVelmoraManager::shared().markTutorialCompleted(LearnVelmoraTutorial::Name::open_dot);
        recordCardOpened(trigger);
    }
    Activity::animateOnMain([self = shared_from_this(), state] { self->invokedCardState.send(state); });
}

void DotsViewModel::setInvokedCardExpanded(bool expanded) {
    Activity::animateOnMain([self = shared_from_this(), expanded] { self->isInvokedCardExpanded.send(expanded); });
}

void DotsViewModel::saveDotPosition(double normalizedHeight) {
    VelmoraDefaults::saveNewDotPositionFor(bundleIdentifier, isRightAlignment(dotsAlignment.value()), normalizedHeight);
}

std::optional<VEWindowPosition> DotsViewModel::savedDotPosition() const {
    return VelmoraDefaults::getDotsPositionFor(bundleIdentifier);
}

std::vector<InvokedCardRoundedButtonType> DotsViewModel::currentRoundedButtons() const {
    const int start = optionsPageSelected.value() * optionsPerPage;
    const int end = std::min(start + optionsPerPage, roundedButtonCount);
    if (start < 0 || start >= end) return {};
    return {allRoundedButtonTypes.begin() + start, allRoundedButtonTypes.begin() + end};
}

void DotsViewModel::nextOptionsPage() {
    if (optionsPageSelected.value() * optionsPerPage > roundedButtonCount - 1) return;
    Activity::animateOnMain([self = shared_from_this()] { self->optionsPageSelected.send(self->optionsPageSelected.value() + 1); });
}

void DotsViewModel::previousOptionsPage() {
    if (optionsPageSelected.value() == 0) return;
    Activity::animateOnMain([self = shared_from_this()] { self->optionsPageSelected.send(self->optionsPageSelected.value() - 1); });
}

void DotsViewModel::startManualRecording() {
    auto& recorder = AudioRecorderManager::shared();
    if (recorder.recordingSession.value()) return;
    // The card tells why this start fails, never an older failure.
    recorder.error.send(std::nullopt);
    const auto platform = MeetingPlatform::with(bundleIdentifier).value_or(MeetingPlatform::all);
    recorder.start(platform, AudioRecorderManager::StartType::manual);
}

void DotsViewModel::recordCardOpened(telemetry::MDValues trigger) const {
    std::map<MDKeys, MD> data{{MDKeys::interaction, trigger}};
    const auto widget = invokedCardWidgetType.value().kind();
    if (widget == Kind::highlighter || widget == Kind::highlighterOptions) data[MDKeys::ws_or_hl] = MD::highlighter;
    else if (widget == Kind::zidozerivAiGenerate) data[MDKeys::ws_or_hl] = MD::ws;
    Telemetry::recordV2(telemetry::Command::velmora_dot_card_opened, data);
}

void DotsViewModel::recordCardExpanded() const {
    MD source;
    switch (invokedCardWidgetType.value().kind()) {
    case Kind::highlighter: source = MD::highlighter; break;
    case Kind::zidozerivAiGenerate: source = MD::zidozeriv; break;
    case Kind::summarizeContent: source = MD::summarize; break;
    default: return;
    }
    Telemetry::recordV2(telemetry::Command::velmora_dot_card_expanded, {{MDKeys::source, source}});
}

} // namespace velmora::app
