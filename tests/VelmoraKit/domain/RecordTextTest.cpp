#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <QDateTime>
#include <QTimeZone>

#include "VelmoraKit/core/DatePattern.h"
#include "VelmoraKit/domain/InlineText.h"
#include "VelmoraKit/domain/RecordCoding.h"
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

// The backend's timestamps are read directly when they have its own form;
// whatever the form, the result is the pattern reader's.
TEST(ServerTimestamp, ReadsAsThePatternReaderReadsIt) {
    const char* texts[] = {
        "2024-03-01T10:00:00.000+0000", "2024-03-01T10:00:00.999-0530", "2024-02-29T23:59:59.123+1400",
        "2023-02-29T10:00:00.000+0000", "2024-04-31T10:00:00.000+0000", "2024-13-01T10:00:00.000+0000",
        "2024-00-10T10:00:00.000+0000", "2024-03-00T10:00:00.000+0000", "2024-03-01T24:00:00.000+0000",
        "2024-03-01T10:60:00.000+0000", "2024-03-01T10:00:60.000+0000", "2024-03-01T10:00:00.000+2300",
        "2024-03-01T10:00:00.000+1401", "2024-03-01T10:00:00.000-1500", "2024-03-01T10:00:00.000+0060",
        "0000-03-01T10:00:00.000+0000", "0001-01-01T00:00:00.000+0100", "9999-12-31T23:59:59.999-0100",
        "2024-03-01T10:00:00.000Z",     "2024-03-01T10:00:00.000+00:00", "2024-03-01T10:00:00.000+00",
        "2024-03-01T10:00:00+0000",     "2024-03-01 10:00:00.000+0000", "2024-3-01T10:00:00.000+00000",
        "2024-03-01T1a:00:00.000+0000", "2024-03-01T10:00:00.000*0000", "", "yesterday",
    };
    for (const char* text : texts) {
        const auto direct = records::serverTimestamp(text);
        const auto patterned = datepattern::parse(text, "yyyy-MM-dd'T'HH:mm:ss.SSSZ", QTimeZone::utc());
        ASSERT_EQ(direct.has_value(), patterned.has_value()) << text;
        if (!direct) continue;
        EXPECT_EQ(*direct, *patterned) << text;
        EXPECT_EQ(direct->timeSpec(), patterned->timeSpec()) << text;
        EXPECT_EQ(direct->offsetFromUtc(), patterned->offsetFromUtc()) << text;
    }
    EXPECT_EQ(records::serverTimestamp("2024-03-01T10:00:00.250-0130")->toMSecsSinceEpoch(),
              QDateTime(QDate(2024, 3, 1), QTime(11, 30, 0, 250), Qt::UTC).toMSecsSinceEpoch());
}

// Two texts of one block let go together keep the block for its other texts.
TEST(SharedText, ReleasingTwoTogetherCountsBoth) {
    SharedTextBlock block;
    for (const char* t : {"first", "second", "third"}) block.add(t);
    auto made = block.make();
    SharedText other("own");
    SharedText::releaseTogether(made[0], made[1]);
    EXPECT_TRUE(made[0].empty());
    EXPECT_TRUE(made[1].empty());
    EXPECT_EQ(made[2], "third");
    SharedText::releaseTogether(made[2], other); // different blocks
    EXPECT_TRUE(made[2].empty());
    EXPECT_TRUE(other.empty());
}

// Every length copies exactly its bytes, to a separate buffer and to the
// front of its own.
TEST(InlineText, ShortCopiesCopyEveryLengthExactly) {
    std::string source;
    for (int i = 0; i < 40; ++i) source += static_cast<char>('a' + i % 26);
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string to(48, '#');
        copyShortText(to.data(), source.data(), n);
        EXPECT_EQ(to, source.substr(0, n) + std::string(48 - n, '#')) << n;
        std::string own = source;
        copyShortText(own.data(), own.data() + 3, std::min<std::size_t>(n, 37));
        EXPECT_EQ(own.substr(0, std::min<std::size_t>(n, 37)), source.substr(3, std::min<std::size_t>(n, 37))) << n;
    }
}
