#include "VelmoraKit/ui/ImageHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "Platform/Bundle.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "support/FakeBackend.h"

using namespace velmora;
using platform::sim::SimulatedWorkspace;

namespace {

QImage solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QByteArray pngOf(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

TEST(ImageHelpersTest, IconIsLoadedOnceAndMissingAppsAreNotCached) {
    auto workspace = SimulatedWorkspace::install();
    EXPECT_FALSE(NSImage::getIconFor("com.example.notes").has_value());
    const int requestsBefore = workspace->iconRequests();

    workspace->installApplication({"com.example.notes", "/Applications/Notes.app", {}, pngOf(solid(32, 32, Qt::red))});
    auto first = NSImage::getIconFor("com.example.notes");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->width(), 32);
    EXPECT_EQ(first->bitmap().pixelColor(3, 3), QColor(Qt::red));
    auto second = NSImage::getIconFor("com.example.notes");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(workspace->iconRequests(), requestsBefore + 1);

    // Installed but the desktop has no icon for it.
    workspace->installApplication({"com.example.blank", "/Applications/Blank.app", {}, std::nullopt});
    EXPECT_FALSE(NSImage::getIconFor("com.example.blank").has_value());
}

TEST(ImageHelpersTest, FitIntoABoxByStepsOfOneTenth) {
    struct Case {
        double side;
        double expected;
    };
    const Case cases[] = {{32, 32 / 1.9}, {17, 17 / 1.1}, {10, 10}, {16, 16}};
    for (const auto& c : cases) {
        NSImage image(solid(static_cast<int>(c.side), static_cast<int>(c.side), Qt::blue));
        image.resizeToFit(16, 16);
        EXPECT_NEAR(image.width(), c.expected, 1e-9) << c.side;
        EXPECT_NEAR(image.height(), c.expected, 1e-9) << c.side;
        EXPECT_EQ(image.bitmap().width(), static_cast<int>(c.side)); // pixels untouched
    }
}

TEST(ImageHelpersTest, RedrawCropAndDataUrl) {
    NSImage image(solid(40, 20, Qt::green));
    auto small = image.resized(10, 5);
    EXPECT_EQ(small.bitmap().size(), QSize(10, 5));
    EXPECT_EQ(small.size(), QSizeF(10, 5));
    EXPECT_EQ(small.bitmap().pixelColor(5, 2), QColor(Qt::green));

    auto round = NSImage(solid(40, 40, Qt::green)).roundCorners(40, 40);
    EXPECT_EQ(round.bitmap().size(), QSize(40, 40));
    EXPECT_EQ(round.bitmap().pixelColor(0, 0).alpha(), 0);  // outside the ellipse
    EXPECT_EQ(round.bitmap().pixelColor(20, 20), QColor(Qt::green));

    auto url = NSImage(solid(2, 2, Qt::black)).base64encoded();
    ASSERT_TRUE(url.has_value());
    ASSERT_TRUE(url->starts_with("data:image/png;base64,"));
    const auto decoded = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(url->substr(22))), "PNG");
    EXPECT_EQ(decoded.size(), QSize(2, 2));
    EXPECT_EQ(NSImage().base64encoded(), std::nullopt);
}

TEST(ImageHelpersTest, ShippedImagesAndIconText) {
    platform::Bundle::setResourcesDirectory(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
    EXPECT_EQ(NSImage::defaultAppIcon().size(), QSizeF(64, 64));
    EXPECT_FALSE(NSImage::avatar().isNull());
    const auto& text = NSImage::defaultAppIconBase64Encoded();
    ASSERT_TRUE(text.starts_with("data:image/png;base64,"));
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(text.substr(22))), "PNG").isNull());
}

