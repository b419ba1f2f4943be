// Shared entry point of the test executables: a Qt application object so that
// timers, sockets and the main queue work, and Qt's test paths so that no test
// touches the user's real settings or data folders. The log keeps every
// message, so a test's checks see all of its lines, not only the recent ones.
#include <QStandardPaths>
#include <gtest/gtest.h>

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

} // namespace

int main(int argc, char** argv) {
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
