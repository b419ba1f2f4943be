// The dot in its panel: its corner for each alignment, clicks and drags,
// pills for this and other applications, the recording glow, the drag
// handle's hover state, and the pictures of the dot in its states.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QTimer>
#include <QVariantAnimation>

#include "DotViewFixture.h"
#include "Velmora/app/PillNotification.h"
#include "Platform/sim/SimulatedCompositing.h"
#include "Velmora/dot/DotVisuals.h"
#include "Velmora/dot/PillNotificationView.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/ui/helpers/Interaction.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Rotating.h"
#include "support/QtWarningsHeard.h"

using namespace velmora;
using namespace velmora::app;
using Kind = InvokedCardWidget::Kind;
using State = InvokedCardState;
using Pill = PillNotificationType;
using telemetry::Command;

namespace {

void post(const Pill& pill) {
    VelmoraNotifications::post(VelmoraNotifications::pillNotification, pill);
    test::drainMainQueue();
}

// Ends the shared handler's pill, as its five seconds would.
void endPill() {
    PillNotificationHandler::shared().hideActiveNotification();
    test::drainMainQueue();
}

// Animations advance only when the test moves this clock on, a frame at a
// time.
class DrivenFrames : public QAnimationDriver {
public:
    DrivenFrames() { install(); }
    ~DrivenFrames() override { uninstall(); }
    qint64 elapsed() const override { return now_; }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            now_ += 16;
            advance();
            QApplication::processEvents();
        }
    }

private:
    qint64 now_ = 0;
};

// Paints and timer events received by a window's widgets.
class OverlayEvents : public QObject {
public:
    explicit OverlayEvents(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~OverlayEvents() override { qApp->removeEventFilter(this); }
    int paints = 0;
    int timers = 0;
    void reset() { paints = timers = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint && event->type() != QEvent::Timer) return false;
        for (QObject* o = watched; o; o = o->parent()) {
            if (o != &window_) continue;
            (event->type() == QEvent::Paint ? paints : timers)++;
            break;
        }
        return false;
    }

private:
    QWidget& window_;
};

} // namespace

TEST(DotView, EachAlignmentPutsTheDotInItsCornerOfThePanel) {
    test::DotView d;
    const struct {
        VeDotsAlignment alignment;
        const char* name;
        bool right;
        bool top;
    } cases[] = {
        {VeDotsAlignment::topLeftTowardBottom, "top-left", false, true},
        {VeDotsAlignment::topRightTowardBottom, "top-right", true, true},
        {VeDotsAlignment::bottomLeftTowardTop, "bottom-left", false, false},
        {VeDotsAlignment::bottomRightTowardTop, "bottom-right", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.align(c.alignment);
        // As where the panel beside its window lies whole on the screen.
        d.view().setPlacement({}, d.view().rect());
        const QRect box = d.view().dotBox();
        EXPECT_EQ(box.size(), QSize(44, 54));
        // 8 from the top or bottom edge, 8 + 4 from the side edge.
        if (c.top) {
            EXPECT_EQ(box.top(), 8);
        } else {
            EXPECT_EQ(box.bottom(), 656 - 8 - 1);
        }
        if (c.right) {
            EXPECT_EQ(box.right(), 828 - 12 - 1);
        } else {
            EXPECT_EQ(box.left(), 12);
        }
        EXPECT_EQ(d.dot().isMirrored(), c.right);
        // The dot keeps 10 points from the box's edge on its corner's side.
        const QRect frame = d.dot().dotFrame().translated(d.dot().pos());
        EXPECT_EQ(frame.size(), QSize(44, 44));
        if (c.top) {
            EXPECT_EQ(frame.top(), box.top() + 10);
        } else {
            EXPECT_EQ(frame.bottom(), box.bottom() - 10);
        }
        // Only the dot takes clicks; the rest of the panel lets them through.
        EXPECT_TRUE(d.view().inputRegion().contains(frame.center()));
        EXPECT_FALSE(d.view().inputRegion().contains(QPoint(414, 328)));
        EXPECT_EQ(d.panel().mask(), d.view().inputRegion());
        test::snapshot(d.view(), std::string("dot-panel-") + c.name);
    }
}

TEST(DotView, AClickOpensTheCardButADragDoesNot) {
    test::DotView d;
    const QPoint dot = d.dot().dotFrame().translated(d.dot().pos()).center();
    // A press and release that move more than 0.1 on the screen are a drag.
    QTest::mousePress(d.handle(), Qt::LeftButton, {}, dot);
    QTest::mouseRelease(d.handle(), Qt::LeftButton, {}, dot + QPoint(1, 0));
    d.settle();
    EXPECT_EQ(d.model->invokedCardState.value(), State::dot);
    EXPECT_TRUE(d.events.of(Command::velmora_dot_card_opened).empty());

    // The panel placed the dot again where it was dropped.
    const QPoint placed = d.dot().dotFrame().translated(d.dot().pos()).center();
    QTest::mouseClick(d.handle(), Qt::LeftButton, {}, placed);
    d.settle();
    EXPECT_EQ(d.model->invokedCardState.value(), State::card);
    const auto opened = d.events.of(Command::velmora_dot_card_opened);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second.at("interaction"), "click");
    // The card shows, the dot is scaled away and takes no clicks.
    EXPECT_TRUE(d.card().isVisible());
    EXPECT_FALSE(d.dot().dotView()->isVisible());
    EXPECT_FALSE(d.dot().dotTapHandler()->isVisible());
    EXPECT_TRUE(d.view().inputRegion().contains(d.card().geometry().translated(d.dot().pos()).center()));
}

