#include "Velmora/shell/MainWindow.h"

#include "Velmora/ui/helpers/Tooltip.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/shell/MainView.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace {

using State = MainViewModel::State;
using HomeState = MainViewModel::HomeState;
using SignedInState = MainViewModel::SignedInState;

constexpr const char* privacySettingsURL = "x-apple.systempreferences:com.apple.preference.security";
constexpr const char* systemSettingsBundle = "com.apple.systempreferences";
constexpr int trackingStartMs = 1000;
constexpr int trackingDurationMs = 2500;
constexpr int trackingStepMs = 1000 / 60;
constexpr double trackingOffsetX = 20;
constexpr double trackingMinimumSide = 300;

bool isLanding(const State& s) { return s.landingPage() != nullptr; }
bool isPermissions(const State& s) {
    const auto* signedIn = s.get<State::SignedIn>();
    return signedIn && signedIn->state.is<SignedInState::Permissions>();
}

} // namespace

MainWindow::ContentSize& MainWindow::contentSize() {
    static ContentSize size;
    return size;
}

MainWindow::MainWindow(const std::shared_ptr<MainViewModel>& mainViewModel) : QWidget(nullptr), mainViewModel_(mainViewModel) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("Velmora"));
    // Tooltips of its views look for it by this role.
    setProperty(windowRoleProperty, "main");
    // Clear backgrounds let the screens draw their own shapes (where the
    // screen blends windows); the others are painted here.
    style::seeThroughWhereBlending(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The styles size the window; the screen inside follows, whatever it asks for.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    mainView_ = new MainView(mainViewModel, this);
    layout->addWidget(mainView_);
    const auto state = mainViewModel->state.value();
    adapt(state, state);
}

MainWindow::~MainWindow() = default;

void MainWindow::applyFlags(bool titled, bool clear, bool floating, std::optional<bool> resizable) {
    // Only a change of look paints the window again.
    const bool sameLook = titled_ == titled && clear_ == clear;
    titled_ = titled;
    clear_ = clear;
    if (resizable) resizable_ = *resizable;
    Qt::WindowFlags flags = Qt::Window;
    if (titled) {
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (resizable_) flags |= Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    if (floating) flags |= Qt::WindowStaysOnTopHint;
    if (flags != windowFlags()) {
        if (isVisible() && windowHandle()) {
            // A window on screen takes its new frame where it is: through
            // QWidget::setWindowFlags the window would be hidden and shown
            // again (unmapped and mapped, painted twice, its focus given up).
            overrideWindowFlags(flags);
            windowHandle()->setFlags(flags);
        } else {
            setWindowFlags(flags);
        }
    }
    if (!sameLook) update();
}

void MainWindow::setFrameKeepingOrigin(int width, int height) {
    const QPoint origin = pos();
    if (resizable_) {
        setMinimumSize(std::min(width, contentSize().width.minimum), std::min(height, contentSize().height.minimum));
        setMaximumSize(contentSize().width.maximum, contentSize().height.maximum);
        resize(width, height);
    } else {
        setFixedSize(width, height);
    }
    move(origin);
}

void MainWindow::centre() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void MainWindow::styleForFirstInstall() {
    movableByBackground_ = true;
    shouldTrackSystemPreferences_ = false;
    applyFlags(false, true, false, false);
    setFrameKeepingOrigin(contentSize().width.ideal, contentSize().height.ideal);
    centre();
}

void MainWindow::styleForLanding(const HomeState& page) {
    movableByBackground_ = true;
    shouldTrackSystemPreferences_ = false;
    const bool splash = page.is<HomeState::RecentlyVerified>() || page.is<HomeState::Loading>() || page.is<HomeState::AllSet>();
    applyFlags(!splash, splash, false, true);
    setFrameKeepingOrigin(contentSize().width.ideal, contentSize().height.ideal);
}

void MainWindow::styleForWelcome() {
    movableByBackground_ = true;
    shouldTrackSystemPreferences_ = false;
    applyFlags(false, true, false, true);
    setFrameKeepingOrigin(contentSize().width.ideal, contentSize().height.ideal);
}

void MainWindow::styleForPermissions() {
    applyFlags(false, true, true, std::nullopt);
    openPrivacySettings();
    shouldTrackSystemPreferences_ = true;
    const int generation = ++trackingGeneration_;
    scheduleTracking();
    QTimer::singleShot(trackingDurationMs, this, [this, generation] {
        if (generation == trackingGeneration_) shouldTrackSystemPreferences_ = false;
    });
    setFrameKeepingOrigin(permissionsWidth, permissionsHeight);
}

void MainWindow::styleForSignedOut() {
    movableByBackground_ = true;
    shouldTrackSystemPreferences_ = false;
    applyFlags(false, true, false, std::nullopt);
    setFrameKeepingOrigin(contentSize().width.ideal, contentSize().height.ideal);
}

void MainWindow::styleForNotReady() {
    movableByBackground_ = true;
    shouldTrackSystemPreferences_ = false;
    applyFlags(false, true, false, std::nullopt);
    setFrameKeepingOrigin(contentSize().width.ideal, contentSize().height.ideal);
}

void MainWindow::adapt(const State& from, const State& to) {
    ++trackingGeneration_; // a new style ends the following of System Settings
    if (const auto* page = to.landingPage()) {
        styleForLanding(*page);
    } else if (to.is<State::FirstInstall>()) {
        styleForFirstInstall();
    } else if (isPermissions(to)) {
        styleForPermissions();
    } else if (to.is<State::SignedIn>()) {
        styleForWelcome();
    } else if (to.is<State::SignedOut>()) {
        styleForSignedOut();
    } else {
        styleForNotReady();
    }
    if (from.is<State::SignedOut>() && to.is<State::SignedOut>()) return;
    if (from.is<State::SignedIn>() && to.is<State::SignedIn>()) {
        if ((isLanding(from) && isLanding(to)) || (isPermissions(from) && isPermissions(to))) return;
        // The permission panel keeps its own small frame.
        if (!isPermissions(to)) setFrameKeepingOrigin(contentSize().width.ideal, contentSize().height.ideal);
        centre();
        return;
    }
    centre();
}

void MainWindow::openPrivacySettings() { platform::Workspace::shared()->openURLWithDefaultApplication(privacySettingsURL); }

void MainWindow::show(bool record, telemetry::MDValues source) {
    auto model = viewModel();
    if (model && model->state.value() == State::permissions()) {
        QWidget::show();
        openPrivacySettings();
        return;
    }
    if (!isVisible()) QWidget::show();
    raise();
    if (!isActiveWindow()) activateWindow();
    if (record) recordOpen(source);
}

void MainWindow::recordOpen(telemetry::MDValues source) {
    auto model = viewModel();
    if (!model) return;
    std::map<telemetry::MDKeys, JSON> data{
        {telemetry::MDKeys::onStart, JSON("false")},
        {telemetry::MDKeys::modality, JSON(std::string(telemetry::rawValue(source)))},
        {telemetry::MDKeys::onboarding_complete, JSON(SettingsManager::shared().completedOnboarding() ? "true" : "false")},
        {telemetry::MDKeys::login_status, JSON(AuthRepository::shared().authState.value().isSignedIn() ? "true" : "false")},
    };
    const auto state = model->state.value();
    if (const auto* page = state.landingPage()) {
        const char* name = page->is<HomeState::Settings>()       ? "settings_page_opened"
                           : page->is<HomeState::AskVelmora>()   ? "ask_velmora_page_opened"
                           : page->is<HomeState::Memory>()       ? "memory_page_opened"
                           : page->is<HomeState::LearnVelmora>() ? "learn_velmora_page_opened"
                                                                 : nullptr;
        if (name) data[telemetry::MDKeys::source] = JSON(name);
    }
    Telemetry::record(telemetry::Command::velmora_opened, data);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (movableByBackground_ && event->button() == Qt::LeftButton) initialLocation_ = event->position().toPoint();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!initialLocation_) return;
    move(pos() + (event->position().toPoint() - *initialLocation_));
}

