// The confirmation dialog and the button with a title.
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "Velmora/ui/controls/ButtonWithTitle.h"
#include "Velmora/ui/controls/ConfirmationView.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Modifiers.h"

using namespace velmora;
using namespace velmora::app;

class ConfirmationViewTest : public test::ControlsTest {
protected:
    std::unique_ptr<ConfirmationView> make(std::optional<QImage> image, std::optional<ConfirmationView::TextStyle> sub) {
        return std::make_unique<ConfirmationView>(image, "Delete this calendar?", sub, "Cancel", "Delete and disconnect",
                                                  80, 120, [this] { ++cancels; }, [this] { ++confirms; }, 420);
    }
    int cancels = 0;
    int confirms = 0;
};

TEST_F(ConfirmationViewTest, LayoutWithAndWithoutImageAndExplanation) {
    auto plain = make(std::nullopt, std::nullopt);
    ASSERT_TRUE(test::showAndWait(*plain));
    test::snapshot(*plain, "dialog-buttons-confirmation-plain");
    EXPECT_EQ(plain->width(), 420);
    EXPECT_EQ(plain->heading()->geometry().top(), 40);
    EXPECT_EQ(plain->heading()->geometry().left(), 28);
    EXPECT_EQ(plain->heading()->font().pixelSize(), 18);
    EXPECT_EQ(plain->explanation(), nullptr);
    EXPECT_EQ(plain->cancelButton()->geometry().top() - plain->heading()->geometry().bottom() - 1, 16 + 30);
    EXPECT_EQ(plain->height() - plain->confirmButton()->geometry().bottom() - 1, 16);
    // Exactly the widths given, trailing edge at the padding, 16 apart.
    EXPECT_EQ(plain->cancelButton()->size(), QSize(80, 36));
    EXPECT_EQ(plain->confirmButton()->size(), QSize(120, 36));
    // A title longer than its pill ends in "…" inside it, never cut mid-letter.
    auto* confirmLabel = dynamic_cast<ElidedText*>(plain->confirmButton()->labelView());
    ASSERT_NE(confirmLabel, nullptr);
    EXPECT_TRUE(confirmLabel->shownText().endsWith(QChar(0x2026))) << confirmLabel->shownText().toStdString();
    EXPECT_LE(confirmLabel->fontMetrics().horizontalAdvance(confirmLabel->shownText()), confirmLabel->width());
    EXPECT_EQ(plain->confirmButton()->geometry().right(), 420 - 28 - 1);
    EXPECT_EQ(plain->confirmButton()->geometry().left() - plain->cancelButton()->geometry().right() - 1, 16);
    EXPECT_EQ(plain->cancelButton()->colors().border, style::color("neutral-100")); // secondary
    EXPECT_EQ(plain->confirmButton()->colors().fill, style::color("links"));        // primary
    EXPECT_EQ(test::pixelAt(*plain, QPoint(1, 1)), style::color("neutral-25"));     // square corners: the fill is after the clip

    auto rich = make(style::image("trash"), ConfirmationView::Plain{"Events from it will no longer appear."});
    ASSERT_TRUE(test::showAndWait(*rich));
    test::snapshot(*rich, "dialog-buttons-confirmation-image-explanation");
    ASSERT_NE(rich->headingImage(), nullptr);
    EXPECT_EQ(rich->headingImage()->geometry().top(), 40);
    EXPECT_EQ(rich->headingImage()->templateTint(), style::color("dark-headings"));
    EXPECT_EQ(rich->heading()->geometry().top() - rich->headingImage()->geometry().bottom() - 1, 16);
    auto* explanation = dynamic_cast<Text*>(rich->explanation());
    ASSERT_NE(explanation, nullptr);
    EXPECT_EQ(explanation->font().pixelSize(), 15);
    EXPECT_EQ(explanation->lineSpacing(), 12);
    EXPECT_EQ(explanation->palette().color(QPalette::WindowText), style::color("dark-body"));

    auto attributed = make(std::nullopt, ConfirmationView::Attributed{"You will <b>leave</b> the thread."});
    EXPECT_EQ(attributed->explanation()->textFormat(), Qt::RichText);
    EXPECT_EQ(attributed->explanation()->text(), "You will <b>leave</b> the thread.");
}

