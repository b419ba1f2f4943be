// The dot panel: a tool window that takes clicks only where it draws, placed
// beside its window and following it, dragged by the mouse, and turning text
// selections and "##" into changes of the dot's card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "DotFixture.h"
#include "Platform/sim/SimulatedClock.h"
#include "Velmora/app/PillNotification.h"
#include "Velmora/dot/DotPanel.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/VEWindow.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using Kind = InvokedCardWidget::Kind;
using zudevoz::AXElement;

namespace {

struct Visibility final : VEWindowVisibilityChanged {
    std::vector<std::pair<std::uint32_t, bool>> calls;
    void windowVisibilityChanged(VEWindow& window, bool visible) override { calls.emplace_back(window.windowId, visible); }
};

struct Panel : test::DotDesktop {
    std::shared_ptr<Visibility> delegate = std::make_shared<Visibility>();
    std::shared_ptr<VEWindow> window = make(test::groceriesWindow, QRectF(200, 100, 800, 600));
    std::shared_ptr<DotsViewModel> model = window->dotsVM();

    Panel() { test::drainMainQueue([&] { return window->frame().x() == 172; }); }
    std::shared_ptr<VEWindow> make(std::uint32_t number, QRectF frame) {
        return VEWindow::make<VEWindow>(number, "com.example.notes", test::notesPid, this->windowElement(number), frame, delegate);
    }
    DotPanel& panel() { return *static_cast<DotPanel*>(window->panel()); }
    AXElement el(const char* ref) { return AXElement(element(ref)); }
    Kind widget() const { return model->invokedCardWidgetType.value().kind(); }
    // Selects `length` characters of the element's text, as the user would.
    void select(const char* ref, int length) {
        send(("{\"event\": \"select\", \"ref\": \"" + std::string(ref) + "\", \"range\": {\"location\": 0, \"length\": " +
              std::to_string(length) + "}}").c_str());
    }
};

} // namespace

TEST(VEWindow, APanelIsAHiddenToolWindowBesideItsWindow) {
    Panel p;
    DotPanel& panel = p.panel();
    EXPECT_TRUE(panel.windowFlags() & Qt::Tool);
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel.size(), QSize(828, 656));
    EXPECT_FALSE(panel.isVisible());
    // Told once, while made, that it is not shown.
    EXPECT_EQ(p.delegate->calls, (std::vector<std::pair<std::uint32_t, bool>>{{test::groceriesWindow, false}}));
    // Placed, then repositioned: at the window's right edge, the dot halfway up it.
    EXPECT_EQ(p.window->frame().topLeft(), QPointF(172, -84));
    EXPECT_EQ(p.model->dotsAlignment.value(), VeDotsAlignment::topRightTowardBottom);
    // Desktop y up, window y down: the panel's top edge would be 900 - (-84 + 656) = 328 from the
    // top; kept on the screen, it stands 84 higher and draws the dot 84 lower.
    EXPECT_EQ(panel.pos(), QPoint(172, 244));
    EXPECT_EQ(panel.placementOffset(), QPoint(0, 84));
    EXPECT_EQ(VelmoraDefaults::getDotsPositionFor("com.example.notes"), (VEWindowPosition{true, 0.5}));
}

TEST(VEWindow, ThePanelTakesClicksOnlyWhereItsContentDraws) {
    Panel p;
    p.window->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.panel()));
    ASSERT_TRUE(p.panel().content());
    const QRegion mask = p.panel().mask();
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_EQ(mask, p.panel().content()->inputRegion());
    // The dot's corner only, far from the panel's whole frame.
    EXPECT_LT(mask.boundingRect().width() * mask.boundingRect().height(), 828 * 656 / 50);
    EXPECT_TRUE(mask.contains(QPoint(828 - 16 - 22, 16 + 22) + p.panel().placementOffset()));
    EXPECT_FALSE(mask.contains(QPoint(100, 600)));
}

TEST(VEWindow, OrderingFrontAndOutTellsTheDelegateFirst) {
    Panel p;
    p.delegate->calls.clear();
    p.window->orderFront();
    EXPECT_TRUE(p.window->isVisible());
    EXPECT_TRUE(p.panel().isVisible());
    p.window->orderOut();
    EXPECT_FALSE(p.panel().isVisible());
    EXPECT_EQ(p.delegate->calls,
              (std::vector<std::pair<std::uint32_t, bool>>{{test::groceriesWindow, true}, {test::groceriesWindow, false}}));
    // Hidden for good: ordered out, its content gone.
    p.window->orderFront();
    p.window->hideOnMain();
    test::drainMainQueue();
    EXPECT_FALSE(p.window->isVisible());
    EXPECT_EQ(p.panel().content(), nullptr);
}

