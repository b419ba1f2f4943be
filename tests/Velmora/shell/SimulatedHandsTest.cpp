// The simulated hands type where the user last clicked, whatever window the
// offscreen platform makes the focus window meanwhile, and a long text
// without holding up the program.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "Platform/sim/SimulatedControlChannel.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Velmora/shell/SimulatedHands.h"
#include "support/TempDir.h"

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

// A person clicks what is on screen: a button shown but cut off by the card
// it sits in (a card still growing to its new height) or by its shape is not
// pressed, and the click says so, so that it is tried again.
TEST(SimulatedHands, OnlyWhatIsOnScreenIsClicked) {
    velmora::app::SimulatedHands::registerCommands();
    auto& scenario = SimulatedScenario::shared();
    QWidget window;
    window.resize(300, 300);
    auto* card = new QWidget(&window);
    card->setGeometry(50, 150, 200, 100);
    auto* clipped = new QPushButton("Take Notes", card);
    clipped->setObjectName("handsClipped");
    clipped->setGeometry(10, -60, 100, 30);
    auto* shaped = new QWidget(&window);
    shaped->setGeometry(0, 0, 300, 140);
    shaped->setMask(QRegion(0, 100, 300, 40));
    auto* masked = new QPushButton("Stop", shaped);
    masked->setObjectName("handsMasked");
    masked->setGeometry(10, 10, 100, 30);
    int presses = 0;
    for (auto* button : {clipped, masked}) QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (const char* name : {"handsClipped", "handsMasked"}) {
        const auto clicked = scenario.apply({{"event", "click"}, {"widget", name}});
        ASSERT_FALSE(clicked) << name;
        EXPECT_NE(clicked.error().find("not where the pointer can reach it"), std::string::npos) << clicked.error();
    }
    EXPECT_EQ(presses, 0);

    // Grown in, the card shows the button.
    card->setGeometry(50, 150, 200, 150);
    clipped->move(10, 100);
    const auto clicked = scenario.apply({{"event", "click"}, {"widget", "handsClipped"}});
    ASSERT_TRUE(clicked) << clicked.error();
    EXPECT_EQ(presses, 1);
}

namespace {

// Takes keys cheaply, however many, and can act at one of them.
class KeyCounter : public QWidget {
public:
    int keys = 0;
    int actAt = 0;
    std::function<void()> act;

protected:
    void keyPressEvent(QKeyEvent*) override {
        if (++keys == actAt && act) act();
    }
};

} // namespace

// A long text through the control channel is typed in steps: another client
// asking meanwhile is answered before the last key, not after it.
TEST(SimulatedHands, ALongTextIsTypedWhileTheChannelKeepsAnswering) {
    velmora::app::SimulatedHands::registerCommands();
    velmora::test::TempDir dir;
    const std::string path = (dir / "ctl" / "control").string();
    auto channel = velmora::platform::sim::SimulatedControlChannel::start(path);
    ASSERT_TRUE(channel) << channel.error();

    QWidget window;
    auto* counter = new KeyCounter;
    counter->setObjectName("keyCounter");
    counter->setFocusPolicy(Qt::StrongFocus);
    counter->setMinimumSize(100, 40);
    (new QVBoxLayout(&window))->addWidget(counter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(SimulatedScenario::shared().apply({{"event", "click"}, {"widget", "keyCounter"}}));

    QLocalSocket typing, asking;
    typing.connectToServer(QString::fromStdString(path));
    asking.connectToServer(QString::fromStdString(path));
    ASSERT_TRUE(typing.waitForConnected(30000));
    ASSERT_TRUE(asking.waitForConnected(30000));
    int keysWhenAnswered = -1;
    QObject::connect(&asking, &QLocalSocket::readyRead, [&] {
        if (keysWhenAnswered < 0 && asking.canReadLine()) keysWhenAnswered = counter->keys;
    });
    // The question comes once typing is under way.
    counter->actAt = 1000;
    counter->act = [&] {
        asking.write("{\"query\": \"state\"}\n");
        asking.flush();
    };
    const int length = 200000;
    typing.write(QJsonDocument(QJsonObject{{"event", "typeText"}, {"text", QString(length, 'a')}}).toJson(QJsonDocument::Compact) + "\n");
    typing.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.canReadLine(); }, 300000));
    EXPECT_TRUE(QJsonDocument::fromJson(typing.readLine()).object()["ok"].toBool());
    EXPECT_EQ(counter->keys, length);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keysWhenAnswered >= 0; }, 30000));
    EXPECT_LT(keysWhenAnswered, length) << "the other client was answered only once everything was typed";
    EXPECT_TRUE(QJsonDocument::fromJson(asking.readLine()).object()["ok"].toBool());
}
