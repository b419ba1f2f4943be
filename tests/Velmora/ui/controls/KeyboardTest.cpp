// Every control is reached by Tab, is named for assistive technology and acts from the keyboard.
#include <QAccessible>
#include <QBoxLayout>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "Velmora/ui/controls/ButtonWithTitle.h"
#include "Velmora/ui/controls/VmDropdown.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/controls/VmSelectableView.h"
#include "Velmora/ui/controls/VmTextField.h"

using namespace velmora;
using namespace velmora::app;

class KeyboardTest : public test::ControlsTest {};

TEST_F(KeyboardTest, TabVisitsEveryControlAndSpaceActs) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    QString name;
    VmTextFieldOptions o;
    o.text = {[&] { return name; }, [&](QString t) { name = t; }};
    o.font = style::font("MatterSQTrial-Regular", 15);
    o.foregroundColor = style::color("dark-headings");
    o.textSelectionColor = style::color("plum-50");
    o.placeholder = "Meeting title";
    auto* field = new VmTextField(o);
    bool synced = false;
    auto* checkbox = new VmLabeledCheckbox({[&] { return synced; }, [&](bool v) { synced = v; }}, "Work calendar");
    int saves = 0;
    auto* pill = new VmPillButton(std::nullopt, "Save", QSizeF(100, 36), [&] { ++saves; }, VmPillButtonStyle::Primary{true});
    auto* dropdown = new VmDropdown({"en", "English"}, {{"en", "English"}, {"de", "Deutsch"}}, {}, 24);
    bool on = false;
    auto* toggle = new VmToggle({[&] { return on; }, [&](bool v) { on = v; }}, QSizeF(40, 20));
    toggle->setAccessibleName("Record automatically");
    bool enabled = true;
    int resends = 0;
    auto* resend = new ButtonWithTitle("Resend email", std::nullopt, [&] { ++resends; },
                                       {style::color("dark-headings"), style::color("neutral-75"), style::color("neutral-00"),
                                        style::color("neutral-50")},
                                       std::nullopt, std::nullopt, 20, ButtonWithTitle::TextPosition::leftButton,
                                       {[&] { return enabled; }, {}});
    for (QWidget* w : std::initializer_list<QWidget*>{field, checkbox, pill, dropdown, toggle, resend}) column->addWidget(w);
    ASSERT_TRUE(test::showAndWait(window));
    test::snapshot(window, "keyboard-form");

    field->field()->setFocus();
    const std::vector<QWidget*> chain{field->field(), checkbox, pill, dropdown->button(), toggle, resend};
    for (std::size_t i = 0; i < chain.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, chain[i]) << "stop " << i;
        auto* accessible = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << "stop " << i;
        if (i > 0) {
            EXPECT_TRUE(accessible->role() == QAccessible::Button || accessible->role() == QAccessible::CheckBox)
                << "stop " << i << " role " << accessible->role();
            QTest::keyClick(focused, Qt::Key_Space);
        }
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QApplication::processEvents();
    EXPECT_TRUE(synced);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(dropdown->shouldShowDropdown());
    EXPECT_TRUE(on);
    EXPECT_EQ(resends, 1);
}
