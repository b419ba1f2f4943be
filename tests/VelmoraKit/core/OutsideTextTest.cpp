#include <gtest/gtest.h>

#include "VelmoraKit/core/OutsideText.h"

using velmora::LogRateLimit;
using velmora::outsideText;

TEST(OutsideText, EscapedAndCutOnACharacterBoundary) {
    const struct {
        std::string text;
        std::size_t max;
        std::string expected;
    } cases[] = {
        {"access_denied", 256, "access_denied"},
        {"x\n2099-01-01 FATAL forged", 256, "x\\n2099-01-01 FATAL forged"},
        {"\r\t\x01\x7f", 256, "\\r\\t\\x01\\x7f"},
        {"\xff\xc3", 256, "\\xff\\xc3"},     // not UTF-8: a lone lead byte at the end too
        {"\xed\xa0\x80", 256, "\\xed\\xa0\\x80"}, // an encoded surrogate
        {"caf\xc3\xa9", 256, "caf\xc3\xa9"},
        {std::string(300, 'e'), 256, std::string(256, 'e') + "... (300 bytes)"},
        {"ab\xc3\xa9", 3, "ab... (4 bytes)"}, // never half of "é"
        {"ab\ncd", 3, "ab... (5 bytes)"},     // never half of an escape
    };
    for (const auto& c : cases) EXPECT_EQ(outsideText(c.text, c.max), c.expected) << c.text;
}

TEST(LogRateLimit, AdmitsSoManyLinesPerWindowAndTellsWhatWasHeldBack) {
    auto now = LogRateLimit::Clock::time_point{};
    LogRateLimit limit(3, std::chrono::seconds(60), [&] { return now; });
    std::size_t heldBack = 99;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(limit.admit(&heldBack));
        EXPECT_EQ(heldBack, 0u);
    }
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(limit.admit(&heldBack));
    now += std::chrono::seconds(59);
    EXPECT_FALSE(limit.admit());
    now += std::chrono::seconds(1);
    EXPECT_TRUE(limit.admit(&heldBack));
    EXPECT_EQ(heldBack, 1001u);
}