TEST(VEWindow, ThePanelFollowsItsWindowByTheSameOffset) {
    Panel p;
    p.window->orderFront();
    const QPointF start = p.window->frame().topLeft();
    struct Move {
        double x, y;  // the window's new origin, accessibility coordinates
        QPointF expected;
    };
    // Down on screen is down for the panel too; the dot keeps its height in the window.
    const Move moves[] = {{260, 100, start + QPointF(60, 0)}, {260, 140, start + QPointF(60, -40)}, {200, 100, start}};
    for (const auto& m : moves) {
        p.send(("{\"event\": \"moveWindow\", \"window\": 5101, \"x\": " + std::to_string(m.x) + ", \"y\": " + std::to_string(m.y) + "}").c_str());
        p.window->moveWithElement(QPointF(m.x, m.y));
        EXPECT_EQ(p.window->frame().topLeft(), m.expected) << m.x << "," << m.y;
    }
}

TEST(VEWindow, DraggingMovesTheDotAlongTheWindowAndRemembersItsSide) {
    Panel p;
    test::RecordedEvents events;
    p.workspace->installApplication({"com.example.notes", "/Applications/Notes.app", {{"CFBundleName", "Notes"}}, {}});
    p.window->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.panel()));
    QWindow* handle = p.panel().windowHandle();
    const QPoint dot(828 - 16 - 22, 16 + 22);
    // Taken at the dot, dragged 800 points left and 100 down: dropped at the window's left edge.
    QTest::mousePress(handle, Qt::LeftButton, {}, dot);
    EXPECT_TRUE(p.model->draggingDotIsHolding.value());
    const QPoint pointer = p.panel().mapToGlobal(dot - QPoint(800, -100));
    QMouseEvent move(QEvent::MouseMove, QPointF(dot - QPoint(800, -100)), QPointF(pointer), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    // While held it stays clamped to the window's edge for its corner.
    EXPECT_EQ(p.window->frame().x(), 200 - 828 + 76);
    // Let go where the pointer is: over the panel as it now stands.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, p.panel().mapFromGlobal(pointer));
    EXPECT_FALSE(p.model->draggingDotIsHolding.value());
    EXPECT_EQ(p.model->dotsAlignment.value(), VeDotsAlignment::topLeftTowardBottom);
    EXPECT_EQ(p.window->frame().x(), 200);
    const auto saved = VelmoraDefaults::getDotsPositionFor("com.example.notes");
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->isRightSide);
    EXPECT_DOUBLE_EQ(saved->normalizedHeight, 200.0 / 600);
    const auto moved = events.of(telemetry::Command::velmora_dot_repositioned);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].second, (std::map<std::string, std::string>{{"app", "Notes"}, {"moved_to", "left"}}));

    // A click without a drag still places the dot and counts as a move.
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(16 + 22, 16 + 22));
    EXPECT_EQ(events.of(telemetry::Command::velmora_dot_repositioned).size(), 2u);
    // A move without a press moves nothing.
    const QPointF before = p.window->frame().topLeft();
    p.window->mouseDragged(QPointF(10, 10));
    EXPECT_EQ(p.window->frame().topLeft(), before);
}

namespace {
// A card with a query field: it draws (and takes clicks) over its own rectangle only.
class CardContent final : public DotPanelContent {
public:
    CardContent() {
        field = new QLineEdit(this);
        field->setObjectName("query");
        field->setGeometry(420, 300, 200, 30);
    }
    QRegion inputRegion() const override { return QRegion(card); }
    void grow() {
        card = QRect(400, 100, 340, 500);
        inputRegionChanged();
    }
    void wantKeyboard(bool wants) { setWantsKeyboard(wants); }
    QRect card{400, 280, 340, 80};
    QLineEdit* field;
};
} // namespace