TEST(DotView, APillOfThisApplicationShowsBesideTheDotAndOpensTheCardOnItsWidget) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    post(Pill::summarize("com.example.notes", "article"));
    EXPECT_EQ(d.model->invokedCardState.value(), State::pill);
    ASSERT_NE(d.dot().pillView(), nullptr);
    EXPECT_EQ(d.dot().pillView()->titleView()->text(), "AI Summarize This Article");
    // No shadows in the pill state; the dot sits centred on the pill.
    EXPECT_FALSE(d.dot().dotView()->shadowed());
    const QRect pill = d.dot().pillView()->pillFrame().translated(d.dot().pillView()->pos());
    EXPECT_EQ(d.dot().dotFrame().center().y(), pill.center().y());
    EXPECT_EQ(d.dot().dotFrame().left(), pill.left());
    test::snapshot(d.dot(), "dot-pill-summarize");

    d.click(*d.dot().pillTapHandler());
    EXPECT_EQ(d.model->invokedCardState.value(), State::card);
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::summarizeContent);
    const auto clicked = d.events.of(Command::velmora_dot_notification_clicked);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].second, (std::map<std::string, std::string>{{"source", "summarize"}, {"app", "Notes"}}));

    // While the card is open a pill's end leaves it open; closing it returns to the bare dot.
    endPill();
    EXPECT_EQ(d.model->invokedCardState.value(), State::card);
    d.card().close(telemetry::MDValues::summarize);
    d.settle();
    EXPECT_EQ(d.model->invokedCardState.value(), State::dot);
    EXPECT_TRUE(d.dot().dotView()->shadowed());
}

