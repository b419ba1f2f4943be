// The dot's drawing: ring, disc and icon, the turning glow while recording,
// the shadows, and the small rows and key caps of the card.
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "DotTestSupport.h"
#include "Velmora/dot/DotVisuals.h"
#include "Velmora/dot/widgets/DotRowViews.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Rotating.h"

using namespace velmora;
using namespace velmora::app;

class DotVisualsTest : public test::DotViewTest {};

TEST_F(DotVisualsTest, RingDiscAndIconInTheFrame) {
    QWidget window;
    window.resize(120, 120);
    auto* dot = new DotMainView(false, &window);
    dot->move(20, 20);
    ASSERT_TRUE(test::showDot(window));
    EXPECT_EQ(dot->dotFrame().size(), QSize(44, 44));
    EXPECT_EQ(dot->dotFrame().center(), dot->rect().center());
    EXPECT_EQ(dot->glow(), nullptr);
    const QPointF centre = QRectF(dot->geometry()).center();
    // The ring: white two points in from the frame's edge.
    const QColor ring = test::pixelOf(window, centre + QPointF(22, 0));
    EXPECT_GT(ring.lightness(), 240);
    // The disc: coloured blobs, neither white nor the window's ground.
    const QColor disc = test::pixelOf(window, centre + QPointF(-12, 12));
    EXPECT_GT(disc.saturation(), 40) << disc.name().toStdString();
    test::snapshot(window, "dot-main");

    dot->setShadowed(false);
    test::snapshot(window, "dot-main-no-shadow");
    // Below the dot the shadow darkens the ground only while shadowed.
    const QColor bare = test::pixelOf(window, centre + QPointF(0, 29));
    dot->setShadowed(true);
    const QColor shaded = test::pixelOf(window, centre + QPointF(0, 29));
    EXPECT_LT(shaded.lightness(), bare.lightness());
}

TEST_F(DotVisualsTest, RecordingTurnsTheGlowAndStillDotComesBack) {
    Activity::setAnimationsEnabled(true);
    QWidget window;
    window.resize(120, 120);
    auto* dot = new DotMainView(true, &window);
    dot->move(20, 20);
    ASSERT_TRUE(test::showDot(window));
    ASSERT_NE(dot->glow(), nullptr);
    EXPECT_FALSE(dot->glow()->renderedImage().isNull());
    EXPECT_EQ(dot->glow()->size(), QSize(74, 74));
    ASSERT_NE(dot->glow()->rotating(), nullptr);
    EXPECT_EQ(dot->glow()->rotating()->rotation()->objectName(), "rotationAnimation");
    EXPECT_EQ(dot->glow()->rotating()->rotation()->duration(), 6500);
    EXPECT_EQ(dot->glow()->rotating()->rotation()->loopCount(), -1);
    Activity::setAnimationsEnabled(false);
    test::snapshot(window, "dot-main-glow");

    dot->setAnimate(false);
    EXPECT_EQ(dot->glow(), nullptr);
}

TEST_F(DotVisualsTest, GlowRenderingIsSeventyTwoPointsAtTheScreensRatio) {
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = InvokedDotGlowView::render(ratio);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(72, 72));
        EXPECT_EQ(image.size(), QSize(int(72 * ratio), int(72 * ratio)));
        // The halo shows beyond the ring; the corners stay clear.
        EXPECT_GT(image.pixelColor(QPoint(int(36 * ratio), int((36 - 25) * ratio))).alpha(), 40);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
}

TEST_F(DotVisualsTest, KeyCapAndWhiteRow) {
    QWidget window;
    window.resize(340, 120);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    int pressed = 0;
    auto* row = new WhiteRowOption("Summarize", "Get the key info from this page", QString("⌃⌥S"), [&] { ++pressed; });
    auto* plain = new WhiteRowOption("Summarize", "Get the key info from this page", std::nullopt, [] {});
    column->addWidget(row);
    column->addWidget(plain);
    ASSERT_TRUE(test::showDot(window));
    test::snapshot(window, "dot-white-rows");

    ASSERT_NE(row->shortcutView(), nullptr);
    EXPECT_EQ(plain->shortcutView(), nullptr);
    const double capWidth = VEKeyboardShortcutTextView::widthFor("⌃⌥S");
    EXPECT_EQ(row->shortcutView()->size(), QSize(int(std::ceil(capWidth - 8)), 24));
    // The cap at the trailing side, 16 in from the row's edge.
    EXPECT_EQ(row->shortcutView()->geometry().right(), row->width() - 16 - 1);
    EXPECT_EQ(row->titleView()->geometry().top(), 12);
    EXPECT_EQ(row->titleView()->text(), "Summarize");
    EXPECT_EQ(row->subtitleView()->text(), "Get the key info from this page");
    EXPECT_EQ(row->subtitleView()->geometry().bottom(), row->height() - 16 - 1);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(row->shortcutView(), Qt::LeftButton);
    EXPECT_EQ(pressed, 2);
}