void MainWindow::mouseReleaseEvent(QMouseEvent*) { initialLocation_.reset(); }

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    auto model = viewModel();
    if (!model || !isVisible()) return;
    const auto state = model->state.value();
    const auto* page = state.landingPage();
    if (!page || page->is<HomeState::AllSet>()) return;
    contentSize().width.ideal = width();
    contentSize().height.ideal = height();
}

void MainWindow::paintEvent(QPaintEvent*) {
    if (clear_) return;
    QPainter painter(this);
    painter.fillRect(rect(), style::color("neutral-50"));
}

void MainWindow::scheduleTracking() {
    if (!shouldTrackSystemPreferences_) return;
    QTimer::singleShot(trackingStartMs, this, [this] { trackSystemPreferences(); });
}

void MainWindow::trackSystemPreferences() {
    if (!shouldTrackSystemPreferences_) return;
    auto workspace = platform::Workspace::shared();
    const auto settings = workspace->firstApplication(systemSettingsBundle);
    if (!settings) {
        scheduleTracking();
        return;
    }
    if (!settings->active) {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) hide();
        scheduleTracking();
        return;
    }
    std::optional<QRectF> bounds;
    for (const auto& w : platform::WindowServer::shared()->windowList(platform::WindowServer::ListOption::onScreenOnly).value_or(
             std::vector<platform::WindowInfo>{})) {
        if (w.ownerPID == settings->processIdentifier) {
            bounds = w.bounds;
            break;
        }
    }
    if (!bounds) {
        hide();
        scheduleTracking();
        return;
    }
    // Desktop coordinates: origin at the bottom-left of the first screen, y up.
    const auto screens = platform::WindowServer::shared()->screens();
    const double firstHeight = screens.empty() ? 0 : screens.front().frame.height();
    const QRectF converted(bounds->x() - trackingOffsetX, firstHeight - bounds->bottom(), bounds->width(), bounds->height());
    QWidget::show();
    if (converted.width() > trackingMinimumSide && converted.height() > trackingMinimumSide) {
        placeBeside(converted);
        QTimer::singleShot(trackingStepMs, this, [this] { trackSystemPreferences(); });
    } else {
        scheduleTracking();
    }
}

void MainWindow::placeBeside(const QRectF& rect) {
    const auto screens = platform::WindowServer::shared()->screens();
    const auto containing = [&](QPointF p) -> const platform::ScreenInfo* {
        for (const auto& s : screens) {
            if (s.frame.contains(p)) return &s;
        }
        return nullptr;
    };
    const auto* screen = containing(rect.topLeft());
    if (!screen) screen = containing(rect.topLeft() + QPointF(rect.width(), rect.height()));
    if (!screen) return;
    const double x = screen->frame.x() > rect.x() - width() ? rect.x() + rect.width() : rect.x() - width();
    const double y = rect.y() + rect.height() - height();
    // Back from desktop coordinates (y up) to the window's (y down).
    const double firstHeight = screens.front().frame.height();
    move(int(x), int(firstHeight - (y + height())));
    repaint();
}

} // namespace velmora::app
