// What the program sets in its environment before Qt starts: offscreen
// windows without a display, Qt's FFmpeg media backend; what the user set
// stays as it is; and the wait for the first window's paint.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <sstream>
#include <unistd.h>
#include <optional>
#include <string>

#include "Platform/sim/SimulatedControlChannel.h"
#include "Velmora/shell/Launch.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

const char* const names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_MEDIA_BACKEND"};

Environment current() {
    Environment e;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        e[n] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    return e;
}

void apply(const Environment& e) {
    for (const auto& [name, value] : e) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

TEST(StartUpEnvironment, ChoosesOffscreenAndFFmpegUnlessTheUserChose) {
    struct Case {
        const char* title;
        Environment given;
        std::string platform;  // "": left unset
        std::string mediaBackend;
    };
    const Case cases[] = {
        {"nothing set", {}, "offscreen", "ffmpeg"},
        {"an X display", {{"DISPLAY", ":0"}}, "", "ffmpeg"},
        {"a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, "", "ffmpeg"},
        {"the user's platform and backend", {{"QT_QPA_PLATFORM", "xcb"}, {"QT_MEDIA_BACKEND", "gstreamer"}}, "xcb", "gstreamer"},
        {"empty values count as unset", {{"QT_QPA_PLATFORM", ""}, {"QT_MEDIA_BACKEND", ""}}, "offscreen", "ffmpeg"},
    };
    const Environment saved = current();
    for (const auto& c : cases) {
        Environment e;
        for (const char* n : names) e[n] = std::nullopt;
        for (const auto& [name, value] : c.given) e[name] = value;
        apply(e);
        velmora::app::chooseStartUpEnvironment();
        const auto after = current();
        EXPECT_EQ(after.at("QT_QPA_PLATFORM").value_or(""), c.platform) << c.title;
        EXPECT_EQ(after.at("QT_MEDIA_BACKEND"), c.mediaBackend) << c.title;
    }
    apply(saved);
}

} // namespace

// Windows and alerts without a title of their own read the application's
// name as people know it, not the executable's ("velmora").
TEST(StartUpEnvironment, TheApplicationIsNamedAsPeopleKnowIt) {
    velmora::app::nameApplication();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Velmora");
    QGuiApplication::setApplicationDisplayName(QString());
}

// What the start-up prepares for every window: the name, and lists and tables
// that show their container's background.
TEST(StartUpEnvironment, ThePreparedApplicationHasTransparentTables) {
    velmora::app::prepareApplication(*qApp);
    velmora::app::prepareApplication(*qApp);  // once is enough, twice does no harm
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Velmora");
    QTableWidget table(2, 2);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    EXPECT_EQ(table.palette().color(QPalette::Base).alpha(), 0);
    EXPECT_FALSE(table.viewport()->autoFillBackground());
    QGuiApplication::setApplicationDisplayName(QString());
}

namespace {

// Standard error goes to a file while it lives.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const std::filesystem::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStandardError() { restore(); }
    std::string text() {
        restore();
        std::ifstream in(file_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::filesystem::path file_;
    int saved_ = -1;
};

} // namespace

// What Qt says about the desktop (no sound server, a widget's bad size) goes
// to the program's log at its level and never to the console.
TEST(StartUpEnvironment, QtMessagesGoToTheLogNotTheConsole) {
    using velmora::test::wasLogged;
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    velmora::test::TempDir dir;
    std::string console;
    {
        CapturedStandardError captured(dir.path() / "stderr");
        velmora::app::routeQtMessagesToLog();
        const QLoggingCategory pulse("qt.multimedia.pulseaudio");
        qCWarning(pulse, "PulseAudioService: pa_context_connect() failed");
        qWarning("QWidget::setMinimumSize: (/QWidget) Negative sizes (-1,6) are not possible");
        qCritical("a critical word");
        qInfo("an informative word");
        qDebug("a debugging word");
        console = captured.text();
    }
    qInstallMessageHandler(before);
    EXPECT_EQ(console, "");
    EXPECT_TRUE(wasLogged("qtWarning", "PulseAudioService: pa_context_connect() failed"));
    EXPECT_TRUE(wasLogged("qtWarning", "QWidget::setMinimumSize: (/QWidget) Negative sizes (-1,6) are not possible"));
    EXPECT_TRUE(wasLogged("qtCritical", "a critical word"));
    EXPECT_TRUE(wasLogged(std::nullopt, "an informative word"));
    EXPECT_TRUE(wasLogged(std::nullopt, "a debugging word"));
}

namespace {

// Counts the paints a window has handled.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace

// The launch steps that do not draw the first window wait for its first
// paint, then run once, from the event loop.
TEST(StartUpEnvironment, StepsAfterTheFirstPaintRunOnceAfterIt) {
    QWidget window;
    window.resize(200, 100);
    PaintCounter counter;
    window.installEventFilter(&counter);
    int runs = 0;
    int paintsSeen = -1;
    velmora::app::afterFirstPaint(window, [&] {
        ++runs;
        paintsSeen = counter.paints;
    });
    window.show();
    // Not from inside the paint: the paint is handled first.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }));
    EXPECT_GE(paintsSeen, 1);
    window.update();
    window.repaint();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// A window that is never painted holds the steps back only for a moment.
TEST(StartUpEnvironment, StepsRunEvenWhenTheWindowIsNeverPainted) {
    QWidget window;
    bool ran = false;
    velmora::app::afterFirstPaint(window, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
}

// Without a runtime folder the program takes "runtime-<user>" in the temporary
// folder only while it is the user's own and private: one others may enter
// (or made by another user) could hold a forged control channel, so a private
// folder of the user's own is made beside it and the refusal is logged.
TEST(StartUpEnvironment, TheRuntimeFolderIsTheUsersOwnAndPrivate) {
    struct Case {
        const char* title;
        std::optional<mode_t> existing; // the named folder, made with this mode
        bool named;                     // the named folder is used
    };
    const Case cases[] = {
        {"none yet", std::nullopt, true},
        {"private already", 0700, true},
        {"readable by others", 0755, false},
        {"open to everyone", 0777, false},
    };
    const char* savedTmp = std::getenv("TMPDIR");
    const std::optional<std::string> tmpBefore = savedTmp ? std::optional<std::string>(savedTmp) : std::nullopt;
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> runtimeBefore = savedRuntime ? std::optional<std::string>(savedRuntime) : std::nullopt;
    const passwd* user = ::getpwuid(::getuid());
    const char* savedSocket = std::getenv("VELMORA_CONTROL_SOCKET");
    const std::optional<std::string> socketBefore = savedSocket ? std::optional<std::string>(savedSocket) : std::nullopt;
    ::unsetenv("VELMORA_CONTROL_SOCKET");
    velmora::test::TempDir root;
    int number = 0;
    for (const auto& c : cases) {
        const std::filesystem::path tmp = root / std::to_string(++number);
        std::filesystem::create_directory(tmp);
        const std::string named = (tmp / ("runtime-" + std::string(user->pw_name))).string();
        if (c.existing) {
            ASSERT_EQ(::mkdir(named.c_str(), 0700), 0) << c.title;
            ASSERT_EQ(::chmod(named.c_str(), *c.existing), 0) << c.title;
        }
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        velmora::app::chooseStartUpEnvironment();
        velmora::app::logStartUpEnvironment();
        const char* chosen = std::getenv("XDG_RUNTIME_DIR");
        ASSERT_NE(chosen, nullptr) << c.title;
        struct stat details {};
        ASSERT_EQ(::lstat(chosen, &details), 0) << c.title;
        EXPECT_TRUE(S_ISDIR(details.st_mode)) << c.title;
        EXPECT_EQ(details.st_uid, ::getuid()) << c.title;
        EXPECT_EQ(details.st_mode & 07777, 0700u) << c.title;
        // The desktop tool, with no runtime folder of its own, looks where the program went.
        const std::string folder = chosen;
        ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(velmora::platform::sim::SimulatedControlChannel::defaultSocketPath(),
                  folder + "/velmora-" + std::to_string(::getuid()) + "/control")
            << c.title;
        // The next start takes the same folder again.
        velmora::app::chooseStartUpEnvironment();
        velmora::app::logStartUpEnvironment();
        ASSERT_NE(std::getenv("XDG_RUNTIME_DIR"), nullptr) << c.title;
        EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), folder) << c.title;
        chosen = std::getenv("XDG_RUNTIME_DIR");
        if (c.named) {
            EXPECT_EQ(std::string(chosen), named) << c.title;
        } else {
            EXPECT_NE(std::string(chosen), named) << c.title;
            EXPECT_EQ(std::string(chosen).rfind(named + "-", 0), 0u) << c.title << ": " << chosen;
            EXPECT_TRUE(velmora::test::loggedContaining("the runtime folder " + named)) << c.title;
            // The folder that was there is left as it was found.
            ASSERT_EQ(::lstat(named.c_str(), &details), 0) << c.title;
            EXPECT_EQ(details.st_mode & 07777, *c.existing) << c.title;
        }
    }
    if (tmpBefore) ::setenv("TMPDIR", tmpBefore->c_str(), 1);
    else ::unsetenv("TMPDIR");
    if (runtimeBefore) ::setenv("XDG_RUNTIME_DIR", runtimeBefore->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    if (socketBefore) ::setenv("VELMORA_CONTROL_SOCKET", socketBefore->c_str(), 1);
}
