// Buttons: the shared button, the pill, checkboxes and radio buttons, the
// close control, centred content and the progress bar.
#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <cmath>

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "Velmora/ui/controls/CenteredContent.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LearnVelmoraProgressBar.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/controls/VmSelectableView.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/VmToggle.h"
#include "support/Ink.h"

using namespace velmora;
using namespace velmora::app;

namespace {

QLabel* textLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(style::font("MatterSQTrial-Regular", 13));
    return label;
}

} // namespace

class VmButtonTest : public test::ControlsTest {};

TEST_F(VmButtonTest, ClicksAnywhereInItsFrameAndFromTheKeyboard) {
    QWidget window;
    int clicks = 0;
    auto* content = textLabel("Go");
    auto* button = new VmButton(content, nullptr, [&] { ++clicks; }, 80.0, 30.0, &window);
    button->setAccessibleName("Go");
    button->move(10, 10);
    ASSERT_TRUE(test::showAndWait(window));
    EXPECT_EQ(button->size(), QSize(80, 30));

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2)); // outside the text, inside the frame
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(content, Qt::LeftButton);                   // on the content itself
    EXPECT_EQ(clicks, 2);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 3);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(150, 150)); // outside: nothing
    EXPECT_EQ(clicks, 3);

    auto* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Go");
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(VmButtonTest, HoverSwapsTheContentWithoutMovingTheButton) {
    QWidget window;
    window.resize(200, 100);
    auto* normal = textLabel("Edit");
    auto* hovered = textLabel("Open");
    auto* button = new VmButton(normal, hovered, {}, 60.0, 24.0, &window);
    button->move(20, 20);
    auto* plain = new VmButton(textLabel("Plain"), nullptr, {}, std::nullopt, std::nullopt, &window);
    plain->move(20, 60);
    ASSERT_TRUE(test::showAndWait(window));
    test::snapshot(window, "buttons-button-normal");

    std::vector<bool> seen;
    button->onHoverChanged = [&](bool h) { seen.push_back(h); };
    QTest::mouseMove(&window, QPoint(30, 30));
    EXPECT_TRUE(button->hovered());
    EXPECT_EQ(button->label(), hovered);
    EXPECT_TRUE(hovered->isVisible());
    EXPECT_FALSE(normal->isVisible());
    EXPECT_EQ(button->geometry(), QRect(20, 20, 60, 24));
    test::snapshot(window, "buttons-button-hovered");

    QTest::mouseMove(&window, QPoint(150, 90));
    EXPECT_FALSE(button->hovered());
    EXPECT_EQ(button->label(), normal);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    const QSize plainSize = plain->size();
    QTest::mouseMove(&window, plain->geometry().center());
    EXPECT_TRUE(plain->hovered());
    EXPECT_EQ(plain->label(), plain->content()); // no hovered content: only the flag
    EXPECT_EQ(plain->size(), plainSize);

    // Leaving the screen forgets the hover.
    plain->hide();
    EXPECT_FALSE(plain->hovered());
}

