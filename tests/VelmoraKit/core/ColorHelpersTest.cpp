#include "VelmoraKit/core/ColorHelpers.h"

#include <gtest/gtest.h>

using velmora::Color;

namespace {

Color rgba(int r, int g, int b, int a = 255) { return {r / 255.0, g / 255.0, b / 255.0, a / 255.0}; }

void PrintTo(const Color& c, std::ostream* os) {
    *os << "(" << c.red * 255 << ", " << c.green * 255 << ", " << c.blue * 255 << ", a " << c.opacity * 255 << ")";
}

} // namespace

namespace velmora {
using ::PrintTo;
}

TEST(ColorHelpers, FromHexByLength) {
    struct Row { const char* hex; Color expected; };
    const Row rows[] = {
        {"#FF0000", rgba(255, 0, 0)},
        {"80FF0000", rgba(255, 0, 0, 128)},
        {"#0f0", rgba(0, 255, 0)},
        {"#abc", rgba(0xAA, 0xBB, 0xCC)},
        {"  #d8d8d8;", rgba(216, 216, 216)},
        {"12345", rgba(1, 1, 0, 1)},     // no such length
        {"", rgba(1, 1, 0, 1)},
        {"#GGGGGG", rgba(0, 0, 0)},      // nothing reads: 0
        {"12G456", rgba(0, 0, 0x12)},    // reading stops at "G"
        {"0x1234", rgba(0, 0x12, 0x34)}, // a leading 0x is read as a prefix
    };
    for (const auto& row : rows) EXPECT_EQ(Color::fromHex(row.hex), row.expected) << row.hex;
}

TEST(ColorHelpers, FromAppKitHexTakesSixDigitsOnly) {
    struct Row { const char* hex; Color expected; };
    const Row rows[] = {
        {" #d8d8d8\n", rgba(216, 216, 216)},
        {"D8D8D8", rgba(216, 216, 216)},
        {"#FFF", Color::standardRed},
        {"##D8D8D8", Color::standardRed},
        {"80FF0000", Color::standardRed},
        {"", Color::standardRed},
        {"12G456", rgba(0, 0, 18)},
        {"#GGGGGG", rgba(0, 0, 0)},
    };
    for (const auto& row : rows) EXPECT_EQ(Color::fromAppKitHex(row.hex), row.expected) << row.hex;
    EXPECT_EQ(Color::standardRed.opacity, 1.0);
}
