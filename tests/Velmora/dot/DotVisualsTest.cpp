// The dot's drawing: ring, disc and icon, the turning glow while recording,
// the shadows, and the small rows and key caps of the card.
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "../ui/controls/ControlsTestSupport.h"
#include <QBuffer>

#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/dot/DotVisuals.h"
#include "Velmora/dot/PillNotificationView.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/dot/widgets/DotRowViews.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Rotating.h"

using namespace velmora;
using namespace velmora::app;

class DotVisualsTest : public test::ControlsTest {};

TEST_F(DotVisualsTest, RingDiscAndIconInTheFrame) {
    QWidget window;
    window.resize(120, 120);
    auto* dot = new DotMainView(false, &window);
    dot->move(20, 20);
    ASSERT_TRUE(test::showAndWait(window));
    EXPECT_EQ(dot->dotFrame().size(), QSize(44, 44));
    EXPECT_EQ(dot->dotFrame().center(), dot->rect().center());
    EXPECT_EQ(dot->glow(), nullptr);
    const QPointF centre = QRectF(dot->geometry()).center();
    // The ring: white two points in from the frame's edge.
    const QColor ring = test::pixelAt(window, (centre + QPointF(22, 0)).toPoint());
    EXPECT_GT(ring.lightness(), 240);
    // The disc: coloured blobs, neither white nor the window's ground.
    const QColor disc = test::pixelAt(window, (centre + QPointF(-12, 12)).toPoint());
    EXPECT_GT(disc.saturation(), 40) << disc.name().toStdString();
    test::snapshot(window, "dot-main");

    dot->setShadowed(false);
    test::snapshot(window, "dot-main-no-shadow");
    // Below the dot the shadow darkens the ground only while shadowed.
    const QColor bare = test::pixelAt(window, (centre + QPointF(0, 29)).toPoint());
    dot->setShadowed(true);
    const QColor shaded = test::pixelAt(window, (centre + QPointF(0, 29)).toPoint());
    EXPECT_LT(shaded.lightness(), bare.lightness());
}

TEST_F(DotVisualsTest, RecordingTurnsTheGlowAndStillDotComesBack) {
    Activity::setAnimationsEnabled(true);
    QWidget window;
    window.resize(120, 120);
    auto* dot = new DotMainView(true, &window);
    dot->move(20, 20);
    ASSERT_TRUE(test::showAndWait(window));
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
    auto* row = new WhiteRowOption("Summarize", "Get the key info from this page", QString("Meta+Alt+S"), [&] { ++pressed; });
    auto* plain = new WhiteRowOption("Summarize", "Get the key info from this page", std::nullopt, [] {});
    column->addWidget(row);
    column->addWidget(plain);
    ASSERT_TRUE(test::showAndWait(window));
    test::snapshot(window, "dot-white-rows");

    ASSERT_NE(row->shortcutView(), nullptr);
    EXPECT_EQ(plain->shortcutView(), nullptr);
    const double capWidth = VEKeyboardShortcutTextView::widthFor("Meta+Alt+S");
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

TEST_F(DotVisualsTest, APillIsAsWideAsItsTextIconAndTheDotsRoom) {
    auto workspace = platform::sim::SimulatedWorkspace::install();
    QImage iconImage(64, 64, QImage::Format_ARGB32);
    iconImage.fill(QColor(40, 120, 220));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    iconImage.save(&buffer, "PNG");
    workspace->installApplication({"com.example.mail", "/Applications/Mail.app", {{"CFBundleName", "Mail"}}, png});

    using Pill = PillNotificationType;
    const double titleWidth = stringWidth("Open AI Highlighter", NSFont::body());
    const struct {
        const char* name;
        Pill pill;
        bool icon;
    } cases[] = {
        {"dot-pill-view-with-icon", Pill::highlighter("com.example.mail"), true},
        {"dot-pill-view-without-icon", Pill::highlighter("com.example.unknown"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PillNotificationView view(c.pill);
        // No shortcut stored: the text, the dot's 44 and 16, and 48 more with an icon.
        EXPECT_DOUBLE_EQ(view.pillWidth(), titleWidth + 44 + 16 + (c.icon ? 48 : 0));
        EXPECT_EQ(view.iconView() != nullptr, c.icon);
        EXPECT_EQ(view.shortcutView(), nullptr);
        EXPECT_EQ(view.pillFrame().height(), 50);
        EXPECT_EQ(view.titleView()->text(), "Open AI Highlighter");  // whole, not cut
        EXPECT_EQ(view.titleView()->font().pixelSize(), 15);
        EXPECT_EQ(view.titleView()->palette().color(QPalette::WindowText), style::color("dark-body"));
        // Its text begins past the dot's room: 16 + 32, and the icon's 30 + 8.
        EXPECT_EQ(view.titleView()->geometry().left() - view.pillFrame().left(), 48 + (c.icon ? 38 : 0));
        if (c.icon) {
            EXPECT_EQ(view.iconView()->size(), QSize(30, 30));
        }
        test::snapshot(view, c.name);
    }
    // A recording on a platform without an application shows the platform's picture.
    PillNotificationView meet(Pill::transcription(MeetingPlatform::gmeet, true));
    EXPECT_NE(meet.iconView(), nullptr);
    EXPECT_EQ(meet.titleView()->text(), QString::fromStdString(Pill::transcription(MeetingPlatform::gmeet, true).title()));
    test::snapshot(meet, "dot-pill-view-platform");
}
