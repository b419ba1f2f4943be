// ctest runs every test case in a process of its own. When the whole suite
// runs as one process instead, the log's recent messages and levels and the
// counter table would carry one case's state into the next; start each case
// as a fresh process would.
#include <gtest/gtest.h>

#include "VelmoraKit/core/Logger.h"
#include "VelmoraKit/core/Telemetry.h"

namespace {

class FreshLogAndCounters : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        velmora::Logger::shared().resetForTesting();
        velmora::telemetry::Counters::shared().takeAll();
    }
};

[[maybe_unused]] const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshLogAndCounters);
    return true;
}();

} // namespace
