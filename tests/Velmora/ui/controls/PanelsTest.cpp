// Error views, the generic error panel and the card header.
#include <QLabel>
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "Platform/UserDefaults.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/controls/VmEverywhereHeaderView.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::app;

class ErrorViewTest : public test::ControlsTest {};

TEST_F(ErrorViewTest, TileTextsAndTheWideButton) {
    int retries = 0;
    VmErrorView view(style::image("warning-triangle"), "Could not load", "The meeting could not be loaded just now.",
                     QString("Try again"), [&] { ++retries; });
    view.resize(360, 420);
    ASSERT_TRUE(test::showAndWait(view));
    test::snapshot(view, "panels-error-view-with-button");
    ASSERT_NE(view.tile(), nullptr);
    EXPECT_EQ(view.tile()->size(), QSize(48, 48));
    EXPECT_EQ(view.tile()->findChild<ImageView*>("icon")->templateTint(), style::color("error"));
    EXPECT_EQ(view.titleView()->font().pixelSize(), 15);
    EXPECT_EQ(view.titleView()->palette().color(QPalette::WindowText), style::color("dark-headings"));
    EXPECT_EQ(view.titleView()->lineSpacing(), 12);
    EXPECT_EQ(view.subtitleView()->palette().color(QPalette::WindowText), style::color("dark-body"));
    // The title starts 24 + spacing below the tile.
    EXPECT_EQ(view.titleView()->geometry().top() - view.tile()->geometry().bottom() - 1, 24 + style::defaultSpacing);
    ASSERT_NE(view.button(), nullptr);
    EXPECT_EQ(view.button()->height(), 48);
    EXPECT_EQ(view.button()->geometry().left(), 16);
    EXPECT_EQ(view.button()->width(), 360 - 32);
    EXPECT_EQ(view.button()->accessibleName(), "Try again");
    QTest::mouseClick(view.button(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(retries, 1);
}

TEST_F(ErrorViewTest, NoEmptyTileNoButtonWithoutBothAndCentredWrapping) {
    const QString longText = QString("A long explanation that has to wrap over several lines. ").repeated(4);
    for (const int variant : {0, 1, 2}) {
        std::optional<QString> label = variant == 1 ? std::nullopt : std::optional<QString>("Retry");
        std::function<void()> action = variant == 2 ? std::function<void()>{} : [] {};
        VmErrorView view(std::nullopt, "Nothing here", longText, label, action);
        view.resize(320, 400);
        ASSERT_TRUE(test::showAndWait(view));
        EXPECT_EQ(view.tile(), nullptr);
        EXPECT_EQ(view.button() != nullptr, variant == 0) << variant;
        const QRect subtitle = view.subtitleView()->geometry();
        EXPECT_EQ(subtitle.left(), 32);
        EXPECT_EQ(subtitle.right(), 320 - 32 - 1);
        EXPECT_GT(subtitle.height(), 2 * view.subtitleView()->fontMetrics().height()); // wrapped
        EXPECT_TRUE(view.subtitleView()->alignment() & Qt::AlignHCenter);
        if (variant == 1) test::snapshot(view, "panels-error-view-text-only");
    }
}

TEST_F(ErrorViewTest, GenericPanelTellsALostConnectionApart) {
    const struct {
        std::optional<cloud::CloudError> error;
        const char* title;
    } cases[] = {
        {cloud::CloudError::serviceGone(), "No Internet Connection"},
        {cloud::CloudError::wrapped("The Internet connection appears to be offline."), "No Internet Connection"},
        {cloud::CloudError::wrapped("Could not connect to the server."), "No Internet Connection"},
        {cloud::CloudError::httpError(500), "Something Went Wrong"},
        {cloud::CloudError::jsonParseFailed(), "Something Went Wrong"},
        {std::nullopt, "Something Went Wrong"},
    };
    for (const auto& c : cases) {
        VmGenericErrorMessageView panel(c.error);
        EXPECT_EQ(panel.titleView()->text(), c.title);
        EXPECT_EQ(panel.subtitleView()->text(), std::string_view(c.title) == "No Internet Connection"
                                                   ? "Velmora can't connect to the Internet. Please try again."
                                                   : "Please Try Again");
        EXPECT_NE(panel.tile(), nullptr);
        EXPECT_EQ(panel.button(), nullptr);
    }
    VmGenericErrorMessageView offline(cloud::CloudError::serviceGone());
    offline.resize(360, 300);
    ASSERT_TRUE(test::showAndWait(offline));
    test::snapshot(offline, "panels-generic-error-offline");
}

class HeaderTest : public test::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(dir / "defaults.ini"));
    }
    void TearDown() override {
        VelmoraDefaults::setShared(nullptr);
        ControlsTest::TearDown();
    }
    test::TempDir dir;
};

