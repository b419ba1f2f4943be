// The dot in the running program, driven through the control channel as
// velmora-desktop drives it: it stands beside the frontmost application's
// window, follows it, offers the highlighter for a selection, opens text
// generation on "##" and on the browser extension's message (posted to the
// real extension server), goes when the dot is turned off, and answers the
// three global shortcuts.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <fstream>
#include <regex>
#include <thread>

#include "Platform/UserDefaults.h"
#include "support/ExtensionClient.h"
#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

namespace dot_end_to_end_test {

using velmora::test::ExtensionClient;
using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;
using namespace std::chrono_literals;

namespace {

const QString fixtures = QString(VELMORA_FIXTURES_DIR) + "/desktop/";

struct Dots {
    ProgramSandbox& sandbox;

    // The panel of a window, as the state query lists it; empty when there is none.
    QJsonObject panel(int window) {
        for (const auto& d : sandbox.send(R"({"query": "state"})")["dots"].toArray()) {
            if (d.toObject()["window"].toInt() == window) return d.toObject();
        }
        return {};
    }
    // Polls the program until the panel satisfies `done`.
    bool until(int window, const std::function<bool(const QJsonObject&)>& done, std::chrono::seconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done(panel(window))) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    bool shows(int window, const char* state, const char* widget) {
        return until(window, [&](const QJsonObject& p) {
            return p["visible"].toBool() && p["state"].toString() == state && p["widget"].toString() == widget;
        });
    }
    bool ok(const QByteArray& event) { return sandbox.send(event)["ok"].toBool(); }
};

// The program shown on one unnamed display of `width` by `height`, with the
// dot's shortcut recorded as Cmd-A.
void onOneDisplay(ProgramSandbox& sandbox, int width, int height) {
    const auto display = sandbox.root() / "display.json";
    std::ofstream(display) << R"({"screens": [{"name": "display", "x": 0, "y": 0, "width": )" << width << R"(, "height": )" << height << "}]}";
    sandbox.environment().insert("QT_QPA_PLATFORM", "offscreen:configfile=" + QString::fromStdString(display.string()));
    velmora::platform::UserDefaults(sandbox.defaultsFile())
        .set("KeyboardShortcuts_openVelmoraAnywhere", QString(R"({"carbonKeyCode":0,"carbonModifiers":256})"));
}

} // namespace

TEST(DotEndToEnd, TheDotFollowsTheFrontmostWindowAndAnswersTheUser) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    {
        // The user's three shortcuts: Cmd-A, Cmd-S, Cmd-D.
        velmora::platform::UserDefaults defaults(sandbox.defaultsFile());
        defaults.set("KeyboardShortcuts_openVelmoraAnywhere", QString(R"({"carbonKeyCode":0,"carbonModifiers":256})"));
        defaults.set("KeyboardShortcuts_openVelmoraTLDR", QString(R"({"carbonModifiers":256,"carbonKeyCode":1})"));
        defaults.set("KeyboardShortcuts_startTranscription", QString(R"({"carbonKeyCode":2,"carbonModifiers":256})"));
    }
    ASSERT_TRUE(sandbox.start({"--scenario", fixtures + "dot-run.json"}));
    Dots dots{sandbox};
    ASSERT_TRUE(dots.ok(R"({"event": "completeFirstInstall"})"));
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    ASSERT_TRUE(dots.ok(signIn));
    ASSERT_TRUE(dots.ok(R"({"event": "extensionReport", "bundleIdentifier": "com.google.Chrome"})"));
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();

    // Chrome in front: its dot beside its window.
    ASSERT_TRUE(dots.ok(R"({"event": "activate", "bundleIdentifier": "com.google.Chrome"})"));
    ASSERT_TRUE(dots.shows(5201, "dot", "home")) << sandbox.logText();
    // Its right edge at the window's right edge.
    const double x = 100 + 1200 - 828;
    EXPECT_TRUE(dots.until(5201, [&](const QJsonObject& p) { return p["frame"].toObject()["x"].toDouble() == x; }))
        << QJsonDocument(dots.panel(5201)).toJson().toStdString();

    // The window moves 60 to the left: the dot goes with it.
    ASSERT_TRUE(dots.ok(R"({"event": "moveWindow", "window": 5201, "x": 40, "y": 50})"));
    EXPECT_TRUE(dots.until(5201, [&](const QJsonObject& p) { return p["frame"].toObject()["x"].toDouble() == x - 60; }));

    // A selection offers the highlighter.
    ASSERT_TRUE(dots.ok(R"({"event": "select", "ref": "chrome.page", "range": {"location": 0, "length": 9}})"));
    EXPECT_TRUE(dots.shows(5201, "dot", "highlighterOptions"));
    ASSERT_TRUE(dots.ok(R"({"event": "focus", "ref": "chrome.page"})"));
    EXPECT_TRUE(dots.shows(5201, "dot", "home"));

