#include "VelmoraKit/system/KeyEvents.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/sim/SimulatedKeyEvents.h"
#include "Platform/sim/SimulatedKeyboardInputSource.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "VelmoraKit/core/Log.h"

using namespace velmora;
using platform::EventTapLocation;
using platform::EventTapPlacement;
using platform::KeyEvent;
using platform::sim::SimulatedKeyboardInputSource;
using platform::sim::SimulatedKeyEvents;
using platform::sim::SimulatedPasteboard;

namespace {

struct KeyEventsTest : ::testing::Test {
    std::shared_ptr<SimulatedKeyEvents> events = SimulatedKeyEvents::install();
    std::shared_ptr<SimulatedKeyboardInputSource> layout = SimulatedKeyboardInputSource::install();
};

} // namespace

TEST_F(KeyEventsTest, CodesFollowTheLayoutWithoutCaching) {
    struct Case {
        KeyCodes key;
        std::uint16_t us, dvorak;
    };
    const Case cases[] = {{KeyCodes::DOWN, 125, 125}, {KeyCodes::UP, 126, 126},   {KeyCodes::ENTER, 76, 76},
                          {KeyCodes::RETURN, 36, 36}, {KeyCodes::TAB, 48, 48},    {KeyCodes::COMMAND, 55, 55},
                          {KeyCodes::DELETE, 51, 51}, {KeyCodes::ESCAPE, 53, 53}, {KeyCodes::V, 9, 47},
                          {KeyCodes::R, 15, 31},      {KeyCodes::C, 8, 34}};
    for (const auto& c : cases) EXPECT_EQ(rawValue(c.key), c.us);
    layout->setCurrent(SimulatedKeyboardInputSource::dvorakLayout());
    for (const auto& c : cases) EXPECT_EQ(rawValue(c.key), c.dvorak);
}

TEST_F(KeyEventsTest, DvorakIsFoundInEitherTextIgnoringCase) {
    struct Case {
        std::optional<platform::InputSource> source;
        bool dvorak;
    };
    const Case cases[] = {
        {platform::InputSource{std::nullopt, "My DVORAK - Left-handed"}, true},
        {platform::InputSource{"com.example.keylayout.dvorak-qwerty", std::nullopt}, true},
        {platform::InputSource{"com.apple.keylayout.German", "German"}, false},
        {platform::InputSource{std::nullopt, std::nullopt}, false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        layout->setCurrent(c.source);
        EXPECT_EQ(isDvorak(), c.dvorak);
    }
}

TEST_F(KeyEventsTest, LayoutLookupOffTheMainThreadLogsButAnswers) {
    std::uint16_t code = 0;
    std::thread([&] { code = rawValue(KeyCodes::V); }).join();
    EXPECT_EQ(code, 9);
    const auto recent = Log::recentMessages();
    EXPECT_TRUE(std::any_of(recent.begin(), recent.end(), [](const auto& m) { return m.starts_with("<wrong_thread>"); }));
}

TEST_F(KeyEventsTest, PressPostsDownThenUpWithoutFlags) {
    simulatePress(KeyCodes::DELETE);
    const auto posted = events->posted();
    ASSERT_EQ(posted.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(posted[i].location, EventTapLocation::hid);
        EXPECT_EQ(posted[i].event.keyCode, 51);
        EXPECT_EQ(posted[i].event.flags, 0u);
        EXPECT_EQ(posted[i].event.sourceState, platform::EventSourceState::hidSystem);
    }
    EXPECT_EQ(posted[0].event.type, platform::kEventKeyDown);
    EXPECT_EQ(posted[1].event.type, platform::kEventKeyUp);
}

TEST_F(KeyEventsTest, PasteHoldsCommandOnTheKeyDownOnlyAndPausesBeforeKeyUp) {
    layout->setCurrent(SimulatedKeyboardInputSource::dvorakLayout());
    NSPasteboard::simulatePaste();
    NSPasteboard::simulateCopy();
    const auto posted = events->posted();
    ASSERT_EQ(posted.size(), 4u);
    const std::uint16_t codes[] = {47, 47, 34, 34};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(posted[i].event.keyCode, codes[i]);
        const bool down = i % 2 == 0;
        EXPECT_EQ(posted[i].event.type, down ? platform::kEventKeyDown : platform::kEventKeyUp);
        EXPECT_EQ(posted[i].event.flags, down ? platform::kEventFlagCommand : 0u);
    }
    EXPECT_GE(posted[1].time - posted[0].time, std::chrono::milliseconds(45));
}

