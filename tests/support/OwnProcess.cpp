#include "support/OwnProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace velmora::test {

void expectPassesInOwnProcess(const std::vector<std::pair<QString, QString>>& variables) {
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables) env.insert(name, value);
    // An address-sanitized build would refuse a preload ahead of its runtime.
    const auto asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "verify_asan_link_order=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(child.waitForFinished(-1));
    const auto output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

void expectPassesOnOwnXServer(QSize screen, const QString& childMarker) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb on this machine";
    QProcess server;
    // The server picks a free display and writes its number.
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", QString("%1x%2x24").arg(screen.width()).arg(screen.height())});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(20000)) number += server.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n')) << server.readAllStandardError().toStdString();
    expectPassesInOwnProcess({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":" + QString::fromLatin1(number.trimmed())}, {childMarker, "1"}});
    server.terminate();
    server.waitForFinished();
}

} // namespace velmora::test