    // "##" opens text generation; deleting a "#" closes it.
    ASSERT_TRUE(dots.ok(R"({"event": "type", "ref": "chrome.page", "text": "##"})"));
    EXPECT_TRUE(dots.shows(5201, "card", "zidozerivAiGenerate"));
    ASSERT_TRUE(dots.ok(R"({"event": "type", "ref": "chrome.page", "backspace": 1})"));
    EXPECT_TRUE(dots.shows(5201, "dot", "home"));

    // The extension's dot message, posted to the running program's own server.
    ASSERT_TRUE(sandbox.waitForLog("TolvaneServer: listening on 127.0.0.1:"));
    std::smatch port;
    const auto log = sandbox.logText();
    ASSERT_TRUE(std::regex_search(log, port, std::regex("TolvaneServer: listening on 127\\.0\\.0\\.1:([0-9]+)")));
    const ExtensionClient extension(static_cast<quint16>(std::stoi(port[1].str())));
    const auto message = [](const char* action) {
        return QByteArray(R"({"extensionId": "ext-1", "windowTitle": "Quarterly plan", "windowId": "7", "metadata": {},)"
                          R"( "type": "zidozeriv", "message": ")") + action + R"("})";
    };
    EXPECT_EQ(extension.post("/api/v1/dot", message("createDot")).status, 202);
    EXPECT_TRUE(dots.shows(5201, "card", "zidozerivAiGenerate")) << sandbox.logText();
    EXPECT_EQ(extension.post("/api/v1/dot", message("removeDot")).status, 202);
    EXPECT_TRUE(dots.shows(5201, "dot", "zidozerivAiGenerate"));

    // Turned off for an hour: Chrome's dot goes.
    ASSERT_TRUE(dots.ok(R"({"event": "turnOffDot", "bundleIdentifier": "com.google.Chrome", "option": "For 1 hour"})"));
    EXPECT_TRUE(dots.until(5201, [](const QJsonObject& p) { return p.isEmpty() || !p["visible"].toBool(); }));

    // The notes application in front; the three shortcuts act on its dot.
    ASSERT_TRUE(dots.ok(R"({"event": "activate", "bundleIdentifier": "com.example.notes"})"));
    ASSERT_TRUE(dots.shows(5101, "dot", "home"));
    ASSERT_TRUE(dots.ok(R"({"event": "hotKey", "keyCode": 0, "modifiers": 256})"));
    EXPECT_TRUE(dots.shows(5101, "card", "home"));
    ASSERT_TRUE(dots.ok(R"({"event": "hotKey", "keyCode": 0, "modifiers": 256})"));
    EXPECT_TRUE(dots.shows(5101, "dot", "home"));
    ASSERT_TRUE(dots.ok(R"({"event": "hotKey", "keyCode": 1, "modifiers": 256})"));
    EXPECT_TRUE(dots.shows(5101, "card", "summarizeContent"));
    ASSERT_TRUE(dots.ok(R"({"event": "hotKey", "keyCode": 2, "modifiers": 256})"));
    EXPECT_TRUE(dots.shows(5101, "card", "transcribeOnGoing"));

    // Leaving, the program sends its usage events: the card was opened by shortcut and by extension.
    EXPECT_EQ(sandbox.interrupt(), 0);
    std::string sent;
    for (const auto& r : stack.analytics.requests()) sent += r.body.toStdString();
    EXPECT_NE(sent.find("velmora_dot_card_opened"), std::string::npos);
    EXPECT_NE(sent.find("velmora_dot_summarized"), std::string::npos);
}

// A desktop that names no screens (as `make run`'s) is shown on a display
// taller than its window: the panel and the card opened on it stay on that
// display, not measured against the window's own height.
TEST(DotEndToEnd, ACardOnADesktopWithoutNamedScreensStaysOnTheDisplay) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    onOneDisplay(sandbox, 1600, 1000);
    ASSERT_TRUE(sandbox.start({"--scenario", fixtures + "run.json"}));
    Dots dots{sandbox};
    ASSERT_TRUE(dots.ok(R"({"event": "completeFirstInstall"})"));
    ASSERT_TRUE(dots.ok(QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                        LocalStack::testPassword + R"("})"));
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();

    // Zoom's window (600 high, 100 from the top) in front, its card open.
    ASSERT_TRUE(dots.ok(R"({"event": "activate", "bundleIdentifier": "us.zoom.xos"})"));
    ASSERT_TRUE(dots.shows(4301, "dot", "home")) << sandbox.logText();
    ASSERT_TRUE(dots.ok(R"({"event": "hotKey", "keyCode": 0, "modifiers": 256})"));
    ASSERT_TRUE(dots.shows(4301, "card", "home"));
    const auto rect = [](const QJsonValue& v) {
        const auto o = v.toObject();
        return QRect(o["x"].toInt(), o["y"].toInt(), o["width"].toInt(), o["height"].toInt());
    };
    const QRect screen(0, 0, 1600, 1000);
    // The card is laid out once the state says it is open: wait for what it draws to be taller than the dot.
    EXPECT_TRUE(dots.until(4301, [&](const QJsonObject& p) {
        return rect(p["drawn"]).height() > 100 && screen.contains(rect(p["shown"])) && screen.contains(rect(p["drawn"]));
    })) << QJsonDocument(dots.panel(4301)).toJson().toStdString();
    EXPECT_EQ(sandbox.interrupt(), 0);
}

// On `make run`'s desktop, on the screen the README gives, each application's
// dot and its card (the recording's too) stand beside the main window as it
// first opens, never over its pages.
TEST(DotEndToEnd, TheRunDesktopsDotsAndCardsStandClearOfTheMainWindow) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    onOneDisplay(sandbox, 2048, 1152);
    velmora::platform::UserDefaults defaults(sandbox.defaultsFile());
    defaults.set("KeyboardShortcuts_startTranscription", QString(R"({"carbonKeyCode":2,"carbonModifiers":256})"));
    ASSERT_TRUE(sandbox.start({"--scenario", fixtures + "run.json"}));
    Dots dots{sandbox};
    ASSERT_TRUE(dots.ok(R"({"event": "completeFirstInstall"})"));
    ASSERT_TRUE(dots.ok(QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                        LocalStack::testPassword + R"("})"));
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();

    const auto rect = [](const QJsonValue& v) {
        const auto o = v.toObject();
        return QRect(o["x"].toInt(), o["y"].toInt(), o["width"].toInt(), o["height"].toInt());
    };
    QRect main;
    const auto mainShown = [&] {
        for (const auto& w : sandbox.send(R"({"query": "state"})")["screen"].toArray()) {
            if (w.toObject()["objectName"].toString() == "mainWindow") main = rect(w.toObject()["frame"]);
        }
        return main.width() >= 950;
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!mainShown() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_GE(main.width(), 950) << "the main window did not open";

    // The dot, then its card: what it draws is beside the main window once
    // laid out at its full width (a card still opening is narrower).
    const auto clear = [&](int window, const char* state, const char* widget) {
        const bool shown = dots.shows(window, state, widget) && dots.until(window, [&](const QJsonObject& p) {
                               const QRect drawn = rect(p["drawn"]);
                               const bool laidOut = std::string_view(state) == "dot" || (drawn.width() >= 340 && drawn.height() > 100);
                               return laidOut && !drawn.intersects(main);
                           }, 5s);
        return testing::AssertionResult(shown) << window << " " << state << ": "
                                                << QJsonDocument(dots.panel(window)).toJson().toStdString() << " main window "
                                                << main.x() << "," << main.y() << " " << main.width() << "x" << main.height();
    };
    const std::pair<const char*, int> applications[] = {
        {"com.apple.mail", 3101}, {"com.apple.Safari", 3201}, {"com.tinyspeck.slackmacgap", 3301}, {"us.zoom.xos", 4301}};
    for (const auto& [bundle, window] : applications) {
        ASSERT_TRUE(dots.ok(QByteArray(R"({"event": "activate", "bundleIdentifier": ")") + bundle + R"("})"));
        EXPECT_TRUE(clear(window, "dot", "home"));
        ASSERT_TRUE(dots.ok(R"({"event": "hotKey", "keyCode": 0, "modifiers": 256})"));
        EXPECT_TRUE(clear(window, "card", "home"));
        ASSERT_TRUE(dots.ok(R"({"event": "hotKey", "keyCode": 0, "modifiers": 256})"));
    }

    // Zoom's meeting window, as the README opens it, and the recording's card over it.
    std::ifstream file((fixtures + "zoom-meeting-window.json").toStdString());
    const std::string meeting((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(dots.ok(QJsonDocument::fromJson(QByteArray::fromStdString(meeting)).toJson(QJsonDocument::Compact)));
    EXPECT_TRUE(clear(4302, "dot", "home"));
    ASSERT_TRUE(dots.ok(R"({"event": "hotKey", "keyCode": 2, "modifiers": 256})"));
    EXPECT_TRUE(clear(4302, "card", "transcribeOnGoing"));
    EXPECT_EQ(sandbox.interrupt(), 0);
}

}  // namespace dot_end_to_end_test