TEST_F(KeyEventsTest, EventThatCannotBeMadeIsSkippedAndTheOtherStillPosted) {
    events->setCreationFailure(true, true);
    simulatePress(KeyCodes::ESCAPE);
    const auto posted = events->posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].event.type, platform::kEventKeyUp);
}

TEST_F(KeyEventsTest, TapIsRefusedWithoutPermission) {
    events->setAccessibilityPermitted(false);
    const std::uint32_t types[] = {platform::kEventKeyDown};
    EXPECT_EQ(EventTapWrapper::create(EventTapLocation::hid, EventTapPlacement::headInsert, types, {}), nullptr);
}

TEST_F(KeyEventsTest, TapListensOnlyWhileStartedAndCannotSwallow) {
    const std::uint32_t types[] = {platform::kEventKeyDown, 64, 70};
    std::vector<std::uint16_t> seen;
    auto tap = EventTapWrapper::create(EventTapLocation::hid, EventTapPlacement::headInsert, types,
                                       [&](std::uint32_t, const KeyEvent& e) { seen.push_back(e.keyCode); });
    ASSERT_NE(tap, nullptr);
    const auto records = events->taps();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mask, std::uint64_t{1} << 10);
    EXPECT_EQ(records[0].options, platform::EventTapOptions::listenOnly);

    const KeyEvent a{platform::kEventKeyDown, 0, 0, platform::EventSourceState::hidSystem};
    const KeyEvent up{platform::kEventKeyUp, 1, 0, platform::EventSourceState::hidSystem};
    tap->stop(); // before start: nothing to remove
    EXPECT_TRUE(events->type(a).has_value());
    tap->start();
    auto passed = events->type(a);
    events->type(up); // not in the mask
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(passed->keyCode, 0);
    tap->stop();
    events->type(a);
    tap->start(); // may start again
    events->type(KeyEvent{platform::kEventKeyDown, 2, 0, platform::EventSourceState::hidSystem});
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{0, 2}));

    tap.reset(); // destroying disables the tap
    events->type(a);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(PasteboardTest, CopyReplacesContentsWithOneTypedItem) {
    auto pasteboard = SimulatedPasteboard::install();
    NSPasteboard::copyTiff(*pasteboard, QByteArray("II*\0", 4));
    NSPasteboard::copy(*pasteboard, "");
    auto items = pasteboard->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].types(), std::vector<std::string>{platform::kPasteboardTypeString});
    EXPECT_EQ(items[0].dataForType(platform::kPasteboardTypeString), QByteArray(""));
    EXPECT_EQ(items[0].dataForType(platform::kPasteboardTypeTIFF), std::nullopt);

    NSPasteboard::copyTiff(*pasteboard, QByteArray("II*\0", 4));
    items = pasteboard->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].dataForType(platform::kPasteboardTypeTIFF), QByteArray("II*\0", 4));
    EXPECT_EQ(items[0].dataForType(platform::kPasteboardTypeString), std::nullopt);
}

TEST(PasteboardTest, CopiedItemKeepsTypesWithDataOnly) {
    platform::PasteboardItem item;
    item.setData("hello", platform::kPasteboardTypeString);
    item.addType("public.html"); // listed, no data
    item.setData("<b>", "public.rtf");
    auto copy = NSPasteboard::copyItem(item);
    EXPECT_EQ(copy.types(), (std::vector<std::string>{platform::kPasteboardTypeString, "public.rtf"}));
    EXPECT_EQ(copy.dataForType("public.rtf"), QByteArray("<b>"));

    platform::PasteboardItem empty;
    empty.addType("public.html");
    EXPECT_TRUE(NSPasteboard::copyItem(empty).types().empty());
}
