// Frame shorthands, enabling, cursors, conditional transforms and shortcut events.
#include <limits>
#include <mutex>
#include <thread>

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/MainQueue.h"
#include "Velmora/ui/helpers/LayoutHelpers.h"

namespace velmora::app {
namespace {

TEST(LayoutHelpersTest, FrameShorthands) {
    QWidget view;
    view.resize(33, 44);
    frame(view, std::nullopt);
    EXPECT_EQ(view.minimumSize(), QSize(0, 0));
    frame(view, 20.0);
    EXPECT_EQ(view.minimumSize(), QSize(20, 20));
    EXPECT_EQ(view.maximumSize(), QSize(20, 20));

    QWidget bar;
    frameMaxWidth(bar, std::numeric_limits<double>::infinity(), 56.0);
    EXPECT_EQ(bar.maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(bar.minimumHeight(), 56);
    EXPECT_EQ(bar.maximumHeight(), 56);

    QWidget column;
    frameMaxHeight(column, 120.0, 300.0);
    EXPECT_EQ(column.minimumWidth(), 120);
    EXPECT_EQ(column.maximumWidth(), 120);
    EXPECT_EQ(column.maximumHeight(), 300);
}

TEST(LayoutHelpersTest, EnabledReachesControlsInside) {
    QWidget view;
    auto* button = new QPushButton("Go", &view);
    enabled(view, false);
    EXPECT_FALSE(button->isEnabled());
    enabled(view, true);
    EXPECT_TRUE(button->isEnabled());
}

TEST(LayoutHelpersTest, TheCursorIsPushedOnceAndPoppedOnce) {
    QWidget window;
    window.resize(200, 100);
    auto* target = new QWidget(&window);
    target->setGeometry(0, 0, 100, 100);
    auto* outside = new QWidget(&window);
    outside->setGeometry(100, 0, 100, 100);
    cursor(*target, Qt::PointingHandCursor);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int x = 5; x < 95; x += 10) QTest::mouseMove(target, QPoint(x, 50));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QTest::mouseMove(outside, QPoint(50, 50));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the stack is as it was
}

TEST(LayoutHelpersTest, ApplyIfTransformsOnlyWhenTheConditionHolds) {
    QWidget plainView;
    QWidget wrapper;
    auto wrap = [&](QWidget*) { return &wrapper; };
    EXPECT_EQ(applyIf(false, &plainView, wrap), &plainView);
    EXPECT_EQ(applyIf(true, &plainView, wrap), &wrapper);
}

// A stand-in shortcut registry: events are fired from another thread.
struct FakeShortcut {
    std::mutex lock;
    std::vector<std::function<void(ShortcutEventType)>> handlers;
    ShortcutEventStream stream() {
        return [this](std::function<void(ShortcutEventType)> yield) {
            std::lock_guard guard(lock);
            handlers.push_back(std::move(yield));
            const std::size_t index = handlers.size() - 1;
            return std::function<void()>([this, index] {
                std::lock_guard guard(lock);
                handlers[index] = nullptr;
            });
        };
    }
    void fire(std::vector<ShortcutEventType> events) {
        std::thread([&] {
            for (auto e : events) {
                std::lock_guard guard(lock);
                for (auto& h : handlers)
                    if (h) h(e);
            }
        }).join();
    }
    std::size_t live() {
        std::lock_guard guard(lock);
        return std::count_if(handlers.begin(), handlers.end(), [](auto& h) { return bool(h); });
    }
};

TEST(LayoutHelpersTest, ShortcutEventsRunInOrderWhileTheViewIsShown) {
    using E = ShortcutEventType;
    FakeShortcut shortcut;
    QWidget view;
    std::vector<E> all;
    int presses = 0;
    onShortcutEvent(view, shortcut.stream(), [&](E e) { all.push_back(e); });
    onShortcutEvent(view, shortcut.stream(), E::keyDown, [&] { ++presses; });
    EXPECT_EQ(shortcut.live(), 0u);  // registered only once shown
    view.show();
    EXPECT_EQ(shortcut.live(), 2u);
    shortcut.fire({E::keyDown, E::keyUp, E::keyDown, E::keyUp});
    test::drainMainQueue();
    EXPECT_EQ(all, (std::vector<E>{E::keyDown, E::keyUp, E::keyDown, E::keyUp}));
    EXPECT_EQ(presses, 2);

    view.hide();
    EXPECT_EQ(shortcut.live(), 0u);
    shortcut.fire({E::keyDown});
    test::drainMainQueue();
    EXPECT_EQ(presses, 2);
}

} // namespace
} // namespace velmora::app