TEST_F(VmButtonTest, FirstClickCountsInANonActivatingPanel) {
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    int clicks = 0;
    auto* button = new VmButton(textLabel("Summarize"), nullptr, [&] { ++clicks; }, std::nullopt, std::nullopt, &panel);
    ASSERT_TRUE(test::showAndWait(panel));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

class VmPillButtonTest : public test::ControlsTest {};

TEST_F(VmPillButtonTest, ColoursByStyleAndHover) {
    const QColor red(200, 0, 0), green(0, 150, 0), blue(0, 0, 200), white(Qt::white);
    const struct {
        const char* name;
        VmPillButton::Style style;
        QColor border, fill, hoverFill, text;
    } cases[] = {
        {"primary", VmPillButtonStyle::Primary{true}, style::color("links"), style::color("links"),
         style::color("dark-plum-100"), style::color("light-headings")},
        {"primary-disabled", VmPillButtonStyle::Primary{false}, style::color("oink"), style::color("oink"),
         style::color("oink"), style::color("light-headings")},
        {"secondary", VmPillButtonStyle::Secondary{false}, style::color("neutral-100"), Qt::transparent,
         style::color("neutral-75"), style::color("dark-headings")},
        {"warning", VmPillButtonStyle::Warning{}, style::color("links"), style::color("neutral-50"),
         style::color("neutral-75"), style::color("links")},
        {"custom", VmPillButtonStyle::Custom{Qt::transparent, green, blue, white}, Qt::transparent, green, blue, white},
    };
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(style::defaultSpacing);
    std::vector<VmPillButton*> pills;
    for (const auto& c : cases) {
        auto* pill = new VmPillButton(style::image("plus-icon"), c.name, QSizeF(190, 40), {}, c.style);
        column->addWidget(pill);
        pills.push_back(pill);
        EXPECT_EQ(pill->colors().border, c.border) << c.name;
        EXPECT_EQ(pill->colors().hoverFill, c.hoverFill) << c.name;
        EXPECT_EQ(pill->currentFill(), c.fill) << c.name;
        EXPECT_EQ(pill->labelView()->palette().color(QPalette::WindowText), c.text) << c.name;
        EXPECT_EQ(pill->iconView()->templateTint(), c.text) << c.name;
        EXPECT_EQ(pill->labelView()->font().pixelSize(), 15) << c.name;
        EXPECT_EQ(pill->accessibleName(), c.name);
    }
    ASSERT_TRUE(test::showAndWait(window));
    test::snapshot(window, "buttons-pill-buttons");
    for (std::size_t i = 0; i < pills.size(); ++i) {
        EXPECT_EQ(pills[i]->size(), QSize(190, 40));
        QTest::mouseMove(pills[i]);
        EXPECT_EQ(pills[i]->currentFill(), cases[i].hoverFill) << cases[i].name;
    }
    QTest::mouseMove(pills[0]);
    test::snapshot(window, "buttons-pill-buttons-primary-hovered");
    (void)red;
}

TEST_F(VmPillButtonTest, EveryEnabledStyleActsOnItsCornersAndAGreyedPrimaryIgnoresClicksAndKeys) {
    const struct {
        const char* name;
        VmPillButton::Style style;
        int clicks;
    } cases[] = {
        {"primary", VmPillButtonStyle::Primary{true}, 2},
        {"primary-disabled", VmPillButtonStyle::Primary{false}, 0},
        {"secondary-disabled", VmPillButtonStyle::Secondary{false}, 2},
        {"warning", VmPillButtonStyle::Warning{}, 2},
    };
    for (const auto& c : cases) {
        int clicks = 0;
        VmPillButton pill(std::nullopt, "Next", QSizeF(120, 36), [&] { ++clicks; }, c.style);
        ASSERT_TRUE(test::showAndWait(pill));
        EXPECT_EQ(pill.iconView(), nullptr);
        QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1)); // outside the capsule, inside the frame
        pill.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&pill, Qt::Key_Space);
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(pill.hasFocus(), c.clicks > 0) << c.name;
        // The label sits alone in the middle, in its style's colour whatever the state.
        EXPECT_NEAR(pill.labelView()->geometry().center().x(), 60, 1);
        EXPECT_EQ(pill.labelView()->palette().color(QPalette::WindowText), pill.colors().foregroundColor) << c.name;
    }
}

class VmSelectableViewTest : public test::ControlsTest {};

TEST_F(VmSelectableViewTest, TheWholeRowTogglesAndTheBoxFollowsTheValue) {
    bool on = false;
    QWidget window;
    auto* view = new VmSelectableView({[&] { return on; }, [&](bool v) { on = v; }}, textLabel("Marketing"),
                                      TogglePosition::left, VmToggleType::checkbox, 24, &window);
    view->setFixedWidth(200);
    ASSERT_TRUE(test::showAndWait(window));
    EXPECT_EQ(view->boxColor(), style::color("neutral-75"));

    QTest::mouseClick(view, Qt::LeftButton, {}, view->labelView()->geometry().center()); // the label
    EXPECT_TRUE(on);
    EXPECT_EQ(view->boxColor(), style::color("plum-75"));
    EXPECT_TRUE(view->isChecked());
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(25, 12)); // the gap between box and label
    EXPECT_FALSE(on);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(on);

    on = false; // from the owner's side
    view->refresh();
    EXPECT_FALSE(view->isChecked());
    EXPECT_EQ(view->boxColor(), style::color("neutral-75"));
    EXPECT_EQ(view->accessibleName(), "Marketing");
}

