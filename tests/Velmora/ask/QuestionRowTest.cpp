// The user's question rows of the message list: one line with the copy
// button at its end or wrapped rows with the button under them, reference
// chips between the words, the height taken once, and the copy of the
// trimmed text through the row's button under the pointer.
#include <gtest/gtest.h>

#include <QTest>

#include "MessageListTestSupport.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/UserMessageWithReferenceView.h"
#include "Velmora/ui/controls/VmActionButtons.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;

namespace {

class QuestionRow : public ::testing::Test, public MessageListFixture {
protected:
    // Asks `query` and shows the list at `width`; the question's row.
    QModelIndex asked(const VmTextFieldQuery& query, int width = 600) {
        answered("Sure.", {}, query);
        show({width, 700});
        return list->model()->index(list->model()->rowCount() - 2);
    }
    QByteArray copied() const {
        return pasteboard->items().empty() ? QByteArray() : pasteboard->items()[0].dataForType(platform::kPasteboardTypeString).value_or(QByteArray());
    }
    void clickCopy(const QModelIndex& row) {
        movePointer(viewport(), list->view()->visualRect(row).center());
        auto* button = editor<VmTooltipButtonGroup>("copyTextButton");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->geometry(), list->delegate()->buttonsRect(row).translated(list->view()->visualRect(row).topLeft()));
        QTest::mouseClick(button->buttons()[0], Qt::LeftButton);
    }
    static VmTextFieldQuery withChip() {
        VmTextFieldQuery q;
        q.text = " Summarize  Quarterly plan  please";
        q.referenceText = " Summarize  reference_0  please";
        q.originalInput = {VmTextFieldQuery::TextPiece{"Summarize"}, VmTextFieldQuery::ReferencePiece{{}, "Quarterly plan"},
                           VmTextFieldQuery::TextPiece{"please"}};
        return q;
    }
    int chips(const QModelIndex& row) const {
        int n = 0;
        for (const auto& [item, rect] : UserMessageWithReferenceView::items(*list->delegate()->questionLayout(row))) {
            n += item.kind == VmReferenceTextField::RowItem::Kind::chip;
        }
        return n;
    }
};

TEST_F(QuestionRow, WhereTheCopyButtonStands) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        bool below;
    };
    std::string longText;
    for (int i = 0; i < 30; ++i) longText += "word" + std::to_string(i) + " ";
    const Case cases[] = {
        {"one line", "When do we launch?", 600, false},
        {"wrapped", longText, 400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex row = asked(VmTextFieldQuery::plain(c.text), c.width);
        ASSERT_TRUE(dynamic_cast<const UserMessage*>(list->model()->message(row).get()));
        const auto& layout = *list->delegate()->questionLayout(row);
        EXPECT_EQ(layout.copyButtonBelow(), c.below);
        EXPECT_EQ(layout.rows.size() > 1, c.below);
        EXPECT_GT(layout.messageHeight, 0);
        const QRect button = layout.copyButton;
        if (c.below) {
            EXPECT_GE(button.top(), layout.text.bottom());
        } else {
            EXPECT_LT(button.top(), layout.text.bottom());
        }
        // Flush right, 24 + 9 points from the edge; the row as high as its parts.
        const QRect rect = list->view()->visualRect(row);
        EXPECT_EQ(list->delegate()->rowWidth() - button.right() - 1, 24 + int(UserMessageWithReferenceView::leadingPadding));
        EXPECT_EQ(rect.height(), (c.below ? button.bottom() + 1 : layout.text.bottom() + 1) + 16 + style::defaultSpacing);
        snapshot(*list, std::string("user-message-") + (c.below ? "wrapped" : "one-line"));
    }
}

TEST_F(QuestionRow, TheHeightIsTakenOnceAndANewWidthReLaysTheRowsOnly) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += "word" + std::to_string(i) + " ";
    const QModelIndex row = asked(VmTextFieldQuery::plain(text), 700);
    const auto first = *list->delegate()->questionLayout(row);
    EXPECT_FALSE(first.copyButtonBelow());
    list->resize(360, 500);
    ASSERT_TRUE(drainMainQueue([&] { return list->view()->viewport()->width() < 400; }));
    const auto& narrow = *list->delegate()->questionLayout(row);
    EXPECT_DOUBLE_EQ(narrow.messageHeight, first.messageHeight);
    EXPECT_GT(narrow.rows.size(), first.rows.size());
}

TEST_F(QuestionRow, ChipsStandBetweenTheWordsAndTheCopyHasTheNamesTrimmed) {
    const QModelIndex row = asked(withChip());
    ASSERT_EQ(chips(row), 1);
    snapshot(*list, "user-message-with-chip");
    clickCopy(row);
    EXPECT_EQ(copied(), QByteArray("Summarize  Quarterly plan  please"));
}

TEST_F(QuestionRow, TheCopyHasTheQuestionWithoutOuterBlanks) {
    const QModelIndex row = asked(VmTextFieldQuery::plain("  \n What changed? \n"));
    EXPECT_EQ(chips(row), 0);
    clickCopy(row);
    EXPECT_EQ(copied(), QByteArray("What changed?"));
    auto* button = editor<VmTooltipButtonGroup>("copyTextButton");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->tooltipsSelected()->isUsed(0));
}

} // namespace