TEST_F(ConfirmationViewTest, ReturnConfirmsOnceAndNothingCancelsButTheButton) {
    auto view = make(std::nullopt, ConfirmationView::Plain{"Sure?"});
    auto* field = new QLineEdit(view.get()); // focus inside the dialog, in a child
    view->layout()->addWidget(field);
    ASSERT_TRUE(test::showAndWait(*view));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(confirms, 1);
    for (auto key : {Qt::Key_Escape, Qt::Key_Space, Qt::Key_Backspace}) QTest::keyClick(field, key);
    EXPECT_EQ(cancels, 0);
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 2);
}

class ButtonWithTitleTest : public test::ControlsTest {
protected:
    ButtonWithTitle* make(const QString& text, bool withIcon, ButtonWithTitle::TextPosition position) {
        const ButtonWithTitle::Colors colors{style::color("dark-headings"), style::color("neutral-75"),
                                             style::color("neutral-00"), style::color("neutral-50")};
        auto* button = new ButtonWithTitle(text, withIcon ? std::optional<QImage>(style::image("mail")) : std::nullopt,
                                           [this] { ++clicks; }, colors, std::nullopt, std::nullopt, 20, position,
                                           {[this] { return enabled; }, {}});
        column->addWidget(button, 0, Qt::AlignLeft);
        return button;
    }
    void SetUp() override {
        ControlsTest::SetUp();
        column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
    }
    QWidget window;
    QVBoxLayout* column = nullptr;
    int clicks = 0;
    bool enabled = true;
};

TEST_F(ButtonWithTitleTest, ShapesByTitleIconAndPosition) {
    using P = ButtonWithTitle::TextPosition;
    auto* iconOnly = make("", true, P::leftIcon);
    auto* inside = make("Continue with Google", true, P::leftIcon);
    auto* alone = make("Log in", false, P::leftButton);
    auto* nothing = make("Log in", false, P::rightIcon);
    auto* beside = make("Google", true, P::rightButton);
    ASSERT_TRUE(test::showAndWait(window));
    test::snapshot(window, "dialog-buttons-buttons-with-title");

    ASSERT_NE(iconOnly->iconShape(), nullptr);
    EXPECT_EQ(iconOnly->iconShape()->size(), QSize(40, 40));
    EXPECT_EQ(iconOnly->iconShape()->findChild<ImageView*>("icon")->geometry().center(), QPoint(19, 19));

    EXPECT_EQ(inside->iconShape()->height(), 40);
    EXPECT_EQ(inside->titleShape(), nullptr); // the title is inside the icon's shape
    auto* insideTitle = inside->iconShape()->findChild<QLabel*>();
    ASSERT_NE(insideTitle, nullptr);
    EXPECT_LT(insideTitle->geometry().left(), inside->iconShape()->findChild<ImageView*>("icon")->geometry().left());

    EXPECT_EQ(alone->iconShape(), nullptr);
    ASSERT_NE(alone->titleShape(), nullptr);
    EXPECT_EQ(alone->titleShape()->height(), 40);
    EXPECT_EQ(alone->titleShape()->width(), int(std::ceil(stringWidth("Log in", NSFont::h5()) + 16)));

    EXPECT_EQ(nothing->iconShape(), nullptr); // the title would only show inside an icon's shape
    EXPECT_EQ(nothing->titleShape(), nullptr);

    ASSERT_NE(beside->titleShape(), nullptr);
    EXPECT_GT(beside->titleShape()->geometry().left(), beside->iconShape()->geometry().right() + 15); // 16 apart
}

TEST_F(ButtonWithTitleTest, HoverSwitchesTheFillAndDisabledClicksDoNothing) {
    auto* button = make("Resend email", true, ButtonWithTitle::TextPosition::rightIcon);
    ASSERT_TRUE(test::showAndWait(window));
    EXPECT_EQ(button->currentFill(), style::color("neutral-00"));
    QTest::mouseMove(button);
    EXPECT_EQ(button->currentFill(), style::color("neutral-50"));
    test::snapshot(window, "dialog-buttons-button-with-title-hovered");
    QTest::mouseMove(&window, QPoint(window.width() - 2, window.height() - 2));
    EXPECT_EQ(button->currentFill(), style::color("neutral-00"));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    enabled = false;
    const QImage before = button->grab().toImage();
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->grab().toImage(), before); // a disabled button looks the same
}
