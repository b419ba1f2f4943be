#pragma once
// A dot panel of the simulated desktop, shown, with its model, its content
// (the dot view) and the usage events recorded meanwhile. The views read the
// source tree's resources; a missing asset fails the test.
#include <QApplication>
#include <QTest>
#include <QWindow>

#include "DotFixture.h"
#include "Velmora/dot/DotPanel.h"
#include "Velmora/dot/DotsView.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/InvokedCardView.h"
#include "Velmora/dot/InvokedDot.h"
#include "Velmora/dot/MemoryWidget.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/ui/helpers/Style.h"
#include "Zudevoz/capture/Session.h"
#include "support/CloudTestSupport.h"
#include "support/Gallery.h"
#include "support/MemoryBackend.h"
#include "support/RecordedEvents.h"
#include "support/RecordingFakes.h"
#include "support/TempDir.h"

namespace velmora::test {

// A signed-in backend whose memory holds two pages, for a card that searches
// it. Made before the dot, so it outlives the views that still draw as they go.
struct MemoryStack {
    CloudEnvironment env;
    MemoryBackend memory{env.backend};

    MemoryStack() {
        memory.add({.id = "plan", .title = "Quarterly plan", .deepLink = "https://example.com/plan", .content = "We ship in May."});
        memory.add({.id = "notes", .title = "Hiring notes", .bundleIdentifier = "com.apple.Notes", .content = "Two people."});
        env.auth->signIn();
        // Memory shows only what the signed-in session's block list keeps.
        zudevoz::session::setSignedInForTesting(true);
    }
    ~MemoryStack() { zudevoz::session::setSignedInForTesting(false); }

    // Whether the card's memory page shows what the backend found.
    static bool shown(app::MemoryWidget& page) {
        const auto& model = *page.memoryViewModel();
        return model.resultsLoadingState.value().finishedLoading() && model.results.value().size() == 2;
    }
};

struct DotView : DotDesktop {
    std::shared_ptr<app::VEWindow> window;
    std::shared_ptr<app::DotsViewModel> model;
    RecordedEvents events;
    TempDir recordings;

    // Without an alignment the dot stays where the panel placed it.
    explicit DotView(std::optional<app::VeDotsAlignment> alignment = std::nullopt) {
        useSourceResources();
        app::style::setMissingAssetHandler([](const std::string& message) { ADD_FAILURE() << message; });
        workspace->installApplication({"com.example.notes", "/Applications/Notes.app", {{"CFBundleName", "Notes"}}, {}});
        window = app::VEWindow::make<app::VEWindow>(groceriesWindow, "com.example.notes", notesPid,
                                                    windowElement(groceriesWindow), QRectF(200, 100, 800, 600),
                                                    std::weak_ptr<app::VEWindowVisibilityChanged>());
        model = window->dotsVM();
        window->orderFront();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel()));
        // The panel places the dot once, shortly after it is made (and saves where).
        drainMainQueue([&] { return model->savedDotPosition().has_value(); });
        if (alignment) align(*alignment);
    }
    ~DotView() {
        drainMainQueue();
        app::style::setMissingAssetHandler({});
    }

    app::DotPanel& panel() const { return *static_cast<app::DotPanel*>(window->panel()); }
    app::DotsView& view() const { return *static_cast<app::DotsView*>(panel().content()); }
    app::InvokedDot& dot() const { return *view().invokedDot(); }
    app::InvokedCardView& card() const { return *dot().cardView(); }
    QWindow* handle() const { return panel().windowHandle(); }

    // The panel sets the corner directly after a drop.
    void align(app::VeDotsAlignment alignment) {
        model->dotsAlignment.send(alignment);
        drainMainQueue();
    }
    // Publishes a recording in that state as the current one (none: no recording).
    void record(std::optional<app::RecordingSession::State> state) {
        std::shared_ptr<app::RecordingSession> session;
        if (state) {
            session = makeFakeSession(recordings.path(), MeetingPlatform::zoom);
            session->state.send(*state);
        }
        app::AudioRecorderManager::shared().recordingSession.send(session);
        settle();
    }
    void settle() {
        drainMainQueue();
        QApplication::processEvents();
        drainMainQueue();
    }
    void openCard(app::InvokedCardWidget widget = app::InvokedCardWidget::Kind::home) {
        model->setInvokedCardWidget(widget);
        model->setInvokedCardState(app::InvokedCardState::card, telemetry::MDValues::click);
        settle();
    }
    // A point of a child of the panel, in the panel's window.
    QPoint at(const QWidget& child, QPoint point) const { return child.mapTo(&panel(), point); }
    QPoint centreOf(const QWidget& child) const { return at(child, child.rect().center()); }
    void click(const QWidget& child) {
        QTest::mouseClick(handle(), Qt::LeftButton, {}, centreOf(child));
        settle();
    }
};

} // namespace velmora::test
