// Shared entry point of the test executables: a Qt application object so that
// timers, sockets and the main queue work, and a home of the process's own
// (with Qt's test paths inside it) so that no test touches the real home of
// the person running it: not its settings, data, caches or Documents. The log
// keeps every message, so a test's checks see all of its lines, not only the
// recent ones.
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Logger.h"

#ifdef VELMORA_TEST_APP_STYLE
#include "Velmora/ui/helpers/ApplicationStyle.h"
#endif

#ifdef VELMORA_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

namespace {

// Each case sees only its own lines, also when the suite runs as one process.
class KeepEveryMessage : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { velmora::Logger::shared().keepEveryMessageForTesting(); }
};

// The home every test of this process runs against. A test process started
// by another one (a crash child, a process of its own) shares its parent's,
// so what the first wrote the second finds; the process that made it removes
// it at exit, after the statics that may still write there are gone.
void useSandboxHome() {
    namespace fs = std::filesystem;
    static constexpr const char* inherited = "VELMORA_TEST_HOME";
    std::string home;
    if (const char* given = std::getenv(inherited); given && *given) {
        home = given;
    } else {
        std::error_code ec;
        home = (fs::temp_directory_path(ec) / "velmora-test-home-XXXXXX").string();
        if (ec || !::mkdtemp(home.data())) {
            std::perror("velmora tests: cannot make a home of their own");
            std::exit(2);
        }
        ::setenv(inherited, home.c_str(), 1);
        static std::string owned;
        owned = home;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(owned, ignored);
        });
    }
    ::setenv("HOME", home.c_str(), 1);
    // Tools that read the XDG folders themselves find them in the same home.
    for (const auto& [variable, folder] : {std::pair{"XDG_CONFIG_HOME", "/.config"}, std::pair{"XDG_DATA_HOME", "/.local/share"},
                                           std::pair{"XDG_CACHE_HOME", "/.cache"}, std::pair{"XDG_STATE_HOME", "/.local/state"}}) {
        ::setenv(variable, (home + folder).c_str(), 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Before anything reads a folder: Qt caches none of them, but libraries may.
    useSandboxHome();
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    ::testing::UnitTest::GetInstance()->listeners().Append(new KeepEveryMessage);
#ifdef VELMORA_TEST_GUI
    // Test discovery runs the executable outside ctest's environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApp app(argc, argv);
#ifdef VELMORA_TEST_APP_STYLE
    // Views are tested in the look the program gives its stock controls.
    velmora::app::style::installApplicationStyle(app);
#endif
    const int status = RUN_ALL_TESTS();
    // Work the tests left running must not meet the statics' destruction.
    velmora::DispatchQueue::closeForExit();
    return status;
}
