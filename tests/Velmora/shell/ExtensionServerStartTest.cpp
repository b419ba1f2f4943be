// The program starts the browser extension's server as it starts, and ends
// with status -1 when the server cannot listen.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <regex>

#include "support/ExtensionClient.h"
#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

namespace extension_server_start_test {

using velmora::test::ExtensionClient;
using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

namespace {

const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

TEST(ExtensionServerStart, TheRunningProgramAnswersTheExtension) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    ASSERT_TRUE(sandbox.waitForLog("TolvaneServer: listening on 127.0.0.1:")) << sandbox.logText();
    std::smatch port;
    const auto log = sandbox.logText();
    ASSERT_TRUE(std::regex_search(log, port, std::regex("TolvaneServer: listening on 127\\.0\\.0\\.1:([0-9]+)")));
    const auto answer = ExtensionClient(static_cast<quint16>(std::stoi(port[1].str()))).post("/api/v1/heartbeat", QByteArray("{}"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.json()["client_version"].string().has_value());
}

TEST(ExtensionServerStart, AServerThatCannotListenEndsTheProgram) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    ProgramSandbox sandbox;
    sandbox.environment().insert("VELMORA_EXTENSION_PORT", QString::number(taken.serverPort()));
    const auto finished = sandbox.run({"--scenario", scenario});
    EXPECT_FALSE(finished.crashed);
    EXPECT_EQ(finished.exitCode, 255); // -1
    EXPECT_NE(sandbox.logText().find("<tolvaneServer> could not start TolvaneServer"), std::string::npos) << sandbox.logText();
}

} // namespace

}  // namespace extension_server_start_test
