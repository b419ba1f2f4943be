// A second program started on a desktop where one already runs ends at
// once, and the first one keeps its control channel.
#include <gtest/gtest.h>

#include <chrono>

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;
using namespace std::chrono_literals;

namespace {

const QString secondProgramDesktop = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

TEST(SecondProgram, ASecondVelmoraOnTheSameDesktopEndsAndLeavesTheFirstReachable) {
    LocalStack stack;
    ProgramSandbox first;
    first.setConfig(stack.configYaml(first.root()));
    ASSERT_TRUE(first.start({"--scenario", secondProgramDesktop}));
    ProgramSandbox second;
    second.setConfig(stack.configYaml(second.root()));
    second.environment().insert("VELMORA_CONTROL_SOCKET", QString::fromStdString(first.socketPath()));
    const auto finished = second.run({"--scenario", secondProgramDesktop}, 60s);
    EXPECT_FALSE(finished.crashed);
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_TRUE(second.waitForLog("another program is running there", 5s)) << second.logText();
    EXPECT_TRUE(first.send(R"({"query": "state"})")["ok"].toBool()) << "the first program keeps its channel";
    EXPECT_EQ(first.interrupt(), 0);
}

} // namespace