TEST(VEWindow, ATextFieldOfTheContentGetsTheKeyboardOnlyWhileNeeded) {
    Panel p;
    auto* card = new CardContent;
    p.panel().setContent(card);
    p.window->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.panel()));
    EXPECT_EQ(p.panel().mask(), QRegion(400, 280, 340, 80));
    card->grow();
    EXPECT_EQ(p.panel().mask(), QRegion(400, 100, 340, 500));
    QWindow* handle = p.panel().windowHandle();
    const auto acceptsFocus = [&] { return !(handle->flags() & Qt::WindowDoesNotAcceptFocus); };
    EXPECT_FALSE(p.panel().acceptsKeyboard());
    EXPECT_FALSE(acceptsFocus());
    // A click elsewhere on the card takes no keyboard; one into the field does.
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(450, 150));
    EXPECT_FALSE(acceptsFocus());
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(430, 310));
    EXPECT_TRUE(p.panel().acceptsKeyboard());
    EXPECT_TRUE(acceptsFocus());
    // Ordered out, it gives the keyboard back; a field that asks takes it again.
    p.window->orderOut();
    EXPECT_FALSE(acceptsFocus());
    p.window->orderFront();
    card->wantKeyboard(true);
    EXPECT_TRUE(acceptsFocus());
    card->wantKeyboard(false);
    EXPECT_FALSE(acceptsFocus());
}

TEST(VEWindow, SelectionsOfFiveCharactersOfferTheHighlighter) {
    Panel p;
    struct Step {
        const char* what;
        int length;
        Kind before;
        Kind after;
    };
    const Step steps[] = {
        {"four characters", 4, Kind::home, Kind::home},
        {"exactly five", 5, Kind::home, Kind::highlighterOptions},
        {"fewer, the remembered selection still five", 0, Kind::highlighterOptions, Kind::home},
        {"twelve", 12, Kind::home, Kind::highlighterOptions},
        {"fewer, the remembered selection now twelve", 0, Kind::highlighterOptions, Kind::highlighterOptions},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(p.widget(), s.before);
        // The remembered element keeps its selection; the new one has `length`.
        if (s.length > 0) p.select("notes.body", s.length);
        p.window->handleTextSelection(s.length > 0 ? p.el("notes.body") : p.el("recipes.body"));
        test::drainMainQueue();
        EXPECT_EQ(p.widget(), s.after);
    }
    // Other widgets are left alone.
    p.model->setInvokedCardWidget(Kind::memory);
    test::drainMainQueue();
    p.select("notes.body", 10);
    p.window->handleTextSelection(p.el("notes.body"));
    test::drainMainQueue();
    EXPECT_EQ(p.widget(), Kind::memory);
}

TEST(VEWindow, NothingOfAPasswordFieldIsRead) {
    Panel p;
    p.send(R"({"event": "select", "ref": "notes.password", "range": {"location": 0, "length": 7}})");
    EXPECT_EQ(VEWindow::selectedTextLength(p.el("notes.password"), 5), 0);
    p.send(R"({"event": "focus", "ref": "notes.password"})");
    EXPECT_FALSE(p.window->isTextInput(p.el("notes.password")));
    EXPECT_FALSE(VEWindow::hasZidozerivTrigger(p.el("notes.password")));
    const auto reads = p.ax->attributeReads();
    p.window->handleTextSelection(p.el("notes.password"));
    test::drainMainQueue();
    EXPECT_EQ(p.widget(), Kind::home);
    EXPECT_EQ(p.ax->attributeReads() - reads, 1u);  // the subrole only
}

TEST(VEWindow, ALongSelectionThatStaysAsksForTheHighlighterPill) {
    auto clock = std::make_shared<platform::sim::SimulatedClock>();
    platform::Clock::install(clock);
    clock->freeze();
    const std::shared_ptr<void> uninstall(nullptr, [](void*) { platform::Clock::install(nullptr); });
    Panel p;
    std::mutex lock;
    std::vector<PillNotificationType> pills; // posted from the check's own queue
    auto token = VelmoraNotifications::observe(VelmoraNotifications::pillNotification, [&](const VelmoraNotifications::Notification& n) {
        std::lock_guard guard(lock);
        if (const auto* pill = std::any_cast<PillNotificationType>(&n.object)) pills.push_back(*pill);
    });
    const auto count = [&] {
        std::lock_guard guard(lock);
        return pills.size();
    };
    const auto advance = [&](double seconds) {
        clock->advance(seconds);
        test::drainMainQueue();
    };
    const std::string longText(1000, 'a');
    p.send(("{\"event\": \"set\", \"ref\": \"recipes.body\", \"attribute\": \"AXValue\", \"value\": \"" + longText + "\"}").c_str());
    // 999 characters: no pill, however long it stays.
    p.send(R"({"event": "select", "ref": "recipes.body", "range": {"location": 0, "length": 999}})");
    p.window->handleTextSelection(p.el("recipes.body"));
    test::drainMainQueue();
    advance(5);
    // 1000: a pill once the selection has stayed 0.3 s + 1 s of the clock; a
    // change of the selection within the 0.3 s starts the wait over.
    p.send(R"({"event": "select", "ref": "recipes.body", "range": {"location": 0, "length": 1000}})");
    p.window->handleTextSelection(p.el("recipes.body"));
    test::drainMainQueue();
    advance(0.2);
    p.window->handleTextSelection(p.el("recipes.body"));
    test::drainMainQueue();
    // The wait (1 s) starts when the 0.3 s after the last change are over.
    advance(0.3);
    advance(0.99);
    EXPECT_EQ(count(), 0u);
    advance(0.01);
    ASSERT_TRUE(test::drainMainQueue([&] { return count() > 0; }));
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(pills, std::vector<PillNotificationType>{PillNotificationType::highlighter("com.example.notes")});
    }
    // A selection gone by then asks for nothing: the next one that stays is the only other pill.
    p.window->handleTextSelection(p.el("recipes.body"));
    test::drainMainQueue();
    p.send(R"({"event": "select", "ref": "recipes.body", "range": {"location": 0, "length": 0}})");
    advance(0.3);
    advance(1);
    // The next long selection is in another text, which the check of the gone one never reads.
    p.send(("{\"event\": \"set\", \"ref\": \"notes.body\", \"attribute\": \"AXValue\", \"value\": \"" + longText + "\"}").c_str());
    p.send(R"({"event": "select", "ref": "notes.body", "range": {"location": 0, "length": 1000}})");
    p.window->handleTextSelection(p.el("notes.body"));
    test::drainMainQueue();
    advance(0.3);
    advance(1);
    ASSERT_TRUE(test::drainMainQueue([&] { return count() > 1; }));
    EXPECT_EQ(count(), 2u);
    VelmoraNotifications::remove(token);
}