TEST_F(VmSelectableViewTest, BoxColoursSidesAndTheLabeledCheckbox) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    const struct {
        VmToggleType type;
        TogglePosition side;
        bool on;
        QColor box;
    } cases[] = {
        {VmToggleType::checkbox, TogglePosition::left, false, style::color("neutral-75")},
        {VmToggleType::checkbox, TogglePosition::left, true, style::color("plum-75")},
        {VmToggleType::radioButton, TogglePosition::right, false, style::hex("#D3D0D9")},
        {VmToggleType::radioButton, TogglePosition::right, true, style::color("plum-75")},
    };
    std::vector<std::unique_ptr<bool>> values;
    for (const auto& c : cases) {
        values.push_back(std::make_unique<bool>(c.on));
        bool* value = values.back().get();
        auto* view = new VmSelectableView({[value] { return *value; }, [value](bool v) { *value = v; }},
                                          textLabel(c.side == TogglePosition::left ? "Box on the left" : "Box on the right"),
                                          c.side, c.type, 24);
        column->addWidget(view, 0, Qt::AlignLeft);
        EXPECT_EQ(view->boxColor(), c.box);
        const QRectF box = view->boxRect();
        const QRect label = view->labelView()->geometry();
        if (c.side == TogglePosition::left) {
            EXPECT_EQ(box.left(), 0);
            EXPECT_EQ(label.left(), 24 - 2 + style::defaultSpacing); // 2 closer than the box's size
        } else {
            EXPECT_EQ(box.right(), view->width());
            EXPECT_EQ(box.left(), label.right() + 1 + style::defaultSpacing);
        }
    }
    bool synced = true;
    auto* labeled = new VmLabeledCheckbox({[&] { return synced; }, [&](bool v) { synced = v; }}, "Work calendar");
    column->addWidget(labeled, 0, Qt::AlignLeft);
    ASSERT_TRUE(test::showAndWait(window));
    test::snapshot(window, "buttons-checkboxes-and-radios");
    EXPECT_EQ(labeled->boxSize(), 24);
    EXPECT_EQ(labeled->boxPosition(), TogglePosition::left);
    EXPECT_EQ(labeled->labelView()->font().pixelSize(), 15);
    // The checkmark is white on the filled box.
    EXPECT_EQ(test::pixelAt(*labeled, QPoint(2, int(labeled->boxRect().center().y()))), style::color("plum-75"));
}

class CloseBarButtonTest : public test::ControlsTest {};

TEST_F(CloseBarButtonTest, HoverShowsTheCross) {
    QWidget window;
    window.resize(100, 60);
    auto* button = new CloseBarButton(false, &window);
    button->setGeometry(4, 4, 12, 12);
    ASSERT_TRUE(test::showAndWait(window));
    EXPECT_EQ(button->circleOpacity(), 0.5);
    test::snapshot(window, "buttons-close-button");
    const QColor idle = test::pixelAt(*button, QPoint(6, 6));
    QTest::mouseMove(button, QPoint(6, 6));
    EXPECT_TRUE(button->isHovered());
    EXPECT_EQ(button->circleOpacity(), 1.0);
    EXPECT_NE(test::pixelAt(*button, QPoint(6, 6)), idle); // the cross over an opaque circle
    test::snapshot(window, "buttons-close-button-hovered");
    QTest::mouseMove(&window, QPoint(80, 40));
    EXPECT_FALSE(button->isHovered());
}

TEST_F(CloseBarButtonTest, ATapClosesTheWindowAndRecordsOnlyDuringOnboarding) {
    for (const bool onboarding : {false, true}) {
        std::vector<Telemetry::Event> recorded;
        Cancellable sub = Telemetry::eventsPublisher().sink([&](const Telemetry::Event& e) {
            if (e.command == Telemetry::Command::velmora_closed) recorded.push_back(e);
        });
        QWidget window;
        auto* button = new CloseBarButton(onboarding, &window);
        button->setGeometry(4, 4, 12, 12);
        ASSERT_TRUE(test::showAndWait(window));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(button->isHovered());
        ASSERT_EQ(recorded.size(), onboarding ? 1u : 0u);
        if (onboarding) {
            EXPECT_EQ(recorded[0].data.at("source").stringValue(), "client");
        }
    }
}

TEST_F(CloseBarButtonTest, CenteredContentSitsInTheMiddle) {
    CenteredContentView view(textLabel("Nothing here yet"));
    view.resize(400, 300);
    ASSERT_TRUE(test::showAndWait(view));
    const QRect content = view.content()->geometry();
    EXPECT_NEAR(content.center().x(), 200, 1);
    EXPECT_NEAR(content.center().y(), 150, 1);
    test::snapshot(view, "buttons-centered-content");
}

