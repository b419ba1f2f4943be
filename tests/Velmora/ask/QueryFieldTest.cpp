// The query field with inline references through real keys on the frozen
// clock: splitting at "@", the search under the "@" entry, chips, removals,
// joins, focus, submit, reset and the settled query.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "AskTestSupport.h"
#include "Velmora/app/MemoryItem.h"
#include "Velmora/ask/SearchReferenceView.h"
#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/ui/ViewHelpers.h"
#include "support/CaptureEnvironment.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

// The window system's entry point for the pointer, as Qt's own test library uses it.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Type = ReferenceTextInput::TextType;

namespace {

std::shared_ptr<MemoryItem> item(const std::string& id, const std::string& title) {
    return *MemoryItem::decode(JSON::parse(R"({"id": ")" + id + R"(", "title": ")" + title +
                                           R"(", "bundle_identifier": "com.apple.Safari", "type": "web", "deep_link": "https://example.com/x", "c_at": "2024-05-02T09:15:00Z", "content": "c"})"));
}

class QueryField : public ::testing::Test {
protected:
    void SetUp() override {
        useSourceResources();
        style::setAnimationsEnabled(false);
        env.cloud.backend.on("GET", "/v1/brief/memory", FakeBackend::Reply::json(200, QByteArray(R"({"hits": {"items": [
            {"item": {"data": {"id": "m1", "title": "Quarterly <b>plan</b>", "bundle_identifier": "com.apple.Safari", "type": "web",
                               "deep_link": "https://example.com/plan", "c_at": "2024-05-02T09:15:00Z", "content": "Budget"}}}]}})")));
        VmReferenceTextField::Options o;
        o.textColor = style::color("dark-headings");
        o.textColorReference = style::color("light-headings");
        o.caretColor = style::color("dark-headings");
        o.placeholder = QStringLiteral("Ask anything");
        o.barHeight = 48;
        o.referenceViewModel = model;
        o.isReferencePanelOpen = [this](bool open) { panelCalls.push_back(open); };
        o.onSubmit = [this](const VmTextFieldQuery& q) {
            submitted.push_back(q.text);
            return accept;
        };
        o.onInputChange = [this](const VmTextFieldQuery& q) { changes.push_back(q.text); };
        field = std::make_unique<VmReferenceTextField>(o);
        field->resize(600, 48);
        field->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(field.get()));
        clock.advance(200);
    }
    // "t:hello", "@", or "#name" for a chip.
    std::vector<std::string> shape() const {
        std::vector<std::string> out;
        for (const auto& e : field->entries()) out.push_back(!e.isReference() ? "t:" + e.query : e.reference ? "#" + e.query : e.query);
        return out;
    }
    QLineEdit* edit(std::size_t index) { return field->entryControl(field->entries()[index].id)->field(); }
    void type(std::size_t index, const QString& text) { QTest::keyClicks(edit(index), text); }
    // One change of the text, as a paste makes it.
    void paste(std::size_t index, const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(edit(index), Qt::Key_V, Qt::ControlModifier);
    }
    std::size_t focusedIndex() const {
        for (std::size_t i = 0; i < field->entries().size(); ++i) {
            if (field->focusedFieldId() == field->entries()[i].id) return i;
        }
        return 99;
    }
    // "a", a chip "Pick", then "b": the line most cases start from.
    void lineWithChip() {
        type(0, "a @");
        clock.advance(200);
        model->setReference(item("m1", "<b>Pick</b>"));
        clock.advance(200);
        ASSERT_EQ(shape(), (std::vector<std::string>{"t:a", "#Pick", "t:"}));
        type(2, "b");
    }

    zudevoz::test::CaptureEnvironment env;
    FrozenClock clock;
    std::shared_ptr<ReferenceTextFieldViewModel> model = std::make_shared<ReferenceTextFieldViewModel>();
    std::unique_ptr<VmReferenceTextField> field;
    std::vector<bool> panelCalls;
    std::vector<std::string> submitted, changes;
    bool accept = true;
};

TEST_F(QueryField, ANewFieldShowsThePlaceholderAndAnEmptyQuery) {
    ASSERT_EQ(shape(), std::vector<std::string>{"t:"});
    auto* placeholder = field->entryView(field->entries()[0].id)->findChild<QLabel*>("placeholder");
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->text(), " Ask anything");
    EXPECT_EQ(placeholder->palette().color(QPalette::WindowText), style::color("light-body"));
    field->setBarHovered(true);
    EXPECT_EQ(placeholder->palette().color(QPalette::WindowText), style::color("dark-body"));
    EXPECT_EQ(field->entryControl(field->entries()[0].id)->width(), static_cast<int>(std::ceil(stringWidth("Ask anything", NSFont::body()) + 15)));
    EXPECT_EQ(focusedIndex(), 0u);
    const auto q = field->buildQuery();
    EXPECT_EQ(q.text, " ");
    EXPECT_EQ(q.referenceText, " ");
    EXPECT_FALSE(VmReferenceTextField::hasContent(q.text));
    EXPECT_EQ(field->height(), 48);
    snapshot(*field, "query-field-empty");
}