TEST(VEWindow, TypingTheTriggerOpensTextGenerationAndDeletingItClosesIt) {
    Panel p;
    struct Step {
        const char* what;
        const char* event;
        const char* ref;
        Kind widget;
        InvokedCardState state;
    };
    const Step steps[] = {
        {"## in a search field", R"({"event": "type", "ref": "notes.search", "text": "##"})", "notes.search", Kind::home, InvokedCardState::dot},
        {"## in a text area", R"({"event": "type", "ref": "notes.body", "text": "##"})", "notes.body", Kind::zidozerivAiGenerate,
         InvokedCardState::card},
        {"more text after it keeps nothing open", R"({"event": "type", "ref": "notes.body", "text": "x"})", "notes.body", Kind::home,
         InvokedCardState::dot},
        {"## again", R"({"event": "type", "ref": "notes.body", "backspace": 1})", "notes.body", Kind::zidozerivAiGenerate,
         InvokedCardState::card},
        {"still in place", R"({"event": "set", "ref": "notes.body", "attribute": "AXTitle", "value": "x"})", "notes.body",
         Kind::zidozerivAiGenerate, InvokedCardState::card},
        {"one # deleted", R"({"event": "type", "ref": "notes.body", "backspace": 1})", "notes.body", Kind::home, InvokedCardState::dot},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        p.send(s.event);
        p.window->handleZidozeriv(p.el(s.ref));
        test::drainMainQueue();
        EXPECT_EQ(p.widget(), s.widget);
        EXPECT_EQ(p.model->invokedCardState.value(), s.state);
    }
}

TEST(VEWindow, TheTextInputTestCachesTenElements) {
    Panel p;
    EXPECT_TRUE(p.window->isTextInput(p.el("notes.body")));
    EXPECT_FALSE(p.window->isTextInput(p.el("notes.search")));
    EXPECT_FALSE(p.window->isTextInput(p.el("notes.button")));
    EXPECT_EQ(p.window->cachedElementCount(), 3u);
    const auto reads = p.ax->attributeReads();
    EXPECT_TRUE(p.window->isTextInput(p.el("notes.body")));
    EXPECT_EQ(p.ax->attributeReads(), reads);
    // Ten entries are dropped at the next test.
    for (int i = 0; i < 7; ++i) {
        auto extra = p.ax->addElement(p.element("notes.window"), {{"AXRole", platform::AXValue("AXTextField")}});
        p.window->isTextInput(AXElement(extra));
    }
    EXPECT_EQ(p.window->cachedElementCount(), 10u);
    p.window->isTextInput(p.el("notes.body"));
    EXPECT_EQ(p.window->cachedElementCount(), 1u);
    // An element without a role is no text input and is not kept.
    auto bare = p.ax->addElement(p.element("notes.window"), {});
    EXPECT_FALSE(p.window->isTextInput(AXElement(bare)));
    EXPECT_EQ(p.window->cachedElementCount(), 1u);
}