TEST(LearnVelmoraProgressBarTest, ProgressRoundsUpAndStaysOnTheTrack) {
    const struct {
        int completed, total, progress;
    } cases[] = {{0, 0, 0}, {0, 5, 0}, {5, 5, 100}, {1, 3, 34}, {2, 3, 67}, {3, 3, 100}, {1, 0, 100}, {-1, 0, 0}, {7, 5, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(LearnVelmoraProgressBar::progressFor(c.completed, c.total), c.progress) << c.completed << "/" << c.total;
    }
}

class LearnVelmoraProgressBarViewTest : public test::ControlsTest {};

TEST_F(LearnVelmoraProgressBarViewTest, ShrinksWithItsContainerAndKeepsTheProportion) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    auto* third = new LearnVelmoraProgressBar(1, 3, 300, 8);
    auto* full = new LearnVelmoraProgressBar(5, 5, 300, 8);
    auto* empty = new LearnVelmoraProgressBar(0, 0, 300, 8);
    for (auto* bar : {third, full, empty}) column->addWidget(bar);
    window.resize(220, 80); // narrower than the bars' 300
    ASSERT_TRUE(test::showAndWait(window));
    test::snapshot(window, "buttons-progress-bars");
    EXPECT_EQ(third->width(), 200);
    EXPECT_EQ(third->height(), 8);
    EXPECT_DOUBLE_EQ(third->fillWidth(), 0.34 * 200);
    EXPECT_EQ(test::pixelAt(*third, QPoint(30, 4)), style::color("links"));
    EXPECT_EQ(test::pixelAt(*third, QPoint(150, 4)), style::color("neutral-75"));
    // The ends are rounded: the corner pixel is not the track's colour.
    EXPECT_NE(test::pixelAt(*full, QPoint(0, 0)), style::color("links"));
    window.resize(500, 80);
    QApplication::processEvents();
    EXPECT_EQ(third->width(), 300); // never wider than its own width
}

// Every focusable control shows where the keyboard focus is: a ring in the
// links colour round it when tabbed to, none when clicked, gone when the focus leaves.
TEST_F(VmButtonTest, ControlsRingTheFocusTheKeyboardBrought) {
    bool on = false;
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        QColor ring;
    };
    const Case cases[] = {
        {"button", [](QWidget* parent) { return new VmButton(textLabel("Go"), nullptr, [] {}, 80.0, 30.0, parent); },
         style::color("links")},
        {"checkbox", [&](QWidget* parent) { return new VmLabeledCheckbox({[&] { return on; }, [&](bool v) { on = v; }}, "Sync", parent); },
         style::color("links")},
        {"close", [](QWidget* parent) { return new CloseBarButton(false, parent); }, style::color("links")},
        {"toggle", [&](QWidget* parent) { return new VmToggle({[&] { return on; }, [&](bool v) { on = v; }}, {40, 24}, parent); },
         style::hex("#006A69")}, // the toggle's own active colour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(240, 80);
        auto* before = new QPushButton("before", &window);
        before->move(4, 4);
        QWidget* control = c.make(&window);
        control->move(100, 20);
        control->resize(control->sizeHint().expandedTo(QSize(40, 24)));
        ASSERT_TRUE(test::showAndWait(window));
        auto* mark = control->findChild<QWidget*>("focusMark");
        ASSERT_NE(mark, nullptr);

        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_TRUE(mark->isVisible());
        // Round the control, 4 points outside its edge, and none of it over the control.
        EXPECT_EQ(mark->geometry(), control->geometry().adjusted(-4, -4, 4, 4));
        EXPECT_EQ(test::pixelAt(window, control->mapTo(&window, QPoint(-3, control->height() / 2))), c.ring);
        // (The toggle's knob, on, runs past the end of its track and its own edge.)
        if (std::string(c.name) != "toggle") {
            const QImage ringed = window.grab(control->geometry()).toImage();
            mark->hide();
            const QImage bare = window.grab(control->geometry()).toImage();
            mark->show();
            EXPECT_TRUE(test::sameWhereItDraws(*control, ringed, bare));
        }
        if (std::string(c.name) == "button") test::snapshot(window, "buttons-keyboard-focus");

        before->setFocus(Qt::OtherFocusReason);
        EXPECT_FALSE(mark->isVisible());
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() / 2, control->height() / 2));
        if (control->hasFocus()) {
            EXPECT_FALSE(mark->isVisible()); // focus from a click shows no ring
        }
    }
}
