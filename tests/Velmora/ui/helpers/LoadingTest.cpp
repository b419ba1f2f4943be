// Loading placeholders, the loading-state view and images from web addresses.
#include <QBuffer>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "support/FakeBackend.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/SmallPng.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/RoundedCorners.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSourceResources();
        style::setAnimationsEnabled(false);
    }
};

TEST_F(LoadingTest, ShapesTakeTheirSizesOrTheOfferedSpace) {
    QWidget window;
    window.setFixedSize(300, 100);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* free = new LoadingShape(std::nullopt, std::nullopt, LoadingShape::roundedRectangle(8));
    row->addWidget(free);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(free->size(), QSize(300, 100));
    EXPECT_EQ(free->animation()->size(), QSize(300, 100));

    QWidget other;
    other.setFixedSize(400, 100);
    auto* column = new QVBoxLayout(&other);
    auto* fixed = new LoadingShape(200.0, 14.0, LoadingShape::roundedRectangle(4));
    column->addWidget(fixed);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_EQ(fixed->size(), QSize(200, 14));
    EXPECT_EQ(fixed->animation()->size(), QSize(200, 14));
}

TEST_F(LoadingTest, TheShimmerShowsOnlyInsideItsShape) {
    QWidget sheet;
    style::setBackgroundColor(sheet, Qt::white);
    auto* row = new QHBoxLayout(&sheet);
    row->setSpacing(12);
    auto* circle = new LoadingShape(40.0, 40.0, LoadingShape::circle());
    row->addWidget(circle);
    row->addWidget(new LoadingShape(150.0, 24.0, LoadingShape::roundedRectangle(6)));
    row->addWidget(new LoadingShape(80.0, 60.0, [](QSizeF s) {
        return RoundedCorners{12, 12, 0, 0}.path(QRectF(QPointF(), s));
    }));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QImage picture = circle->grab().toImage();
    EXPECT_EQ(picture.pixelColor(20, 20), style::hex("#CCCCD0"));
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::white));  // outside the circle
    test::snapshot(sheet, "loading-shapes");
}

TEST_F(LoadingTest, TheStateManagerShowsTheViewOfTheStatesCase) {
    auto* content = new QLabel("content");
    auto* loading = new QLabel("loading");
    auto* idle = new QLabel("idle");
    auto* error = new QLabel("error");
    LoadingStateManager manager(content, loading, idle, error);
    using State = GenericLoadingState<int, std::string>;
    EXPECT_EQ(manager.currentView(), idle);
    struct Case {
        State state;
        QWidget* shown;
    };
    for (const auto& [state, shown] : {Case{State::loading(), loading}, Case{State::success(3), content},
                                       Case{State::backgroundLoading(), content}, Case{State::error("x"), error},
                                       Case{State::idle(), idle}}) {
        manager.setState(state);
        EXPECT_EQ(manager.currentView(), shown) << shown->objectName().toStdString();
        EXPECT_EQ(static_cast<QLabel*>(manager.currentView())->text(), static_cast<QLabel*>(shown)->text());
    }
}

class RemoteImageTest : public LoadingTest {
protected:
    RemoteImage* make(const QString& path) {
        auto* placeholder = new QLabel("placeholder");
        placeholder->setObjectName("placeholder");
        return new RemoteImage(QUrl(backend.baseUrl() + path), placeholder, [](const QImage& image) {
            auto* label = new QLabel;
            label->setObjectName("content");
            label->setPixmap(QPixmap::fromImage(image));
            return label;
        });
    }
    // Serves the main thread until `requests` were made, then a little longer for their answers.
    bool settle(std::size_t requests) {
        const bool made = test::drainMainQueue([&] { return backend.requestCount() >= requests; },
                                               std::chrono::seconds(10));
        test::drainMainQueue([] { return false; }, std::chrono::milliseconds(300));
        return made;
    }
    test::FakeBackend backend;
};

TEST_F(RemoteImageTest, AReachableImageReplacesThePlaceholderAfterTwoFetches) {
    backend.on("GET", "/icon.png", test::FakeBackend::Reply::text(200, test::smallPng(QSize(8, 8)), "image/png"));
    std::unique_ptr<RemoteImage> view(make("/icon.png"));
    view->show();
    ASSERT_TRUE(test::drainMainQueue([&] { return view->content() != nullptr; }, std::chrono::seconds(10)))
        << backend.requestCount();
    EXPECT_TRUE(view->content()->isVisible());
    EXPECT_FALSE(view->placeholder()->isVisible());
    EXPECT_EQ(view->imageData()->size(), QSize(8, 8));
    // The content branch coming on screen fetches once more.
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(backend.requests("/icon.png").size(), 2u);

    // Out of sight and back: one new fetch, the stored image shown meanwhile.
    view->hide();
    view->show();
    EXPECT_TRUE(view->content()->isVisible());
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(backend.requests("/icon.png").size(), 3u);
}

TEST_F(RemoteImageTest, APageThatIsNoImageOrNoAnswerLeavesThePlaceholder) {
    backend.on("GET", "/page", test::FakeBackend::Reply::text(404, "<html>not found</html>", "text/html"));
    backend.on("GET", "/gone", test::FakeBackend::Reply::dropped());
    std::unique_ptr<RemoteImage> page(make("/page"));
    std::unique_ptr<RemoteImage> gone(make("/gone"));
    page->show();
    gone->show();
    ASSERT_TRUE(settle(2));
    for (RemoteImage* view : {page.get(), gone.get()}) {
        EXPECT_EQ(view->content(), nullptr);
        EXPECT_FALSE(view->imageData());
        EXPECT_TRUE(view->placeholder()->isVisible());
    }
    EXPECT_EQ(backend.requests("/page").size(), 1u);
}

TEST_F(RemoteImageTest, AFetchCompletingAfterTheViewIsGoneChangesNothing) {
    backend.on("GET", "/slow.png", test::FakeBackend::Reply::text(200, test::smallPng(QSize(8, 8)), "image/png").after(200));
    {
        std::unique_ptr<RemoteImage> view(make("/slow.png"));
        view->show();
        ASSERT_TRUE(test::drainMainQueue([&] { return backend.requestCount() >= 1; }, std::chrono::seconds(10)));
    }
    settle(1);  // the answer arrives for a view that no longer exists
    SUCCEED();
}

} // namespace
} // namespace velmora::app
