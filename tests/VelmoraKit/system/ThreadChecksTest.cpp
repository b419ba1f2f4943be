#include <gtest/gtest.h>

#include <thread>

#include <QThread>

#include "VelmoraKit/system/VelmoraKit.h"
#include "support/RecentLog.h"

using Util = velmora::VelmoraKit::Util;
using velmora::test::loggedContaining;
using velmora::test::wasLogged;

namespace {

TEST(ThreadChecks, MainThreadChecks) {
    Util::assertMainThread("Velmora/Probe.cpp", "probe()", 7);
    Util::assertNotMainThread("Velmora/Probe.cpp", "probeOff()", 8);
    EXPECT_FALSE(loggedContaining("probe()"));
    EXPECT_TRUE(wasLogged("wrong_thread",
                          "Expected 8 line in probeOff() in Velmora/Probe.cpp to not be running on main thread but it "
                          "is not"));

    std::thread([] {
        Util::assertMainThread("Velmora/Worker.cpp", "work()", 12);
        Util::assertNotMainThread("Velmora/Worker.cpp", "workOff()", 13);
    }).join();
    EXPECT_TRUE(wasLogged("wrong_thread",
                          "Expected 12 line in work() in Velmora/Worker.cpp to be running on main thread but it is not"));
    EXPECT_FALSE(loggedContaining("workOff()"));
}

TEST(ThreadChecks, CallerLocationIsTakenWhenNotGiven) {
    std::thread([] { Util::assertMainThread(); }).join();
    EXPECT_TRUE(loggedContaining("ThreadChecksTest.cpp to be running on main thread but it is not"));
}

TEST(ThreadChecks, NamedThreadCheck) {
    std::thread([] { Util::assertThread("uploads", "Velmora/Q.cpp", "unnamed()", 3); }).join();
    EXPECT_TRUE(wasLogged("wrong_thread",
                          "Expected 3 line in unnamed() in Velmora/Q.cpp to be running on uploads thread but it is not"));

    QThread* named = QThread::create([] {
        Util::assertThread("uploads", "Velmora/Q.cpp", "rightName()", 4);
        Util::assertThread("downloads", "Velmora/Q.cpp", "wrongName()", 5);
    });
    named->setObjectName("uploads");
    named->start();
    named->wait();
    delete named;
    EXPECT_FALSE(loggedContaining("rightName()"));
    EXPECT_TRUE(loggedContaining("Expected 5 line in wrongName()"));
}

TEST(ThreadChecks, AssertLogsUnderItsKeyOnlyWhenFalse) {
    Util::assertTrue(true, "keptQuiet", "must not appear");
    Util::assertTrue(false, "failProbe", "the probe failed");
    EXPECT_FALSE(loggedContaining("must not appear"));
    EXPECT_TRUE(wasLogged("failProbe", "the probe failed"));
}

} // namespace
