// The simulated hands type where the user last clicked, whatever window the
// offscreen platform makes the focus window meanwhile.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "Platform/sim/SimulatedScenario.h"
#include "Velmora/shell/SimulatedHands.h"

using velmora::platform::sim::SimulatedScenario;

// A notice that never takes the keyboard, shown and hidden while the user
// types, takes none of the keys: neither while it shows nor once it is gone.
TEST(SimulatedHands, KeysStayWithTheFieldWhileANoticeComesAndGoes) {
    velmora::app::SimulatedHands::registerCommands();
    auto& scenario = SimulatedScenario::shared();
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setObjectName("handsField");
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(scenario.apply({{"event", "click"}, {"widget", "handsField"}}));

    QWidget notice(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    notice.setAttribute(Qt::WA_ShowWithoutActivating);
    notice.resize(200, 60);
    notice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice));
    auto typed = scenario.apply({{"event", "typeText"}, {"text", "ab"}});
    ASSERT_TRUE(typed) << typed.error();
    EXPECT_EQ(field->text(), "ab") << "typed while the notice shows";

    notice.hide();
    QCoreApplication::processEvents();
    typed = scenario.apply({{"event", "typeText"}, {"text", "cd"}});
    ASSERT_TRUE(typed) << typed.error();
    EXPECT_EQ(field->text(), "abcd") << "typed once the notice is gone";
}
