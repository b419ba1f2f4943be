#include "Velmora/dot/VEWindow.h"

#include "Velmora/app/PillNotification.h"
#include "Velmora/dot/DotPanel.h"
#include "Velmora/dot/DotPlacement.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/AppKitHelpers.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::app {

namespace {

using zudevoz::AXElement;
using zudevoz::AXRole;
using Kind = InvokedCardWidget::Kind;

constexpr int minimumSelection = 5;
constexpr int longSelection = 1000;
constexpr std::size_t attributeCacheLimit = 10;

QRectF rectOf(const zudevoz::CGRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

// Nothing of a password field is read.
bool isSecureField(const AXElement& element) {
    return element.read<std::string>("AXSubrole") == std::optional<std::string>("AXSecureTextField");
}

// Where the long-selection check reads the selection again, off the main thread.
DispatchQueue& pillCheckQueue() {
    static auto* queue = new DispatchQueue(".VEWindow_Pill");
    return *queue;
}

} // namespace

VEWindow::VEWindow(std::uint32_t windowId, std::string bundleIdentifier, std::int32_t processIdentifier,
                   platform::AccessibilityElement element, QRectF frame, std::weak_ptr<VEWindowVisibilityChanged> delegate)
    : windowId(windowId),
      bundleIdentifier(std::move(bundleIdentifier)),
      processIdentifier(processIdentifier),
      element(element),
      windowUIElement(element),
      veWindowDelegate_(std::move(delegate)),
      elementOrigin_(frame.topLeft()),
      initialFrame_(frame) {
    Log::debug([&] {
        return "initializing VEWindow for " + std::to_string(windowId) + " for " + this->bundleIdentifier + ": " +
               std::to_string(processIdentifier);
    });
}

void VEWindow::setUp() {
    panel_ = new DotPanel(weak_from_this());
    panel_->resize(int(DOTS_WINDOW_WIDTH), int(DOTS_WINDOW_HEIGHT));
    frame_ = QRectF(elementOrigin_.x(), elementOrigin_.y(), DOTS_WINDOW_WIDTH, DOTS_WINDOW_HEIGHT);
    notifyDelegate(false);
    // Made hidden: nothing to order out, nothing more to tell.
    dotsVM_ = DotsViewModel::make(bundleIdentifier, weak_from_this());
    std::weak_ptr<VEWindow> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        if (auto self = weak.lock()) self->setDotsView();
    });
    const auto screens = DotScreens::current();
    setFrameOrigin(placement::initialOrigin(initialFrame_, dotsVM_->savedDotPosition(), dotsVM_->dotsAlignment.value(), screens));
    DispatchQueue::main().asyncAfter(0.01, [weak] {
        if (auto self = weak.lock()) self->repositionDot(false);
    });
    Log::debug([&] { return "initialized VEWindow for " + std::to_string(windowId) + " for " + bundleIdentifier; });
}

VEWindow::~VEWindow() {
    Log::debug([&] {
        return "deinitialized VEWindow for " + std::to_string(windowId) + " for " + bundleIdentifier + ": " +
               std::to_string(processIdentifier);
    });
    // The widgets go on the main thread, whichever thread lets go of the panel.
    QPointer<DotPanel> panel = panel_;
    auto release = [panel] { delete panel.data(); };
    if (DispatchQueue::isMainThread()) release();
    else DispatchQueue::main().async(release);
}

QWidget* VEWindow::panel() const { return panel_.data(); }

void VEWindow::notifyDelegate(bool visible) {
    if (auto delegate = veWindowDelegate_.lock()) delegate->windowVisibilityChanged(*this, visible);
}

void VEWindow::setDotsView() {
    if (!panel_ || panel_->content()) return;
    panel_->setContent(makeDotsView(dotsVM_, panel_));
}

void VEWindow::setFrameOrigin(QPointF origin) {
    frame_.moveTopLeft(origin);
    if (!panel_) return;
    const auto screens = DotScreens::current();
    const VeDotsAlignment alignment = dotsVM_ ? dotsVM_->dotsAlignment.value() : defaultDotsAlignment;
    // The panel itself stays on screen; what it draws keeps to the place beside the window.
    const auto shown = placement::shownFrame(frame_, alignment, screens);
    // Desktop coordinates (y up) to the panel's window coordinates (y down).
    const double s = screens.primaryHeight(initialFrame_);
    const auto round = [](double v) { return int(std::lround(v)); };
    const QPoint topLeft(round(shown.frame.x()), round(s - shown.frame.y() - shown.frame.height()));
    const QPoint offset(round(frame_.x() - shown.frame.x()), round(shown.frame.y() - frame_.y()));
    QRect visible;
    if (!shown.visible.isEmpty()) {
        visible = QRect(round(shown.visible.x() - shown.frame.x()), round(shown.frame.bottom() - shown.visible.bottom()),
                        round(shown.visible.width()), round(shown.visible.height())) &
                  QRect(QPoint(), panel_->size());
    }
    panel_->place(topLeft, offset, visible);
}

