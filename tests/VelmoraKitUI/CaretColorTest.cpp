#include "VelmoraKit/ui/ImageHelpers.h"

#include <functional>
#include <set>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QStyle>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

const QColor red(255, 0, 0);
const QColor green(0, 160, 0);

// A steady caret, so every grab shows it.
class CaretColorTest : public ::testing::Test {
protected:
    void SetUp() override {
        flashTime_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
    }
    void TearDown() override { QApplication::setCursorFlashTime(flashTime_); }

private:
    int flashTime_ = 0;
};

struct Field {
    const char* name;
    std::function<QWidget*()> make; // shown, with focus and the caret after "He"
    std::function<void(QWidget&, QColor)> customize;
    std::function<void(QWidget&, bool)> setReadOnly;
};

void focusInShownWindow(QWidget& w) {
    QPalette palette = w.palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    w.setPalette(palette);
    w.show();
    w.activateWindow();
    w.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.hasFocus(); }));
}

const std::vector<Field>& fields() {
    static const std::vector<Field> table{
        {"line edit",
         [] {
             auto* w = new QLineEdit("Hello world");
             w->resize(200, 30);
             focusInShownWindow(*w);
             w->setCursorPosition(2);
             return w;
         },
         [](QWidget& w, QColor c) { NSTextField::customizeCaretColor(static_cast<QLineEdit&>(w), c); },
         [](QWidget& w, bool on) { static_cast<QLineEdit&>(w).setReadOnly(on); }},
        {"text edit",
         [] {
             auto* w = new QTextEdit();
             w->setPlainText("Hello world");
             w->resize(200, 100);
             focusInShownWindow(*w);
             QTextCursor cursor = w->textCursor();
             cursor.setPosition(2);
             w->setTextCursor(cursor);
             return w;
         },
         [](QWidget& w, QColor c) { NSTextView::customizeCaretColor(static_cast<QTextEdit&>(w), c); },
         [](QWidget& w, bool on) { static_cast<QTextEdit&>(w).setReadOnly(on); }},
    };
    return table;
}

QImage grabbed(QWidget& w) {
    QApplication::processEvents();
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

std::set<int> columnsWith(const QImage& image, const QColor& color) {
    std::set<int> columns;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color) columns.insert(x);
        }
    }
    return columns;
}

int darkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).lightness() < 80;
    }
    return n;
}

} // namespace

TEST_F(CaretColorTest, CaretTakesTheColourWhereTheOwnCaretWasAndTextKeepsItsColour) {
    for (const auto& field : fields()) {
        SCOPED_TRACE(field.name);
        std::unique_ptr<QWidget> w(field.make());
        const QImage own = grabbed(*w);

        field.customize(*w, red);
        const QImage coloured = grabbed(*w);
        const auto redColumns = columnsWith(coloured, red);
        ASSERT_EQ(redColumns.size(), 1u);
        const int caretX = *redColumns.begin();

        // Only the caret changed: the widget's own caret (in the text colour)
        // stood in the same column, and the text is as it was.
        ASSERT_EQ(own.size(), coloured.size());
        for (int y = 0; y < own.height(); ++y) {
            for (int x = 0; x < own.width(); ++x) {
                if (x == caretX) continue;
                ASSERT_EQ(own.pixel(x, y), coloured.pixel(x, y)) << x << "," << y;
            }
        }
        EXPECT_GT(darkPixels(coloured), 20);
        // The widget's own caret is gone, so it cannot show while the painted one blinks off.
        if (auto* line = qobject_cast<QLineEdit*>(w.get())) {
            EXPECT_EQ(line->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, line), 0);
        } else {
            EXPECT_EQ(static_cast<QTextEdit*>(w.get())->cursorWidth(), 0);
        }

        // The caret is painted at the reported insertion point.
        QRect cursor = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        if (auto* text = qobject_cast<QTextEdit*>(w.get())) cursor.translate(text->viewport()->pos());
        EXPECT_GE(caretX, cursor.left());
        EXPECT_LE(caretX, cursor.right() + 1);
        int redInColumn = 0;
        for (int y = cursor.top(); y <= cursor.bottom(); ++y) redInColumn += coloured.pixelColor(caretX, y) == red;
        EXPECT_GE(redInColumn, cursor.height() * 3 / 4);

        // A second call changes the colour without adding a second painter.
        const auto children = w->children().size();
        field.customize(*w, green);
        const QImage recoloured = grabbed(*w);
        EXPECT_TRUE(columnsWith(recoloured, red).empty());
        EXPECT_EQ(columnsWith(recoloured, green), std::set<int>{caretX});
        EXPECT_EQ(w->children().size(), children);

        // No caret in a read-only field, nor without focus.
        field.setReadOnly(*w, true);
        EXPECT_TRUE(columnsWith(grabbed(*w), green).empty());
        field.setReadOnly(*w, false);
        EXPECT_FALSE(columnsWith(grabbed(*w), green).empty());
        w->clearFocus();
        EXPECT_TRUE(columnsWith(grabbed(*w), green).empty());
    }
}

TEST_F(CaretColorTest, FieldOutsideAShownWindowIsLeftAsItWas) {
    QWidget window;
    window.resize(200, 40);
    auto* inside = new QLineEdit("Hello", &window);
    inside->setGeometry(0, 0, 200, 30);
    QLineEdit alone("Hello");
    alone.resize(200, 30);

    for (QLineEdit* field : {inside, &alone}) {
        const auto children = field->children().size();
        NSTextField::customizeCaretColor(*field, red);
        EXPECT_EQ(field->children().size(), children);
        EXPECT_EQ(field->style(), QApplication::style());
    }

    // Shown and focused later, it still draws its own caret.
    window.show();
    window.activateWindow();
    inside->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inside->hasFocus(); }));
    EXPECT_TRUE(columnsWith(grabbed(*inside), red).empty());
}

TEST_F(CaretColorTest, CaretBlinksAtTheFlashTime) {
    for (const auto& field : fields()) {
        SCOPED_TRACE(field.name);
        std::unique_ptr<QWidget> w(field.make());
        QApplication::setCursorFlashTime(200);
        field.customize(*w, red);
        bool seenOn = false;
        bool seenOff = false;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                (columnsWith(grabbed(*w), red).empty() ? seenOff : seenOn) = true;
                return seenOn && seenOff;
            },
            10000));
        QApplication::setCursorFlashTime(0);
    }
}
