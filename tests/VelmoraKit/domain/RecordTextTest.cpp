#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "VelmoraKit/domain/InlineText.h"
#include "VelmoraKit/domain/SharedText.h"

using namespace velmora;

namespace {
using Text = InlineText<23>;
} // namespace

// Texts up to the inline room and beyond it behave alike through copies,
// moves and assignments, each owning its own bytes.
TEST(InlineText, ShortAndLongTextsCopyMoveAndAssignAlike) {
    const std::string cases[] = {"", "a", std::string(23, 'x'), std::string(24, 'y'), "2024-03-01T10:00:00.000+0000 and more"};
    for (const auto& s : cases) {
        SCOPED_TRACE(s);
        Text t(s);
        EXPECT_EQ(t.view(), s);
        EXPECT_EQ(t.size(), s.size());
        EXPECT_EQ(t.empty(), s.empty());
        EXPECT_EQ(std::string(t), s);

        Text copy = t;
        EXPECT_EQ(copy, t);
        if (!s.empty()) {
            EXPECT_NE(copy.data(), t.data());
        }
        Text moved = std::move(copy);
        EXPECT_EQ(moved, s);
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from text is empty

        for (const auto& other : cases) {
            Text target(other);
            target = t;
            EXPECT_EQ(target, s);
            target = std::string_view(other);
            EXPECT_EQ(target, other);
            target = std::move(moved);
            EXPECT_EQ(target, s);
            moved = target;
        }
        t = t;
        EXPECT_EQ(t, s);
        t = t.view().substr(s.size() / 2); // a view of its own bytes
        EXPECT_EQ(t, s.substr(s.size() / 2));
        t.clear();
        EXPECT_TRUE(t.empty());
    }
}

TEST(InlineText, ComparesAndHashesAsItsText) {
    const Text a("abc");
    EXPECT_EQ(a, "abc");
    EXPECT_EQ("abc", a);
    EXPECT_EQ(a, std::string("abc"));
    EXPECT_NE(a, "abd");
    EXPECT_LT(a, Text("abd"));
    EXPECT_LT(a, std::string(40, 'b'));
    EXPECT_EQ(std::hash<Text>{}(a), std::hash<std::string_view>{}("abc"));
    std::unordered_set<Text> set{Text("x"), Text(std::string(30, 'z')), Text("x")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(sizeof(Text), 24u);
    EXPECT_EQ(sizeof(InlineText<31>), 32u);
}

// Texts made together share one block that lives while any of them does.
TEST(SharedText, TextsOfOneBlockOutliveEachOtherAndReadAsGiven) {
    const std::string long1(100, 'l');
    SharedText kept;
    SharedText assigned("own");
    {
        SharedTextBlock block;
        for (std::string_view t : {std::string_view("a"), std::string_view(), std::string_view(long1), std::string_view("bc")}) {
            block.add(t);
        }
        auto made = block.make();
        ASSERT_EQ(made.size(), 4u);
        EXPECT_EQ(made[0], "a");
        EXPECT_TRUE(made[1].empty());
        EXPECT_EQ(made[2], long1);
        EXPECT_EQ(made[3], "bc");
        EXPECT_EQ(made[3].data(), made[2].data() + long1.size()); // one block
        kept = made[2];
        assigned = made[3];
        SharedText moved = std::move(made[0]);
        EXPECT_TRUE(made[0].empty()); // NOLINT(bugprone-use-after-move): a moved-from text is empty
        EXPECT_EQ(moved, "a");
        made[3] = made[3];
        EXPECT_EQ(made[3], "bc");
    }
    EXPECT_EQ(kept, long1);
    EXPECT_EQ(assigned, "bc");
    assigned = "x";
    EXPECT_EQ(assigned, "x");
    EXPECT_EQ(kept, long1);
    EXPECT_EQ(std::hash<SharedText>{}(kept), std::hash<std::string_view>{}(long1));
    EXPECT_TRUE(SharedTextBlock().make().empty());
}