TEST(DotView, WithoutACompositorTheDotItsPillAndItsCardAreOpaqueAndThePanelIsCutToThem) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    const auto blend = [&](bool blends) {
        platform::sim::SimulatedCompositing::current()->setActive(blends);
        d.settle();
    };
    struct Case {
        const char* name;
        std::function<void()> enter;
    } cases[] = {
        {"dot", [] {}},
        {"pill", [] { post(Pill::summarize("com.example.notes", "article")); }},
        {"card", [&] {
             endPill();
             d.openCard();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.enter();
        d.settle();
        // With a compositor the shadows and round corners are see-through.
        EXPECT_GT(test::seeThroughPixels(d.panel()), 0);
        blend(false);
        EXPECT_EQ(test::seeThroughPixels(d.panel()), 0) << "black on a screen without a compositor";
        // The cut holds what is drawn and nothing of the panel's empty rest.
        const QRegion cut = d.panel().mask();
        EXPECT_FALSE(cut.contains(QPoint(0, 0)));
        if (std::string(c.name) == "card") {
            EXPECT_TRUE(cut.contains(d.card().geometry().translated(d.dot().pos()).center()));
        } else {
            EXPECT_TRUE(cut.contains(d.dot().dotFrame().translated(d.dot().pos()).center()));
            if (std::string(c.name) == "dot") {
                EXPECT_FALSE(cut.contains(d.dot().dotFrame().translated(d.dot().pos()).topLeft())) << "the dot is round, not a square";
            }
        }
        test::snapshotWithoutCompositor(d.panel(), std::string("dot-panel-no-compositor-") + c.name);
        test::snapshot(d.dot(), std::string("dot-opaque-") + c.name);
        blend(true);
    }
}

TEST(DotView, PillsOfOtherApplicationsChangeTheStateButShowNothingHere) {
    test::DotView d(VeDotsAlignment::topRightTowardBottom);
    const struct {
        const char* what;
        Pill pill;
        bool shown;
    } cases[] = {
        {"highlighter of another application", Pill::highlighter("com.google.Chrome"), false},
        {"a recording, on every dot", Pill::transcription(MeetingPlatform::zoom, true), true},
        {"highlighter of this application", Pill::highlighter("com.example.notes"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        post(c.pill);
        EXPECT_EQ(d.model->invokedCardState.value(), State::pill);
        EXPECT_EQ(d.dot().pillView() != nullptr, c.shown);
        EXPECT_FALSE(d.card().isVisible());
        EXPECT_FALSE(d.dot().dotView()->shadowed());
        if (c.shown) {
            // Mirrored: the dot at the pill's right end, the pill reaching left.
            const QRect pill = d.dot().pillView()->pillFrame().translated(d.dot().pillView()->pos());
            EXPECT_EQ(d.dot().dotFrame().right(), pill.right());
            EXPECT_EQ(d.dot().dotFrame().center().y(), pill.center().y());
            EXPECT_EQ(d.view().dotBox().right(), 828 - 12 - 1);
        }
        endPill();
        EXPECT_EQ(d.model->invokedCardState.value(), State::dot);
    }
    post(Pill::transcription(MeetingPlatform::zoom, false));
    test::snapshot(d.view(), "dot-panel-top-right-pill");
    test::snapshot(d.dot(), "dot-pill-transcription-mirrored");
}

TEST(DotView, TheDotAtABottomCornerSitsLowerBesideAPill) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    post(Pill::highlighter("com.example.notes"));
    // The dot's layer: 44 - 7 + 10 high at the bottom; the pill's 50 make the box.
    EXPECT_EQ(d.dot().box().height(), 50);
    EXPECT_EQ(d.dot().dotFrame().bottom(), d.dot().box().bottom() - 3);
    d.align(VeDotsAlignment::topLeftTowardBottom);
    // At a top corner: 44 + 3 + 10.
    EXPECT_EQ(d.dot().box().height(), 57);
    EXPECT_EQ(d.dot().dotFrame().bottom(), d.dot().box().bottom() - 3);
    test::snapshot(d.dot(), "dot-pill-highlighter");
}

TEST(DotView, OnlyARunningRecordingTurnsTheGlow) {
    test::DotView d;
    const struct {
        std::optional<RecordingSession::State> state;
        bool glow;
    } cases[] = {
        {std::nullopt, false},
        {RecordingSession::State::starting, false},
        {RecordingSession::State::started, true},
        {RecordingSession::State::stopping, false},
    };
    for (const auto& c : cases) {
        d.record(c.state);
        EXPECT_EQ(d.dot().dotView()->animate(), c.glow);
        EXPECT_EQ(d.dot().dotView()->glow() != nullptr, c.glow);
        if (c.glow) test::snapshot(d.dot(), "dot-recording-glow");
    }
    d.record(std::nullopt);
}

TEST(DotView, ADotAtRestAsksForNoFramesAndTheGlowTurnsOnlyWhileShown) {
    test::DotView d;
    const bool animations = style::animationsEnabled();
    style::setAnimationsEnabled(true);
    DrivenFrames clock;
    OverlayEvents events(d.panel());
    auto atRest = [&](const char* what) {
        d.settle();
        events.reset();
        clock.frames(120); // two seconds of frames
        EXPECT_EQ(events.paints, 0) << what;
        EXPECT_EQ(events.timers, 0) << what;
    };
    atRest("the dot shown");

    // A recording turns the glow while the dot is on screen...
    d.record(RecordingSession::State::started);
    ASSERT_NE(d.dot().dotView()->glow(), nullptr);
    const auto* glow = d.dot().dotView()->glow()->rotating();
    events.reset();
    const double angle = glow->angle();
    EXPECT_EQ(glow->rotation()->state(), QAbstractAnimation::Running);
    clock.frames(30);
    EXPECT_NE(glow->angle(), angle);
    EXPECT_GT(events.paints, 0);

    // ...and stands still while its panel is out of sight, its application in the background.
    d.window->orderOut();
    EXPECT_NE(glow->rotation()->state(), QAbstractAnimation::Running);
    atRest("the panel ordered out while recording");
    d.window->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.panel()));
    EXPECT_EQ(glow->rotation()->state(), QAbstractAnimation::Running);

    d.record(std::nullopt);
    atRest("the recording over");
    style::setAnimationsEnabled(animations);
}

