#include <gtest/gtest.h>

#include "Platform/Bundle.h"
#include "Velmora/app/SharedValues.h"

using namespace velmora::app;

namespace {

TEST(SharedValues, QueueLabelsRunTheSuffixOnFromTheBundleIdentifier) {
    const std::string id = velmora::platform::Bundle::identifier();
    EXPECT_EQ(makeBundleQueue(queueSuffix::zoomApp)->label(), id + "VEZoomApplication");
    EXPECT_EQ(makeBundleQueue(queueSuffix::audioRecorderManager)->label(), id + ".AudioRecorderManager");
    EXPECT_EQ(makeSerialOperationQueue()->maxConcurrentOperationCount(), 1);
}

TEST(SharedValues, TheDotOverlayLeavesTheApplicationItselfAndPasswordManagersAlone) {
    const auto& list = dotOverlayBlocklist();
    ASSERT_EQ(list.size(), 17u);
    EXPECT_EQ(list[0], velmora::platform::Bundle::identifier());
    EXPECT_EQ(list[1], velmora::platform::Bundle::identifier() + "-dev");
    EXPECT_EQ(list[2], "com.apple.dock");
    EXPECT_EQ(list[16], "com.apple.WebKit.WebContent");
}

} // namespace