void VEWindow::orderFront() {
    Log::debug([&] { return "window " + std::to_string(windowId) + " for " + bundleIdentifier + " ordered front"; });
    notifyDelegate(true);
    visible_.store(true);
    if (panel_) panel_->show();
}

void VEWindow::orderOut() {
    Log::debug([&] { return "window " + std::to_string(windowId) + " for " + bundleIdentifier + " ordered out"; });
    notifyDelegate(false);
    visible_.store(false);
    if (panel_) panel_->hide();
}

void VEWindow::hideOnMain() {
    std::weak_ptr<VEWindow> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->orderOut();
        if (self->panel_) self->panel_->removeContent();
    });
}

void VEWindow::moveWithElement(QPointF origin) {
    const double dx = origin.x() - elementOrigin_.x();
    const double dy = origin.y() - elementOrigin_.y();
    // The window's y grows downward, the panel's upward.
    setFrameOrigin(QPointF(frame_.x() + dx, frame_.y() - dy));
    elementOrigin_ = origin;
    repositionDot(false);
}

void VEWindow::repositionDot(bool afterDrag) {
    const auto window = windowUIElement.frame();
    if (!window) return;
    const auto screens = DotScreens::current();
    const auto placed = placement::repositionDot(rectOf(*window), frame_, dotsVM_->dotsAlignment.value(), screens);
    if (dotsVM_->dotsAlignment.value() != placed.alignment) dotsVM_->dotsAlignment.send(placed.alignment);
    const bool right = isRightAlignment(placed.alignment);
    if (afterDrag) {
        Telemetry::record(telemetry::Command::velmora_dot_repositioned,
                          {{telemetry::MDKeys::app, JSON(telemetryApplicationName(dotsVM_->bundleIdentifier))},
                           {telemetry::MDKeys::moved_to, JSON(right ? "right" : "left")}});
    }
    // A window that only moved keeps its dot where it was: the store is written only for a change.
    if (dotsVM_->savedDotPosition() != VEWindowPosition{right, placed.normalizedHeight}) {
        dotsVM_->saveDotPosition(placed.normalizedHeight);
    }
    setFrameOrigin(placed.origin);
}

void VEWindow::mouseDown(QPointF location) {
    // Measured on the screen: the shown panel may stand still at a screen's edge while the pointer goes on.
    const QPointF global = location + (panel_ ? QPointF(panel_->pos()) : QPointF());
    initialLocation_ = QPointF(global.x(), -global.y());
    dragStartOrigin_ = frame_.topLeft();
    dotsVM_->draggingDotIsHolding.send(true);
}

void VEWindow::mouseDragged(QPointF location) {
    if (!initialLocation_) return;
    const QPointF global = location + (panel_ ? QPointF(panel_->pos()) : QPointF());
    const QPointF here(global.x(), -global.y());
    const QPointF candidate = dragStartOrigin_ + (here - *initialLocation_);
    const auto window = windowUIElement.frame();
    const QPointF origin = window ? placement::clampedDotOrigin(rectOf(*window), dotsVM_->dotsAlignment.value(), candidate,
                                                                DotScreens::current())
                                  : candidate;
    setFrameOrigin(origin);
}

void VEWindow::mouseUp() {
    initialLocation_.reset();
    dotsVM_->draggingDotIsHolding.send(false);
    repositionDot(true);
    LearnVelmoraManager::shared().markTutorialCompleted(LearnVelmoraTutorial::Name::move_dot);
}

// ---- Text selections

int VEWindow::selectedTextLength(const std::optional<AXElement>& element, int minimum) {
    if (!element || isSecureField(*element)) return 0;
    if (auto text = element->selectedText()) {
        if (const int n = int(characterCount(*text)); n >= minimum) return n;
    }
    if (auto range = element->selectedTextRange()) {
        if (range->length >= minimum) return int(range->length);
    }
    if (auto markers = element->selectedTextMarkerRange()) {
        if (auto text = element->stringForTextMarkerRange(*markers)) {
            if (const int n = int(characterCount(*text)); n >= minimum) return n;
        }
    }
    return 0;
}