TEST_F(QueryField, TypingSplitsAtBlankAtAndOpensTheSearchOnTheFirstAt) {
    type(0, "x@y ");
    EXPECT_EQ(shape(), std::vector<std::string>{"t:x@y "});
    type(0, "@");
    EXPECT_EQ(shape(), (std::vector<std::string>{"t:x@y", "@"}));
    EXPECT_EQ(panelCalls, std::vector<bool>{true});
    EXPECT_EQ(model->idReference, field->entries()[1].id);
    EXPECT_FALSE(field->searchPanel());
    clock.advance(100);
    EXPECT_EQ(focusedIndex(), 1u);
    EXPECT_FALSE(field->searchPanel());
    clock.advance(100);
    ASSERT_TRUE(field->searchPanel());
    EXPECT_EQ(field->presentIdReferencesPanel(), field->entries()[1].id);

    // Typing after the "@" searches for it.
    type(1, "doc");
    EXPECT_EQ(field->referenceQuery(), "doc");
    EXPECT_EQ(field->searchPanel()->model().query.value(), "doc");
}

TEST_F(QueryField, APasteSplitsEveryAtButOnlyTheFirstIsSearched) {
    QApplication::clipboard()->setText("a @b @c");
    QTest::keyClick(edit(0), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shape(), (std::vector<std::string>{"t:a", "@", "t:b", "@", "t:c"}));
    clock.advance(200);
    EXPECT_EQ(field->presentIdReferencesPanel(), field->entries()[1].id);
}

TEST_F(QueryField, ChoosingAResultMakesAChipAndATextEntryAfterIt) {
    type(0, "Compare @");
    clock.advance(200); // the search opens
    clock.advance(300); // and runs for the empty text
    ASSERT_TRUE(field->searchPanel());
    ASSERT_TRUE(drainMainQueue([&] { return !field->searchPanel()->cells().empty(); }));
    snapshot(*field, "query-field-searching");
    auto* cell = field->searchPanel()->cells()[0];
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    EXPECT_EQ(shape(), (std::vector<std::string>{"t:Compare", "#Quarterly plan", "t:"}));
    EXPECT_FALSE(field->presentIdReferencesPanel());
    EXPECT_EQ(model->reference.value(), nullptr);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), " Compare Quarterly plan ");
    clock.advance(200);
    EXPECT_EQ(focusedIndex(), 2u);
    EXPECT_FALSE(field->entryControl(field->entries()[1].id)->options().canEdit);
    // Entries stand side by side at the default spacing; a chip is bar height - 8 high.
    auto* text = field->entryView(field->entries()[0].id);
    auto* chip = field->entryView(field->entries()[1].id);
    EXPECT_EQ(chip->x(), text->x() + text->width() + style::defaultSpacing);
    EXPECT_EQ(chip->height(), 40);
    type(2, "with it");
    const auto q = field->buildQuery();
    EXPECT_EQ(q.referenceText, " Compare reference_0 with it");
    EXPECT_EQ(q.references[0]["id"].stringValue(), "m1");
    clock.advance(300);
    snapshot(*field, "query-field-chip");
}

