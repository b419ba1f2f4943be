// The program starts the authentication-callback server as it starts, and
// ends with status -1 when the server cannot listen.
#include <gtest/gtest.h>

#include <QTcpServer>

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

namespace {

const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

TEST(AuthServerStart, TheRunningProgramListensForCallbacks) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    EXPECT_TRUE(sandbox.waitForLog("AuthServer: listening on 127.0.0.1:")) << sandbox.logText();
}

TEST(AuthServerStart, AServerThatCannotListenEndsTheProgram) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    ProgramSandbox sandbox;
    sandbox.environment().insert("VELMORA_AUTH_PORT", QString::number(taken.serverPort()));
    const auto finished = sandbox.run({"--scenario", scenario});
    EXPECT_FALSE(finished.crashed);
    EXPECT_EQ(finished.exitCode, 255); // -1
    EXPECT_NE(sandbox.logText().find("<authServer> could not start AuthServer"), std::string::npos) << sandbox.logText();
}

} // namespace