void VEWindow::handleTextSelection(const AXElement& element) {
    const int n = selectedTextLength(element, minimumSelection);
    if (n >= minimumSelection) {
        if (n >= longSelection) scheduleHighlighterPill(element);
        if (dotsVM_->invokedCardWidgetType.value() == Kind::home) {
            dotsVM_->setInvokedCardWidget(Kind::highlighterOptions);
            textSelectionElement_.store(element);
        }
        return;
    }
    if (dotsVM_->invokedCardWidgetType.value() != Kind::highlighterOptions) return;
    const int remembered = selectedTextLength(textSelectionElement_.load(), minimumSelection);
    if (remembered <= minimumSelection) {
        dotsVM_->setInvokedCardWidget(Kind::home);
        textSelectionElement_.store(std::nullopt);
    }
}

void VEWindow::scheduleHighlighterPill(const AXElement& element) {
    std::weak_ptr<VEWindow> weak = weak_from_this();
    DispatchQueue::main().async([weak, element] {
        auto self = weak.lock();
        if (!self) return;
        // Each change of the selection starts the wait over.
        self->debouncedTextSelectionNotification_ = ClockTimer::scheduled(textSelectionDebounceInterval, false, DispatchQueue::main(), [weak, element] {
            auto self = weak.lock();
            if (!self) return;
            // A newer trigger leaves the older one running.
            std::erase_if(self->earlierTextSelectionTriggers_, [](const ClockTimer& t) { return !t.isValid(); });
            if (self->triggerTextSelectionNotification_.isValid())
                self->earlierTextSelectionTriggers_.push_back(std::move(self->triggerTextSelectionNotification_));
            self->triggerTextSelectionNotification_ = ClockTimer::scheduled(minTextSelectionDuration, false, DispatchQueue::main(), [weak, element] {
                auto self = weak.lock();
                if (!self) return;
                self->triggerTextSelectionNotification_.invalidate();
                // The selection is read again where a slow application cannot hold up the screen.
                pillCheckQueue().async([bundle = self->bundleIdentifier, element] {
                    if (selectedTextLength(element, minimumSelection) < minimumSelection) return;
                    VelmoraNotifications::post(VelmoraNotifications::pillNotification, PillNotificationType::highlighter(bundle));
                });
            });
        });
    });
}

// ---- "##"

bool VEWindow::hasZidozerivTrigger(const AXElement& element) {
    if (isSecureField(element)) return false;
    const int count = int(std::string_view(zidozerivTrigger).size());
    return element.lastCharsFromCursorWithRange(count) == std::optional<std::string>(zidozerivTrigger) ||
           element.lastCharsFromCursorWithMarkerRange(count) == std::optional<std::string>(zidozerivTrigger);
}

bool VEWindow::isTextInput(const AXElement& element) {
    std::optional<CachedAttributes> cached = elementAttributeCache_.mutate([&](auto& cache) -> std::optional<CachedAttributes> {
        if (cache.size() >= attributeCacheLimit) cache.clear();
        auto it = cache.find(element);
        if (it == cache.end()) return std::nullopt;
        return it->second;
    });
    if (!cached) {
        const auto roleText = element.roleString();
        const auto role = roleText ? zudevoz::fromRaw<AXRole>(*roleText) : std::nullopt;
        if (!role || *role == AXRole::unknown) return false;
        // A password field counts as a search field: never a text input.
        cached = CachedAttributes{element.isSearchField() || isSecureField(element), *roleText};
        elementAttributeCache_.mutate([&](auto& cache) { cache[element] = *cached; });
    }
    if (cached->isSearchField) return false;
    const auto role = zudevoz::fromRaw<AXRole>(cached->role);
    return role == AXRole::textArea || role == AXRole::textField || role == AXRole::comboBox || role == AXRole::webArea;
}

void VEWindow::handleZidozeriv(const AXElement& element) {
    if (auto opened = zidozerivElement_.load()) {
        if (hasZidozerivTrigger(*opened)) return;
        zidozerivElement_.store(std::nullopt);
        if (dotsVM_->invokedCardWidgetType.value() == Kind::zidozerivAiGenerate) {
            dotsVM_->setInvokedCardWidget(Kind::home);
            dotsVM_->setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::na);
        }
        return;
    }
    if (!isTextInput(element) || !hasZidozerivTrigger(element)) return;
    zidozerivElement_.store(element);
    dotsVM_->setInvokedCardWidget(Kind::zidozerivAiGenerate);
    dotsVM_->setInvokedCardState(InvokedCardState::card, telemetry::MDValues::shortcut);
}

} // namespace velmora::app
