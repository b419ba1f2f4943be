#include <QClipboard>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "support/MainQueue.h"

using namespace velmora;
using namespace velmora::app;
using namespace std::chrono_literals;

namespace {

class TextFieldTest : public test::ControlsTest {
protected:
    VmTextFieldOptions options(bool secured = false) {
        VmTextFieldOptions o;
        o.text = {[this] { return text; }, [this](QString t) {
                      text = std::move(t);
                      ++edits;
                  }};
        o.foregroundColor = style::color("dark-headings");
        o.font = style::font("MatterSQTrial-Regular", 15);
        o.textSelectionColor = style::color("plum-50");
        o.caretColor = style::color("links");
        o.placeholder = "Enter your email address";
        o.isSecured = secured;
        o.isFocused = {[this] { return focused; }, {}};
        return o;
    }
    VmTextField* make(VmTextFieldOptions o, int width = 240) {
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(12, 12, 12, 12);
        auto* other = new QLineEdit;
        other->setObjectName("other");
        row->addWidget(other);
        auto* field = new VmTextField(std::move(o));
        field->setFixedSize(width, 28);
        row->addWidget(field);
        return field;
    }

    QString text;
    int edits = 0;
    bool focused = false;
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(TextFieldTest, TypingReachesTheOwnerAndRefreshAppliesTheOwnersValues) {
    auto* field = make(options());
    ASSERT_TRUE(test::showAndWait(*window));
    QLineEdit* edit = field->field();
    EXPECT_EQ(edit->font().pixelSize(), 15);
    EXPECT_EQ(edit->palette().color(QPalette::Text), style::color("dark-headings"));
    EXPECT_EQ(edit->palette().color(QPalette::PlaceholderText), QColor(Qt::white)); // no placeholder colour given
    EXPECT_EQ(edit->placeholderText(), "Enter your email address");
    EXPECT_EQ(edit->accessibleName(), "Enter your email address");
    EXPECT_FALSE(edit->hasFrame());
    test::snapshot(*window, "text-field-text-field-placeholder");

    edit->setFocus();
    QTest::keyClicks(edit, "ana@example.com");
    EXPECT_EQ(text, "ana@example.com");
    EXPECT_EQ(edits, 15); // every edit as it is typed
    test::snapshot(*window, "text-field-text-field-typed");

    text = "bo@example.com";
    auto o = options();
    o.placeholder.reset();
    o.placeholderColor = style::color("dark-body");
    field->setOptions(std::move(o));
    EXPECT_EQ(edit->text(), "bo@example.com");
    EXPECT_TRUE(edit->placeholderText().isEmpty()); // removed by the update
    EXPECT_EQ(edit->palette().color(QPalette::PlaceholderText), style::color("dark-body"));
}

TEST_F(TextFieldTest, PasteJoinsLinesAndLeavesTheClipboardAlone) {
    auto* field = make(options());
    ASSERT_TRUE(test::showAndWait(*window));
    text = "a";
    field->refresh();
    field->field()->setFocus();
    field->field()->end(false);
    QGuiApplication::clipboard()->setText("two\nlines\n");
    QTest::keySequence(field->field(), QKeySequence::Paste);
    EXPECT_EQ(field->field()->text(), "atwolines");
    EXPECT_EQ(text, "atwolines");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "two\nlines\n");
}

TEST_F(TextFieldTest, DeleteCallbacksRunOnlyAtTheirEdgeAndDeletionFollows) {
    const QString emoji = QString::fromUtf8("hi \xF0\x9F\x91\x8B"); // 5 UTF-16 units
    const struct {
        const char* name;
        Qt::Key key;
        std::optional<CursorPosition> at;
        int cursor;
        int selectionLength; // selected from `cursor` onwards
        bool runs;
    } cases[] = {
        {"backspace at start", Qt::Key_Backspace, CursorPosition::start, 0, 0, true},
        {"backspace at start with a selection", Qt::Key_Backspace, CursorPosition::start, 0, 2, false},
        {"backspace inside", Qt::Key_Backspace, CursorPosition::start, 2, 0, false},
        {"backspace, no condition", Qt::Key_Backspace, std::nullopt, 2, 0, true},
        {"delete at end after an emoji", Qt::Key_Delete, CursorPosition::end, 5, 0, true},
        {"delete before the end", Qt::Key_Delete, CursorPosition::end, 3, 0, false},
    };
    for (const auto& c : cases) {
        int runs = 0;
        auto o = options();
        const DeleteAction action{[&] { ++runs; }, c.at};
        if (c.key == Qt::Key_Backspace) o.onDelete = action; else o.onDeleteForward = action;
        text = emoji;
        auto* field = make(std::move(o));
        ASSERT_TRUE(test::showAndWait(*window));
        QLineEdit* edit = field->field();
        edit->setFocus();
        if (c.selectionLength) edit->setSelection(c.cursor, c.selectionLength); else edit->setCursorPosition(c.cursor);
        const QString before = edit->text();
        QTest::keyClick(edit, c.key);
        EXPECT_EQ(runs, c.runs ? 1 : 0) << c.name;
        const bool deletable = c.selectionLength || (c.key == Qt::Key_Backspace ? c.cursor > 0 : c.cursor < before.size());
        EXPECT_EQ(edit->text() != before, deletable) << c.name; // the standard deletion follows
    }
}

TEST_F(TextFieldTest, ReturnSubmitsPlainOnPressAndSecureOnRelease) {
    int submits = 0;
    auto plain = options();
    plain.onSubmit = [&] { ++submits; };
    auto* field = make(std::move(plain));
    ASSERT_TRUE(test::showAndWait(*window));
    field->field()->setFocus();
    QTest::keyClick(field->field(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);

    submits = 0;
    auto secure = options(true);
    secure.onSubmit = [&] { ++submits; };
    text = "hunter2";
    auto* password = make(std::move(secure));
    ASSERT_TRUE(test::showAndWait(*window));
    EXPECT_EQ(password->field()->echoMode(), QLineEdit::Password);
    test::snapshot(*window, "text-field-secure-field");
    password->field()->setFocus();
    QTest::keyPress(password->field(), Qt::Key_Return);
    EXPECT_EQ(submits, 0); // not on the press
    QTest::keyRelease(password->field(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    QTest::keyClick(password->field(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submits, 1); // the keypad's Enter does nothing
    QTest::keyClicks(password->field(), "x");
    EXPECT_EQ(text, "hunter2x");
}

TEST_F(TextFieldTest, FocusRequestsSettleAfterATenthAndReleasesFollow) {
    auto* field = make(options());
    ASSERT_TRUE(test::showAndWait(*window));
    window->findChild<QLineEdit*>("other")->setFocus();
    text = "hello";
    focused = true;
    field->refresh();
    EXPECT_TRUE(field->field()->hasFocus());
    EXPECT_FALSE(field->didFocus());
    ASSERT_TRUE(test::drainMainQueue([&] { return field->didFocus(); }, 2s));
    focused = false;
    field->refresh();
    EXPECT_TRUE(field->field()->hasFocus()); // released on the next turn of the main queue
    ASSERT_TRUE(test::drainMainQueue([&] { return !field->didFocus(); }, 2s));
    EXPECT_FALSE(field->field()->hasFocus());

    // A release asked for before the request settled is carried out once it has.
    focused = true;
    field->refresh();
    focused = false;
    field->refresh();
    QTest::qWait(50);
    EXPECT_TRUE(field->field()->hasFocus());
    ASSERT_TRUE(test::drainMainQueue([&] { return !field->field()->hasFocus(); }, 2s));
    EXPECT_FALSE(field->didFocus());

    // Focusing puts the caret at the end with nothing selected, Tab included.
    field->field()->setSelection(0, 2);
    window->findChild<QLineEdit*>("other")->setFocus();
    QTest::keyClick(window->findChild<QLineEdit*>("other"), Qt::Key_Tab);
    ASSERT_TRUE(field->field()->hasFocus());
    EXPECT_FALSE(field->field()->hasSelectedText());
    EXPECT_EQ(field->field()->cursorPosition(), 5);
}

TEST_F(TextFieldTest, StartWithFocusTakesTheKeyboardOnceAndReportsTheWindow) {
    QWidget* reported = nullptr;
    auto o = options();
    o.startWithFocus = true;
    o.onWindowFocus = [&](QWidget* w) { reported = w; };
    auto* field = make(std::move(o));
    ASSERT_TRUE(test::showAndWait(*window));
    EXPECT_EQ(reported, window.get());
    EXPECT_EQ(QApplication::focusWidget(), field->field());
    EXPECT_FALSE(field->options().startWithFocus);
}

// Its editing field loses focus as the field goes; the owner it reports to
// must still be whole then (the sanitizer build checks the call).
TEST_F(TextFieldTest, AFieldDestroyedWhileFocusedLetsTheFocusGo) {
    for (bool secured : {false, true}) {
        auto* field = make(options(secured));
        ASSERT_TRUE(test::showAndWait(*window));
        field->field()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::drainMainQueue([&] { return QApplication::focusWidget() == field->field(); })) << secured;
        delete field;
        auto* other = window->findChild<QLineEdit*>("other");
        other->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), other) << secured;
    }
}

TEST_F(TextFieldTest, AFieldMadeReadOnlyCannotBeSelectedLater) {
    auto o = options();
    o.canEdit = false;
    text = "fixed";
    auto* field = make(std::move(o));
    ASSERT_TRUE(test::showAndWait(*window));
    QTest::mouseDClick(field->field(), Qt::LeftButton);
    EXPECT_FALSE(field->field()->hasSelectedText());
    EXPECT_TRUE(field->field()->isReadOnly());
    auto editable = field->options();
    editable.canEdit = true;
    field->setOptions(editable);
    EXPECT_FALSE(field->field()->isReadOnly());
    EXPECT_EQ(field->field()->focusPolicy(), Qt::NoFocus); // still not selectable
}

TEST_F(TextFieldTest, WideFieldsScrollToKeepTheCaretInView) {
    for (const bool scrollX : {true, false}) {
        auto o = options();
        o.scrollX = scrollX;
        o.extraScrollOffset = 10;
        QScrollArea area;
        area.setFixedSize(200, 40);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        auto* field = new VmTextField(std::move(o), content);
        field->setGeometry(20, 4, 800, 28);
        content->resize(820, 36);
        area.setWidget(content);
        ASSERT_TRUE(test::showAndWait(area));
        QScrollBar* bar = area.horizontalScrollBar();
        field->field()->setFocus();
        QTest::keyClicks(field->field(), "a long line that runs well past the visible part of the field");
        if (!scrollX) {
            EXPECT_EQ(bar->value(), 0);
            QTest::keyClick(field->field(), Qt::Key_Home);
            EXPECT_EQ(bar->value(), 0);
            continue;
        }
        auto* inner = static_cast<VmInnerTextField*>(field->field());
        const double caret = inner->cursorPoint(inner->cursorPosition(), true).x() + 20;
        EXPECT_NEAR(bar->value(), caret - area.viewport()->width() + 10, 1);
        EXPECT_GT(bar->value(), 0);
        // Walking back to the start brings the start into view.
        for (int i = 0; i < inner->text().size(); ++i) QTest::keyClick(inner, Qt::Key_Left);
        EXPECT_LE(bar->value(), 20 + 1);
        // And forward again scrolls right only when the caret would leave the view.
        const int before = bar->value();
        QTest::keyClick(inner, Qt::Key_Right);
        EXPECT_EQ(bar->value(), before);
    }
}
