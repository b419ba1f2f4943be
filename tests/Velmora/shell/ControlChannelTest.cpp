#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;

namespace {

const QString fixture = QString(VELMORA_FIXTURES_DIR) + "/desktop/desktop.json";

QString built(const QString& name) { return QCoreApplication::applicationDirPath() + "/../Velmora/" + name; }

class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(dir.path().c_str(), 0700);
        socket = QString::fromStdString((dir / "ctl" / "control").string());
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_CONTROL_SOCKET", socket);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Its local servers never on their fixed ports: other runs listen there.
        env.insert("VELMORA_EXTENSION_PORT", "0");
        env.insert("VELMORA_AUTH_PORT", "0");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(built("velmora"), {"--scenario", fixture});
        ASSERT_TRUE(program.waitForStarted(10000));
        // Ready once the channel answers.
        for (int i = 0; i < 200 && !reachable(); ++i) std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(reachable()) << "control channel never opened";
    }
    void TearDown() override {
        program.terminate();
        if (!program.waitForFinished(10000)) program.kill();
    }
    bool reachable() {
        QLocalSocket s;
        s.connectToServer(socket);
        return s.waitForConnected(200);
    }
    // Runs the command-line tool; its output and exit status.
    std::pair<QJsonObject, int> tool(const QStringList& args) {
        QProcess p;
        p.start(built("velmora-desktop"), QStringList{"--socket", socket} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        const auto out = p.readAllStandardOutput().trimmed();
        return {QJsonDocument::fromJson(out.split('\n').last()).object(), p.exitCode()};
    }

    velmora::test::TempDir dir;
    QString socket;
    QProcess program;
};

} // namespace

TEST_F(RunningProgram, LoadsTheNamedScenarioAndTakesEventsOverTheChannel) {
    auto [state, status] = tool({"state"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(state["frontmost"].toString(), "com.apple.mail");
    EXPECT_EQ(state["applications"].toArray().size(), 3);

    EXPECT_EQ(tool({"activate", "com.apple.Safari"}).second, 0);
    EXPECT_EQ(tool({R"({"event": "openWindow", "bundleIdentifier": "com.apple.Safari", "window": {"number": 3202, "title": "New tab"}})"}).second, 0);
    std::tie(state, status) = tool({"state"});
    EXPECT_EQ(state["frontmost"].toString(), "com.apple.Safari");
    EXPECT_EQ(state["windows"].toArray().first().toObject()["title"].toString(), "New tab");

    // A refused event says why and fails the tool.
    auto [refused, code] = tool({R"({"event": "focus", "ref": "nowhere"})"});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(refused["error"].toString(), "no element nowhere");

    // A fresh scenario replaces the desktop.
    EXPECT_EQ(tool({"load", QString(VELMORA_FIXTURES_DIR) + "/desktop/chat.json"}).second, 0);
    std::tie(state, status) = tool({"state"});
    EXPECT_EQ(state["applications"].toArray().size(), 1);

    // The socket's folder is the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "ctl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Without a runtime folder the tool looks where the program puts its channel
// (Qt's fallback folder) and says nothing about the missing variable.
TEST(DesktopTool, FindsTheProgramsChannelWithoutARuntimeFolderQuietly) {
    velmora::test::TempDir tmp;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.remove("VELMORA_CONTROL_SOCKET");
    env.insert("TMPDIR", QString::fromStdString(tmp.path().string()));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(built("velmora-desktop"), {"state"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_FALSE(err.contains("XDG_RUNTIME_DIR")) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromStdString(tmp.path().string()) + "/runtime-")) << err.toStdString();
}

// A folder in the way of the control channel (the runtime folder named in the
// temporary folder, or the channel's own folder in the runtime folder, open to
// others or a link elsewhere) is refused and left as it is: the program says
// so, goes on in a private folder of its own, and the user's desktop tool,
// given nothing but the same desktop, finds it there.
TEST(DesktopTool, FindsTheProgramInThePrivateFolderItTookForOneItRefused) {
    const std::string uid = std::to_string(::getuid());
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    struct Case {
        const char* title;
        bool runtimeGiven;  // the desktop names a runtime folder
        const char* inWay;  // in the temporary folder, or in the runtime folder
        bool link;          // a link to a private folder elsewhere, else a folder open to others
        const char* logged; // the refusal's key
    };
    const std::string runtimeName = "runtime-" + std::string(user->pw_name);
    const std::string channelName = "velmora-" + uid;
    const Case cases[] = {
        {"the runtime folder open to others", false, runtimeName.c_str(), false, "runtimeFolderRefused"},
        {"the channel's folder open to others", true, channelName.c_str(), false, "controlFolderRefused"},
        {"the channel's folder a link elsewhere", true, channelName.c_str(), true, "controlFolderRefused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        velmora::test::ProgramSandbox sandbox;
        const auto tmp = sandbox.root() / "tmp";
        const auto elsewhere = sandbox.root() / "elsewhere";
        std::filesystem::create_directories(tmp);
        ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
        auto& env = sandbox.environment();
        env.remove("VELMORA_CONTROL_SOCKET");
        env.insert("TMPDIR", QString::fromStdString(tmp.string()));
        if (!c.runtimeGiven) env.remove("XDG_RUNTIME_DIR");
        const auto inWay = (c.runtimeGiven ? sandbox.root() / "runtime" : tmp) / c.inWay;
        if (c.link) {
            std::filesystem::create_directory_symlink(elsewhere, inWay);
        } else {
            ASSERT_EQ(::mkdir(inWay.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(inWay.c_str(), 0755), 0);
        }
        // Reached through the tool below, not at the sandbox's own socket.
        (void)sandbox.start({"--scenario", fixture}, std::chrono::milliseconds(0));

        QProcess tool;
        tool.setProcessEnvironment(env);
        QJsonObject answer;
        QString err;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline && sandbox.process().state() == QProcess::Running) {
            tool.start(built("velmora-desktop"), {"state"});
            ASSERT_TRUE(tool.waitForFinished(30000));
            err = QString::fromUtf8(tool.readAllStandardError());
            answer = QJsonDocument::fromJson(tool.readAllStandardOutput().trimmed()).object();
            if (tool.exitCode() == 0) break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(sandbox.process().state(), QProcess::Running) << "the program ended: " << sandbox.logText();
        EXPECT_TRUE(answer["ok"].toBool()) << err.toStdString();
        EXPECT_TRUE(sandbox.waitForLog(std::string("<") + c.logged + "> ")) << sandbox.logText();
        EXPECT_NE(sandbox.logText().find(inWay.string()), std::string::npos);
        if (!c.runtimeGiven) {
            // Said where the program was started too: its log is not open yet when it looks.
            EXPECT_NE(velmora::test::TempDir::read(sandbox.standardErrorFile()).find("the runtime folder " + inWay.string()), std::string::npos);
        }
        // What was in the way is as it was found.
        struct stat st {};
        ASSERT_EQ(::lstat(inWay.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
        if (!c.link) EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        EXPECT_EQ(sandbox.interrupt(), 0);
    }
}