TEST_F(HeaderTest, OnlyTheCloseButtonWhenNothingElseIsGiven) {
    int closes = 0;
    QWidget card;
    card.resize(340, 50);
    auto* header = new VmEverywhereHeaderView(std::nullopt, nullptr, {}, [&] { ++closes; }, {}, &card);
    header->setGeometry(0, 0, 340, 50);
    ASSERT_TRUE(test::showAndWait(card));
    EXPECT_EQ(header->height(), 50);
    EXPECT_EQ(header->backButton(), nullptr);
    EXPECT_EQ(header->expandButton(), nullptr);
    EXPECT_EQ(header->titleView(), nullptr);
    const QRect close = header->closeButton()->geometry();
    EXPECT_EQ(close.size(), QSize(20, 20));
    EXPECT_EQ(close.right(), 339);
    EXPECT_EQ(close.top(), 8 + (50 - 8 - 16 - 20) / 2);
    QTest::mouseClick(header->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(header->closeButton()->accessibleName(), "Close");
}

TEST_F(HeaderTest, BackIconTitleExpandAndTheStoredFlag) {
    int backs = 0, expands = 0;
    auto build = [&](const QString& title) {
        auto* icon = new ImageView(style::image("sparkles", QSizeF(20, 20), 2), ImageView::ContentMode::fit);
        icon->setFixedSize(20, 20);
        auto* header = new VmEverywhereHeaderView(title, icon, [&] { ++backs; }, [] {}, [&] { ++expands; });
        header->resize(340, 50);
        return std::unique_ptr<VmEverywhereHeaderView>(header);
    };
    auto header = build("Summary");
    ASSERT_TRUE(test::showAndWait(*header));
    test::snapshot(*header, "panels-header-full");
    EXPECT_EQ(header->expandButton()->imageName(), "expand-card"); // nothing stored yet
    EXPECT_EQ(header->titleView()->font().pixelSize(), 18);
    EXPECT_EQ(header->titleView()->palette().color(QPalette::WindowText), style::color("dark-headings"));
    QTest::mouseClick(header->backButton(), Qt::LeftButton);
    QTest::mouseClick(header->expandButton()->button(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(expands, 1);
    EXPECT_EQ(header->expandButton()->imageName(), "expand-card"); // the owner stores the flag, not the button

    VelmoraDefault<bool>(VelmoraDefaults::Keys::veDotsInvokedCardIsExpanded, false).setWrappedValue(true);
    auto rebuilt = build(QString("A very long title that would not fit beside the buttons of the header at all"));
    ASSERT_TRUE(test::showAndWait(*rebuilt));
    test::snapshot(*rebuilt, "panels-header-long-title-expanded");
    EXPECT_EQ(rebuilt->expandButton()->imageName(), "collapse-card");
    EXPECT_EQ(rebuilt->closeButton()->geometry().right(), 339); // the title gave way
    EXPECT_LE(rebuilt->titleView()->geometry().right(), rebuilt->expandButton()->geometry().left());
    EXPECT_TRUE(rebuilt->titleView()->shownText().endsWith(QChar(0x2026))) << rebuilt->titleView()->shownText().toStdString();
}