TEST(DotView, TheDragHandleHidesOnlyOnceThePointerHasLeftAndThePanelIsNotHeld) {
    test::DotView d;
    auto& view = d.view();
    const QPoint dot = d.dot().dotFrame().translated(d.dot().pos()).center();
    const QPoint away(100, 300);
    QTest::mouseMove(&d.panel(), dot);
    d.settle();
    EXPECT_TRUE(view.draggingDotOnHover());
    EXPECT_TRUE(view.draggingDotVisible());

    // Leaving starts a 0.1 s hide; coming back before it fires keeps the handle.
    QTest::mouseMove(&d.panel(), away);
    EXPECT_FALSE(view.draggingDotOnHover());
    auto timer = d.model->hideDraggingDotTimer.load();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    QTest::mouseMove(&d.panel(), dot);
    view.hideDraggingDotIfIdle();  // the timer's body
    d.settle();
    EXPECT_TRUE(view.draggingDotVisible());

    // Held by the panel: the handle stays.
    d.model->draggingDotIsHolding.send(true);
    QTest::mouseMove(&d.panel(), away);
    EXPECT_NE(d.model->hideDraggingDotTimer.load(), timer); // the old one replaced
    EXPECT_FALSE(timer->isActive());
    view.hideDraggingDotIfIdle();
    d.settle();
    EXPECT_TRUE(view.draggingDotVisible());

    d.model->draggingDotIsHolding.send(false);
    view.hideDraggingDotIfIdle();
    d.settle();
    EXPECT_FALSE(view.draggingDotVisible());
    EXPECT_EQ(d.model->hideDraggingDotTimer.load(), nullptr);
}

TEST(DotView, TheCardGrowsOutOfItsCornerAndShrinksBackOnTheSpring) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    Activity::setAnimationsEnabled(true);
    d.model->setInvokedCardState(State::card, telemetry::MDValues::click);
    test::drainMainQueue();
    // While it grows the card is drawn, scaled, by the dot; the dot shrinks away.
    EXPECT_FALSE(d.card().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.card().isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.dot().dotView()->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.card().height() > 100; }, 5000));
    test::snapshot(d.view(), "dot-panel-bottom-left-card");

    d.model->setInvokedCardState(State::dot, telemetry::MDValues::na);
    test::drainMainQueue();
    EXPECT_FALSE(d.card().isVisible());
    EXPECT_EQ(d.card().widgetView(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.dot().dotView()->isVisible(); }, 5000));
    Activity::setAnimationsEnabled(false);
}

namespace {

// A notes window at a corner of a screen, its dot panel and a card of a given height.
struct CornerDot : test::DotDesktop {
    std::shared_ptr<VEWindow> window;
    std::shared_ptr<DotsViewModel> model;

    CornerDot(const platform::ScreenInfo& screen, QRectF frame) {
        test::useSourceResources();
        windowServer->setScreens({screen});
        send(("{\"event\": \"moveWindow\", \"window\": 5101, \"x\": " + std::to_string(frame.x()) + ", \"y\": " + std::to_string(frame.y()) + "}").c_str());
        send(("{\"event\": \"resizeWindow\", \"window\": 5101, \"width\": " + std::to_string(frame.width()) +
              ", \"height\": " + std::to_string(frame.height()) + "}").c_str());
        window = VEWindow::make<VEWindow>(test::groceriesWindow, "com.example.notes", test::notesPid, windowElement(test::groceriesWindow),
                                          frame, std::weak_ptr<VEWindowVisibilityChanged>());
        model = window->dotsVM();
        window->orderFront();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel()));
        test::drainMainQueue([&] { return model->savedDotPosition().has_value(); });
    }
    DotPanel& panel() const { return *static_cast<DotPanel*>(window->panel()); }
    DotsView& view() const { return *static_cast<DotsView*>(panel().content()); }
    InvokedDot& dot() const { return *view().invokedDot(); }
    // A rectangle of the panel's content on the screen (window coordinates, y down).
    QRect onScreen(const QWidget& w, QRect r) const { return r.translated(w.mapTo(&panel(), QPoint()) + panel().pos()); }
    // Where the dot belongs beside the window: its corner of the panel as the window places it,
    // 8 + 4 from the side edge, 8 + 10 from the top or bottom edge.
    QRect placedDot(double screenHeight) const {
        const QRectF f = window->frame();
        const int top = int(std::lround(screenHeight - f.y() - f.height()));
        const auto a = model->dotsAlignment.value();
        const int x = isRightAlignment(a) ? int(std::lround(f.x())) + 828 - 12 - 44 : int(std::lround(f.x())) + 12;
        const int y = isTopAlignment(a) ? top + 18 : top + 656 - 18 - 44;
        return {x, y, 44, 44};
    }
};

} // namespace