TEST_F(QueryField, EscapeClosesTheSearchRemovingItsEntryAndJoiningTheText) {
    paste(0, "left @right");
    ASSERT_EQ(shape(), (std::vector<std::string>{"t:left", "@", "t:right"}));
    clock.advance(200);
    ASSERT_TRUE(field->searchPanel());
    QTest::keyClick(edit(1), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_EQ(shape(), std::vector<std::string>{"t:leftright"});
    EXPECT_FALSE(field->searchPanel());
    EXPECT_EQ(panelCalls, (std::vector<bool>{true, false}));
    clock.advance(200);
    EXPECT_EQ(focusedIndex(), 0u);

    // With no search open only the panel flag is told.
    QTest::keyClick(edit(0), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_EQ(shape(), std::vector<std::string>{"t:leftright"});
    EXPECT_EQ(panelCalls, (std::vector<bool>{true, false, false}));
}

TEST_F(QueryField, BackspaceAtTheStartOfTextRemovesTheChipBeforeIt) {
    lineWithChip();
    const auto idsBefore = field->entries();
    edit(2)->setCursorPosition(0);
    QTest::keyClick(edit(2), Qt::Key_Backspace);
    EXPECT_EQ(shape(), std::vector<std::string>{"t:ab"});
    EXPECT_NE(field->entries()[0].id, idsBefore[0].id); // every removal renames the rest
    clock.advance(200);
    EXPECT_EQ(focusedIndex(), 0u);
}

TEST_F(QueryField, ForwardDeleteAtTheEndOfTextRemovesTheChipAfterIt) {
    lineWithChip();
    edit(0)->setCursorPosition(1);
    QTest::keyClick(edit(0), Qt::Key_Delete);
    EXPECT_EQ(shape(), std::vector<std::string>{"t:ab"});
}

TEST_F(QueryField, EmptyingATextEntryRemovesItUnlessItIsTheFirstOrTheLast) {
    lineWithChip();
    type(2, " @");
    clock.advance(200);
    model->setReference(item("m2", "Two"));
    clock.advance(200);
    type(4, "c");
    ASSERT_EQ(shape(), (std::vector<std::string>{"t:a", "#Pick", "t:b", "#Two", "t:c"}));
    QTest::keyClick(edit(2), Qt::Key_Backspace); // "b" emptied: it goes
    EXPECT_EQ(shape(), (std::vector<std::string>{"t:a", "#Pick", "#Two", "t:c"}));
    clock.advance(200);
    EXPECT_EQ(focusedIndex(), 0u); // the chip before it is no text: the nearest text entry
    QTest::keyClick(edit(3), Qt::Key_Backspace); // the last keeps its place
    EXPECT_EQ(shape(), (std::vector<std::string>{"t:a", "#Pick", "#Two", "t:"}));
    QTest::keyClick(edit(0), Qt::Key_Backspace); // and so does the first
    EXPECT_EQ(shape(), (std::vector<std::string>{"t:", "#Pick", "#Two", "t:"}));
}

TEST_F(QueryField, DeletingTheAtOfTheOnlyEntryLeavesOneEmptyTextEntry) {
    type(0, "@");
    ASSERT_EQ(shape(), std::vector<std::string>{"@"});
    QTest::keyClick(edit(0), Qt::Key_Backspace);
    EXPECT_EQ(shape(), std::vector<std::string>{"t:"});
}

TEST_F(QueryField, AChoiceForAnEntryThatWentReplacesNothingButIsStillReported) {
    type(0, "a @");
    model->idReference = "gone";
    model->setReference(item("m1", "Pick"));
    EXPECT_EQ(shape(), (std::vector<std::string>{"t:a", "@"}));
    EXPECT_NE(model->reference.value(), nullptr);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), " a");
}

TEST_F(QueryField, ASplitInTheMiddleOfTheLineKeepsItsPiecesBeforeTheChip) {
    lineWithChip();
    type(2, "x");
    edit(0)->setCursorPosition(1);
    paste(0, " @z");
    EXPECT_EQ(shape(), (std::vector<std::string>{"t:a", "@", "t:z", "#Pick", "t:bx"}));
    clock.advance(200);
    EXPECT_EQ(field->presentIdReferencesPanel(), field->entries()[1].id);
}

TEST_F(QueryField, SubmitEmptiesTheFieldOnlyWhenTheHostAccepts) {
    type(0, "keep me");
    accept = false;
    QTest::keyClick(edit(0), Qt::Key_Return);
    EXPECT_EQ(submitted, std::vector<std::string>{" keep me"});
    EXPECT_EQ(shape(), std::vector<std::string>{"t:keep me"});
    accept = true;
    QTest::keyClick(edit(0), Qt::Key_Return);
    EXPECT_EQ(shape(), std::vector<std::string>{"t:"});
    clock.advance(200);
    EXPECT_EQ(focusedIndex(), 0u);
}

// The Ask page's bar follows the pointer over the field. A click the window
// system reports on the text while the pointer itself is elsewhere (as a
// desktop tool clicks), then Return: the entry under the click goes, the bar
// hears the pointer leave, and lays out the new entry alone.
TEST_F(QueryField, SubmitAfterAClickOnTheTextWhileThePointerIsElsewhere) {
    QWidget window;
    window.resize(600, 200);
    field->setParent(&window);
    field->setGeometry(0, 0, 600, 48);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The pointer, as the window system reports it, at `at` in the window.
    int stamp = 0;
    const auto pointer = [&](QPoint at) {
        qt_handleMouseEvent(window.windowHandle(), at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                            Qt::NoModifier, stamp += 1000);
        QCoreApplication::processEvents();
    };
    const QPoint below(300, 150);
    QCursor::setPos(window.mapToGlobal(below));
    pointer(below);
    std::vector<bool> hovers;
    ViewHelpers::whenHovered(*field, [&](bool hovered) {
        hovers.push_back(hovered);
        field->setBarHovered(hovered);
    });
    type(0, "Who sends the notes?");
    QWidget* text = edit(0);
    pointer(text->mapTo(&window, text->rect().center()));
    ASSERT_EQ(hovers, std::vector<bool>{true});
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
    EXPECT_EQ(submitted, std::vector<std::string>{" Who sends the notes?"});
    EXPECT_EQ(shape(), std::vector<std::string>{"t:"});
    field->setParent(nullptr);
}

TEST_F(QueryField, TheHostHearsTheQueryOnceTypingSettles) {
    type(0, "hel");
    clock.advance(200);
    type(0, "lo");
    clock.advance(299);
    EXPECT_TRUE(changes.empty());
    clock.advance(1);
    EXPECT_EQ(changes, std::vector<std::string>{" hello"});
}

} // namespace
