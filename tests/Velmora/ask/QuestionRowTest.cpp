// The user's question rows: one line with the copy button at its end or
// wrapped rows with the button under them, reference chips between the
// words, and the copy of the trimmed text.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "Platform/sim/SimulatedPasteboard.h"
#include "Velmora/ask/ReferenceTextView.h"
#include "Velmora/ask/UserMessageWithReferenceView.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;

namespace {

class QuestionRow : public ::testing::Test {
protected:
    void SetUp() override {
        useSourceResources();
        style::setAnimationsEnabled(false);
        pasteboard = platform::sim::SimulatedPasteboard::install();
    }
    std::unique_ptr<UserMessageWithReferenceView> show(VmTextFieldQuery query, int width = 600) {
        auto view = std::make_unique<UserMessageWithReferenceView>(std::move(query), false);
        view->resize(width, 120);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        drainMainQueue();
        return view;
    }
    QByteArray copied() const {
        return pasteboard->items().empty() ? QByteArray() : pasteboard->items()[0].dataForType(platform::kPasteboardTypeString).value_or(QByteArray());
    }
    static VmTextFieldQuery withChip() {
        VmTextFieldQuery q;
        q.text = " Summarize  Quarterly plan  please";
        q.referenceText = " Summarize  reference_0  please";
        q.originalInput = {VmTextFieldQuery::TextPiece{"Summarize"}, VmTextFieldQuery::ReferencePiece{{}, "Quarterly plan"},
                           VmTextFieldQuery::TextPiece{"please"}};
        return q;
    }
    static int chips(QWidget& view) {
        int n = 0;
        for (auto* w : view.findChildren<QWidget*>()) n += dynamic_cast<ReferenceTextView*>(w) != nullptr;
        return n;
    }
    std::shared_ptr<platform::sim::SimulatedPasteboard> pasteboard;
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
        auto view = show(VmTextFieldQuery::plain(c.text), c.width);
        EXPECT_EQ(view->copyButtonBelow(), c.below);
        EXPECT_EQ(view->textView()->rowCount() > 1, c.below);
        EXPECT_GT(view->messageHeight(), 0);
        const QRect button(view->copyButton()->mapTo(view.get(), QPoint(0, 0)), view->copyButton()->size());
        const QRect text(view->textView()->mapTo(view.get(), QPoint(0, 0)), view->textView()->size());
        if (c.below) {
            EXPECT_GE(button.top(), text.bottom());
        } else {
            EXPECT_LT(button.top(), text.bottom());
        }
        // Flush right, 24 + 9 points from the edge.
        EXPECT_EQ(view->width() - button.right() - 1, 24 + int(UserMessageWithReferenceView::leadingPadding));
        snapshot(*view, std::string("user-message-") + (c.below ? "wrapped" : "one-line"));
    }
}

TEST_F(QuestionRow, ChipsStandBetweenTheWordsAndTheCopyHasTheNamesTrimmed) {
    auto view = show(withChip());
    ASSERT_EQ(chips(*view), 1);
    snapshot(*view, "user-message-with-chip");
    QTest::mouseClick(view->copyButton()->buttons()[0], Qt::LeftButton);
    EXPECT_EQ(copied(), QByteArray("Summarize  Quarterly plan  please"));
}

TEST_F(QuestionRow, ALoadedQuestionCopiesItsTextWithoutOuterBlanks) {
    auto view = show(VmTextFieldQuery::plain("  \n What changed? \n"));
    EXPECT_EQ(chips(*view), 0);
    QTest::mouseClick(view->copyButton()->buttons()[0], Qt::LeftButton);
    EXPECT_EQ(copied(), QByteArray("What changed?"));
    EXPECT_TRUE(view->copyButton()->tooltipsSelected()->isUsed(0));
}

} // namespace
