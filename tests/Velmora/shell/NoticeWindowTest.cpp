// The notices the program posts, on screen: a plain notice shows its texts
// and goes after a few seconds of the clock; one whose category has actions
// shows a button for each, which answers it; × puts it away; the newest few stay.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedCompositing.h"
#include "Velmora/shell/NoticeWindow.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

namespace velmora::app {
namespace {

using platform::NotificationRequest;
using velmora::test::drainMainQueue;

NotificationRequest notice(const std::string& id, const std::string& category, const std::string& title,
                           std::optional<std::string> subtitle = std::nullopt) {
    NotificationRequest r;
    r.identifier = id;
    r.content.categoryIdentifier = category;
    r.content.title = title;
    r.content.subtitle = std::move(subtitle);
    return r;
}

QStringList texts(QWidget* card, const char* name) {
    QStringList out;
    for (auto* label : card->findChildren<QLabel*>(name)) out << label->text();
    return out;
}

struct NoticeWindowTest : ::testing::Test {
    std::shared_ptr<platform::sim::SimulatedClock> clock = platform::sim::SimulatedClock::current();
    std::vector<std::pair<std::string, std::string>> answers; // action, request id
    std::unique_ptr<NoticeWindow> window;

    void SetUp() override {
        // The notice is drawn in the colours and fonts that ship.
        test::useSourceResources();
        clock->freeze();
        window = std::make_unique<NoticeWindow>(
            [] {
                return std::vector<platform::NotificationCategory>{
                    {.identifier = "DETECTED_MEETING", .actions = {{.identifier = "START_RECORDING", .title = "Start Recording"}}}};
            },
            [this](const std::string& action, const NotificationRequest& r) { answers.emplace_back(action, r.identifier); });
    }
    void TearDown() override {
        window.reset();
        clock->resume();
    }
};

TEST_F(NoticeWindowTest, APlainNoticeShowsItsTextsAndGoesAfterAFewSeconds) {
    window->post(notice("n1", "SAVED_TRANSCRIPTION", "Your transcription was automatically saved!", "Weekly sync"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(window->notices().size(), 1u);
    auto* card = window->notices()[0];
    EXPECT_EQ(texts(card, "noticeTitle"), QStringList{"Your transcription was automatically saved!"});
    EXPECT_EQ(texts(card, "noticeBody"), QStringList{"Weekly sync"});
    EXPECT_TRUE(card->findChildren<QWidget*>("noticeAction").isEmpty());
    // On its own ground, in the title's own colour.
    const QImage picture = card->grab().toImage();
    EXPECT_EQ(picture.pixelColor(QPoint(int(4 * picture.devicePixelRatio()), picture.height() / 2)), style::color("bone"));
    EXPECT_EQ(card->findChild<QLabel*>("noticeTitle")->palette().color(QPalette::WindowText), style::color("dark-headings"));
    test::snapshot(*window, "notice-window-saved");

    clock->advance(NoticeWindow::plainNoticeSeconds - 1);
    drainMainQueue();
    EXPECT_EQ(window->notices().size(), 1u);
    clock->advance(1.5);
    ASSERT_TRUE(drainMainQueue([&] { return window->notices().empty(); }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(answers.empty()) << "a notice that went by itself was not answered";
}

TEST_F(NoticeWindowTest, ActionsAnswerTheNoticeAndTheCrossPutsItAway) {
    window->post(notice("offer", "DETECTED_MEETING", "Transcribe this meeting?"));
    window->post(notice("saved", "SAVED_TRANSCRIPTION", "Your transcription was automatically saved!"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(window->notices().size(), 2u);
    EXPECT_EQ(texts(window->notices()[0], "noticeTitle"), QStringList{"Your transcription was automatically saved!"}) << "newest first";
    test::snapshot(*window, "notice-window-offer");

    // The offer stays while the clock runs, until it is answered.
    clock->advance(60);
    ASSERT_TRUE(drainMainQueue([&] { return window->notices().size() == 1u; }));
    // The application's own pill and cross, not the desktop's push buttons.
    EXPECT_TRUE(window->notices()[0]->findChildren<QPushButton*>().isEmpty());
    auto* start = window->notices()[0]->findChild<VmPillButton*>("noticeAction");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->accessibleName(), "Start Recording");
    EXPECT_EQ(start->labelView()->text(), "Start Recording");
    EXPECT_EQ(start->labelView()->font().family(), style::font("MatterSQTrial-Regular", 15).family());
    EXPECT_GE(start->width(), start->labelView()->fontMetrics().horizontalAdvance("Start Recording")) << "the title is not cut";
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::pair<std::string, std::string>{"START_RECORDING", "offer"}));
    ASSERT_TRUE(drainMainQueue([&] { return window->notices().empty(); }));

    window->post(notice("again", "DETECTED_MEETING", "Transcribe this meeting?"));
    auto* close = window->notices()[0]->findChild<VmButton*>("noticeClose");
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(answers.size(), 1u) << "put away unanswered";
    EXPECT_TRUE(window->notices().empty());
}

TEST_F(NoticeWindowTest, ANoticeArrivingWhileAnotherShowsStacksBothWhole) {
    // Without a compositor the window is cut to its cards: what shows is what the cut keeps.
    const auto shown = [&](QWidget* card) {
        const QRegion visible = window->mask().isEmpty() ? QRegion(window->rect()) : window->mask().intersected(window->rect());
        return visible.intersected(card->geometry()) == QRegion(card->geometry());
    };
    for (const bool blends : {true, false}) {
        SCOPED_TRACE(blends ? "compositor" : "no compositor");
        platform::sim::SimulatedCompositing::current()->setActive(blends);
        drainMainQueue();
        window->post(notice("saved", "SAVED_TRANSCRIPTION", "Your transcription was automatically saved!", "Weekly sync"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        drainMainQueue();
        const int oneHigh = window->height();
        window->post(notice("offer", "DETECTED_MEETING", "Transcribe this meeting?"));
        drainMainQueue();
        ASSERT_EQ(window->notices().size(), 2u);
        int stacked = 0;
        for (auto* card : window->notices()) {
            const auto title = card->findChild<QLabel*>("noticeTitle")->text().toStdString();
            const int whole = card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
            EXPECT_GE(card->height(), whole) << title << " is cut";
            EXPECT_TRUE(window->rect().contains(card->geometry())) << title << " lies outside the window";
            EXPECT_TRUE(shown(card)) << title << " is cut off the screen";
            stacked += card->height();
        }
        EXPECT_GT(window->height(), oneHigh);
        EXPECT_GE(window->height(), stacked);
        if (!blends) test::snapshotWithoutCompositor(*window, "notice-window-offer-arrives");

        // The older one going leaves the newer one whole, in a window of its height.
        clock->advance(NoticeWindow::plainNoticeSeconds + 1);
        ASSERT_TRUE(drainMainQueue([&] { return window->notices().size() == 1u; }));
        drainMainQueue();
        auto* offer = window->notices()[0];
        EXPECT_EQ(offer->height(), offer->hasHeightForWidth() ? offer->heightForWidth(offer->width()) : offer->sizeHint().height());
        EXPECT_EQ(window->height(), offer->height());
        EXPECT_TRUE(shown(offer));
        window->clear();
        drainMainQueue();
    }
    platform::sim::SimulatedCompositing::current()->setActive(true);
    drainMainQueue();
}

TEST_F(NoticeWindowTest, AWithdrawnNoticeGoesUnansweredAndTheOthersStay) {
    window->post(notice("saved", "SAVED_TRANSCRIPTION", "Your transcription was automatically saved!"));
    window->post(notice("offer", "DETECTED_MEETING", "Transcribe this meeting?"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drainMainQueue();
    window->withdraw({"offer", "unknown"});
    drainMainQueue();
    ASSERT_EQ(window->notices().size(), 1u);
    auto* left = window->notices()[0];
    EXPECT_EQ(texts(left, "noticeTitle"), QStringList{"Your transcription was automatically saved!"});
    // The window shrinks to the one left, which keeps its own height.
    EXPECT_EQ(left->height(), left->hasHeightForWidth() ? left->heightForWidth(left->width()) : left->sizeHint().height());
    EXPECT_EQ(window->height(), left->height());
    window->withdraw({"saved"});
    EXPECT_TRUE(window->notices().empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(answers.empty());
}

TEST_F(NoticeWindowTest, OnlyTheNewestFewStay) {
    for (int i = 0; i < NoticeWindow::maxNotices + 2; ++i) window->post(notice("n" + std::to_string(i), "DETECTED_MEETING", "Notice " + std::to_string(i)));
    ASSERT_EQ(window->notices().size(), std::size_t(NoticeWindow::maxNotices));
    EXPECT_EQ(texts(window->notices().front(), "noticeTitle"), QStringList{QString("Notice %1").arg(NoticeWindow::maxNotices + 1)});
    EXPECT_EQ(texts(window->notices().back(), "noticeTitle"), QStringList{"Notice 2"});
}

} // namespace
} // namespace velmora::app
