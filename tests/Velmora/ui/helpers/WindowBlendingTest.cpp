// The floating surfaces on a screen without a compositing manager: each is
// drawn opaque and square, its window cut to it, so nothing of it shows
// black; when a manager starts they are see-through and round again, and the
// other way round. The gallery holds each as such a screen shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "Platform/sim/SimulatedCompositing.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/shell/NoticeWindow.h"
#include "Velmora/ui/controls/ConfirmationView.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/helpers/Popover.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

using namespace velmora;
using namespace velmora::app;
using velmora::platform::sim::SimulatedCompositing;

namespace {

void blend(bool blends) {
    SimulatedCompositing::current()->setActive(blends);
    test::drainMainQueue();
}

class WindowBlending : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSourceResources();
        blend(true);
    }
    void TearDown() override {
        for (auto* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == Alerts::objectName) window->deleteLater();
        }
        kept.clear();
        test::drainMainQueue();
        blend(true);
    }

    // A plain window for surfaces that belong to one, with a button to point at.
    QWidget& hostWindow() {
        auto window = std::make_unique<QWidget>();
        window->setObjectName("host");
        window->resize(520, 420);
        style::setBackgroundColor(*window, style::color("neutral-50"));
        auto* anchor = new QPushButton("Share", window.get());
        anchor->setObjectName("anchor");
        anchor->setGeometry(200, 60, 100, 30);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        kept.push_back(std::move(window));
        return *kept.back();
    }

    QWidget* popover() {
        QWidget& host = hostWindow();
        auto* popover = new Popover(&host, "blendingPopover");
        auto* label = new QLabel("Sources of this thread");
        label->setContentsMargins(16, 12, 16, 12);
        popover->column()->addWidget(label);
        popover->showAt(*host.findChild<QWidget*>("anchor"));
        return popover;
    }

    QWidget* tooltip() {
        auto panel = std::make_unique<PopoverPanel>();
        auto* label = new QLabel("Copy link");
        panel->setContent(new CustomPopoverContentView(label, std::nullopt, std::nullopt, TooltipSide::top, style::color("woodsmoke")));
        panel->adjustSize();
        panel->move(300, 200);
        panel->show();
        kept.push_back(std::move(panel));
        return kept.back().get();
    }

    QWidget* sheet() {
        QWidget& host = hostWindow();
        auto* presenter = new SheetPresenter(
            host,
            [] {
                return new ConfirmationView(std::nullopt, "Delete this thread?", ConfirmationView::Plain{"It cannot be brought back."},
                                            "Cancel", "Delete", 90, 90, {}, {}, 360);
            },
            {});
        presenter->setPresented(true);
        return presenter->sheet();
    }

    QWidget* alert() {
        Alerts::ask({"Velmora could not log you out.", "Please try again.", {"OK"}, true}, {});
        return QApplication::activeModalWidget();
    }

    QWidget* notices() {
        auto window = std::make_unique<NoticeWindow>(
            [] {
                return std::vector<platform::NotificationCategory>{
                    {.identifier = "OFFER", .actions = {{.identifier = "START", .title = "Start Recording"}}}};
            },
            [](const std::string&, const platform::NotificationRequest&) {});
        platform::NotificationRequest plain;
        plain.identifier = "saved";
        plain.content.title = "Recording saved";
        plain.content.body = "Weekly sync";
        window->post(plain);
        platform::NotificationRequest offer;
        offer.identifier = "offer";
        offer.content.categoryIdentifier = "OFFER";
        offer.content.title = "Transcribe this meeting?";
        window->post(offer);
        kept.push_back(std::move(window));
        return kept.back().get();
    }

    QWidget* menu() {
        auto menu = std::make_unique<QMenu>();
        menu->addAction("Open Velmora");
        auto* checked = menu->addAction("Record Meetings");
        checked->setCheckable(true);
        checked->setChecked(true);
        menu->addSeparator();
        menu->addMenu("Pause Velmora")->addAction("For 1 Hour");
        menu->addAction("Quit")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        menu->popup(QPoint(240, 160));
        kept.push_back(std::move(menu));
        return kept.back().get();
    }

    struct Surface {
        const char* name;
        QWidget* (WindowBlending::*show)();
    };
    static std::vector<Surface> surfaces() {
        return {{"popover", &WindowBlending::popover}, {"tooltip", &WindowBlending::tooltip}, {"sheet", &WindowBlending::sheet},
                {"alert", &WindowBlending::alert},     {"notices", &WindowBlending::notices}, {"menu", &WindowBlending::menu}};
    }

    QWidget* shown(const Surface& surface) {
        QWidget* window = (this->*surface.show)();
        EXPECT_NE(window, nullptr);
        if (!window) return nullptr;
        EXPECT_TRUE(window->isWindow());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        test::drainMainQueue();
        return window;
    }

    std::vector<std::unique_ptr<QWidget>> kept;
};

} // namespace

TEST_F(WindowBlending, EachSurfaceTurnsOpaqueWhenTheScreenStopsBlendingAndSeeThroughWhenItStartsAgain) {
    for (const auto& surface : surfaces()) {
        SCOPED_TRACE(surface.name);
        QWidget* window = shown(surface);
        ASSERT_NE(window, nullptr);
        // Round corners and soft shadows: see-through where a compositor blends them.
        EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_GT(test::seeThroughPixels(*window), 0);
        test::snapshot(*window, std::string("blending-") + surface.name);

        // Such a screen shows a see-through window's whole rectangle black,
        // its cut or not: the window is made again without an alpha channel.
        blend(false);
        EXPECT_FALSE(style::windowsBlend());
        EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_EQ(test::seeThroughPixels(*window), 0) << "black on a screen without a compositor";
        test::snapshotWithoutCompositor(*window, std::string("no-compositor-") + surface.name);

        blend(true);
        EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_GT(test::seeThroughPixels(*window), 0);
        EXPECT_TRUE(window->mask().isEmpty());
        window->hide();
        TearDown();
    }
}

TEST_F(WindowBlending, ASurfaceMadeWhileTheScreenDoesNotBlendIsOpaqueFromTheStart) {
    for (const auto& surface : surfaces()) {
        SCOPED_TRACE(surface.name);
        blend(false);
        QWidget* window = shown(surface);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_EQ(test::seeThroughPixels(*window), 0);
        blend(true);
        EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_GT(test::seeThroughPixels(*window), 0);
        window->hide();
        TearDown();
    }
}

TEST_F(WindowBlending, ListenersHearEachChangeOnceAndNotAfterTheirContextIsGone) {
    int heard = 0;
    auto context = std::make_unique<QObject>();
    style::whenBlendingChanges(*context, [&] { ++heard; });
    blend(false);
    blend(false);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(style::surfaceRadius(12), 0);
    blend(true);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(style::surfaceRadius(12), 12);
    context.reset();
    blend(false);
    EXPECT_EQ(heard, 2);
}