TEST(DotView, ATallCardStaysInsideTheScreensVisibleFrameAtEveryCornerAndOnASmallScreen) {
    const platform::ScreenInfo large{{0, 0, 1440, 900}, {0, 0, 1440, 875}, true};
    const platform::ScreenInfo small{{0, 0, 1024, 600}, {0, 0, 1024, 575}, true};
    struct Case {
        const char* name;
        platform::ScreenInfo screen;
        QRectF window;  // accessibility coordinates: y down from the top of the screen
    };
    const Case cases[] = {
        {"top-left", large, {0, 25, 640, 420}},
        {"top-right", large, {800, 25, 640, 420}},
        {"bottom-left", large, {0, 480, 640, 420}},
        {"bottom-right", large, {800, 480, 640, 420}},
        {"a screen lower than the panel", small, {0, 25, 1024, 575}},
    };
    // The memory page is as tall as the panel allows.
    test::MemoryStack stack;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CornerDot d(c.screen, c.window);
        const double s = c.screen.frame.height();
        // The visible frame on the screen, y down.
        const QRect visible(int(c.screen.visibleFrame.x()), int(s - c.screen.visibleFrame.bottom()), int(c.screen.visibleFrame.width()),
                            int(c.screen.visibleFrame.height()));
        const QRect panel(d.panel().pos(), d.panel().size());
        if (c.screen.visibleFrame.height() >= 656) {
            EXPECT_TRUE(visible.contains(panel)) << panel.y();
        }
        // The dot itself stays where the window puts it (once the panel has followed the window there).
        test::drainMainQueue([&] { return d.onScreen(d.dot(), d.dot().dotFrame()) == d.placedDot(s); });
        EXPECT_EQ(d.onScreen(d.dot(), d.dot().dotFrame()), d.placedDot(s));

        // A card as tall as the panel allows: whole on a screen that can hold it, its header on one that cannot.
        d.model->setInvokedCardWidget(Kind::memory);
        d.model->setInvokedCardState(State::card, telemetry::MDValues::click);
        test::drainMainQueue();
        auto* memory = dynamic_cast<MemoryWidget*>(d.dot().cardView()->widgetView());
        ASSERT_NE(memory, nullptr);
        ASSERT_TRUE(test::drainMainQueue([&] { return test::MemoryStack::shown(*memory); }));
        test::drainMainQueue();
        const QRect card = d.onScreen(*d.dot().cardView(), d.dot().cardView()->rect());
        EXPECT_GE(card.height(), 600);
        if (c.screen.visibleFrame.height() >= 656) {
            EXPECT_TRUE(visible.contains(card)) << card.top() << ".." << card.bottom();
        } else {
            EXPECT_EQ(card.top(), visible.top() + DotsView::edgePadding);
        }
        EXPECT_TRUE(d.view().inputRegion().contains(d.dot().cardView()->geometry().translated(d.dot().pos()).center()));
        test::snapshot(d.view(), std::string("dot-panel-tall-card-") + c.name);
        d.model->setInvokedCardState(State::dot, telemetry::MDValues::na);
        test::drainMainQueue();
        // Closed, the dot is back where it belongs.
        EXPECT_EQ(d.onScreen(d.dot(), d.dot().dotFrame()), d.placedDot(s));
    }
}

// The spring carries the card a little past its end both ways: closing a
// tall card, past nothing at all, which is no size a widget can take.
TEST(DotView, ATallCardClosesOnTheSpringWithoutANegativeSize) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    test::QtWarningsHeard heard;
    Activity::setAnimationsEnabled(true);
    d.openCard();
    // Its page reports (and keeps reporting) the tallest height the column takes.
    const int tall = int(InvokedCardView::maximumColumnHeight) + 2 * InvokedCardView::border;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        d.card().sizeBinding("home").set(QSizeF(300, InvokedCardView::maximumColumnHeight));
        test::drainMainQueue();
        return d.card().height() == tall;
    }, 5000)) << d.card().height();
    d.model->setInvokedCardState(State::dot, telemetry::MDValues::na);
    test::drainMainQueue();
    const QSize closed(2 * InvokedCardView::border, 2 * InvokedCardView::border);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.card().size() == closed; }, 5000)) << d.card().width() << "x" << d.card().height();
    Activity::setAnimationsEnabled(false);
    EXPECT_TRUE(heard.containing("Negative size").empty()) << ::testing::PrintToString(heard.containing("Negative size"));
}