TEST(NSViewTest, BackgroundAndCorners) {
    QWidget view;
    view.resize(100, 60);
    NSView::setBackgroundColor(view, QColor("#123456"));
    EXPECT_TRUE(view.autoFillBackground());
    EXPECT_EQ(view.palette().color(view.backgroundRole()), QColor("#123456"));

    using C = CACornerMask::Corners;
    NSView::setCornerStyle(view, 3, {C::topLeft, C::bottomRight});
    EXPECT_FALSE(view.mask().contains(QPoint(0, 0)));    // rounded
    EXPECT_TRUE(view.mask().contains(QPoint(99, 0)));    // square
    EXPECT_FALSE(view.mask().contains(QPoint(99, 59)));  // rounded
    EXPECT_TRUE(view.mask().contains(QPoint(50, 30)));
    view.show();
    view.resize(200, 60); // the mask follows the size
    QApplication::processEvents();
    EXPECT_FALSE(view.mask().contains(QPoint(199, 59)));
    EXPECT_TRUE(view.mask().contains(QPoint(150, 30)));
}

TEST(TextFieldTest, NoFocusRingWhateverIsSet) {
    NSTextField::installNoFocusRingStyle(*qApp);
    QLineEdit field;
    NSTextField::setFocusRingType(field, NSTextField::FocusRingType::exterior);
    EXPECT_EQ(NSTextField::focusRingType(field), NSTextField::FocusRingType::none);
    field.ensurePolished();
    EXPECT_FALSE(field.testAttribute(Qt::WA_MacShowFocusRect));

    // The style draws nothing for a focus rectangle.
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QStyleOptionFocusRect option;
    option.rect = QRect(2, 2, 16, 16);
    option.palette = field.palette();
    qApp->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &field);
    painter.end();
    QImage blank(20, 20, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(canvas, blank);
}

namespace {

// Runs a download to its end on this thread's event loop.
std::optional<std::optional<NSImage>> download(const QUrl& url, qint64 maxBytes = NSImage::maxDownloadBytes) {
    std::optional<std::optional<NSImage>> result;
    NSImage::downloadFromURL(url, [&](std::optional<NSImage> image) { result = std::move(image); }, maxBytes);
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 20000);
    return result;
}

} // namespace

TEST(ImageDownloadTest, FetchesWithoutBlockingAndRefusesWhatItShould) {
    velmora::test::FakeBackend backend;
    const QByteArray png = pngOf(solid(3, 2, Qt::red));
    backend.on("GET", "/avatar.png", velmora::test::FakeBackend::Reply::text(200, png, "image/png"));
    backend.on("GET", "/not-an-image", velmora::test::FakeBackend::Reply::text(200, "hello"));
    backend.on("GET", "/big.png", velmora::test::FakeBackend::Reply::text(200, QByteArray(4096, 'x'), "image/png"));
    const QUrl base = backend.baseUrl();

    auto image = download(base.resolved(QUrl("/avatar.png")));
    ASSERT_TRUE(image.has_value());
    ASSERT_TRUE(image->has_value());
    EXPECT_EQ((*image)->size(), QSizeF(3, 2));

    struct Case {
        QUrl url;
        qint64 maxBytes;
    };
    const Case refused[] = {
        {base.resolved(QUrl("/missing.png")), NSImage::maxDownloadBytes},
        {base.resolved(QUrl("/not-an-image")), NSImage::maxDownloadBytes},
        {base.resolved(QUrl("/big.png")), 1024},
        {QUrl("http://example.com/avatar.png"), NSImage::maxDownloadBytes}, // plain http off this machine
        {QUrl("file:///etc/passwd"), NSImage::maxDownloadBytes},
    };
    for (const auto& c : refused) {
        auto r = download(c.url, c.maxBytes);
        ASSERT_TRUE(r.has_value()) << c.url.toString().toStdString();
        EXPECT_FALSE(r->has_value()) << c.url.toString().toStdString();
    }

    std::optional<std::optional<NSImage>> avatar;
    NSImage::getAvatar(std::nullopt, [&](std::optional<NSImage> i) { avatar = std::move(i); });
    EXPECT_FALSE(avatar.has_value()); // never synchronously
    EXPECT_TRUE(QTest::qWaitFor([&] { return avatar.has_value(); }, 20000));
    ASSERT_TRUE(avatar.has_value());
    EXPECT_FALSE(avatar->has_value());
}
