// Shared entry point of the test executables: a Qt application object so that
// timers, sockets and the main queue work, and Qt's test paths so that no test
// touches the user's real settings or data folders.
#include <QStandardPaths>
#include <gtest/gtest.h>

#ifdef VELMORA_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
#ifdef VELMORA_TEST_GUI
    // Test discovery runs the executable outside ctest's environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
