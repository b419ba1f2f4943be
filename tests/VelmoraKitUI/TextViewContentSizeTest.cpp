// Content size of a text view, and regular-expression matching.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextEdit>

#include "VelmoraKit/accounts/RegularExpressionMatching.h"
#include "VelmoraKit/ui/TextViewContentSize.h"

using namespace velmora;

TEST(TextViewContentSize, GrowsWithTheTextAndIsZeroWithoutAView) {
    EXPECT_EQ(contentSize(nullptr), QSizeF(0, 0));
    QTextEdit view;
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setPlainText("one line");
    const QSizeF one = contentSize(&view);
    view.setPlainText("one line\ntwo lines\nthree lines");
    const QSizeF three = contentSize(&view);
    EXPECT_GT(one.height(), 0);
    EXPECT_GT(three.height(), one.height());
}

TEST(RegularExpressionMatching, FindsAMatchAnywhere) {
    EXPECT_TRUE(matches(QRegularExpression("b+"), "aabbcc"));
    EXPECT_FALSE(matches(QRegularExpression("."), ""));
    EXPECT_TRUE(matches(QRegularExpression("é"), "café")); // positions in UTF-16, not bytes
}
