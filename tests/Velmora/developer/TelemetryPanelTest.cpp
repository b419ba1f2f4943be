// The telemetry panel over the real telemetry service: rows by recording
// order with their JSON, striped by id, the newest kept in view, the copy
// button's RTF and badge, the clear button; and the RTF the copies write.
#include <cmath>
#include <thread>

#include "DeveloperPanelsFixture.h"
#include "Velmora/developer/CopyableList.h"
#include "Velmora/developer/TelemetryPanel.h"
#include "Velmora/ui/helpers/Styles.h"

namespace velmora::app::test {
namespace {

using telemetry::Command;
using telemetry::MDKeys;

class TelemetryPanelTest : public DeveloperPanels {
protected:
    void TearDown() override {
        panel.reset();
        DeveloperPanels::TearDown();
    }
    void open() {
        panel = std::make_unique<TelemetryPanel>();
        show(*panel);
    }
    // Recorded on a thread of its own, as the application's services record.
    void record(Command command, std::map<MDKeys, JSON> data = {}) {
        const std::size_t before = model().events.size();
        std::thread([&] { Telemetry::record(command, data); }).join();
        ASSERT_TRUE(drainMainQueue([&] { return model().events.size() == before + 1; }));
        showRows(model().events);
    }
    TelemetryView::ViewModel& model() { return panel->viewModel(); }
    developer::CopyableList& list() { return panel->view().list(); }

    std::unique_ptr<TelemetryPanel> panel;
};

TEST_F(TelemetryPanelTest, RowsShowTheNameAndTheDataAsJSON) {
    Telemetry::record(Command::privacy_FAQ_opened); // before the panel: never shown
    open();
    record(Command::privacy_FAQ_opened);
    record(Command::audio_file_manual_uploaded, {{MDKeys::file_type, JSON("m4a")}, {MDKeys::source, JSON("client")}});
    record(Command::legal_notes_clicked, {{MDKeys::value, JSON(std::nan(""))}});
    record(Command::legal_notes_clicked, {{MDKeys::value, JSON("https://example.com/notes/a")}});
    ASSERT_EQ(model().events.size(), 4u);
    EXPECT_EQ(list().shown(0).title, QString("0 - privacy_FAQ_opened"));
    EXPECT_FALSE(list().shown(0).text) << "no data: the title alone";
    EXPECT_EQ(list().shown(1).title, QString("1 - audio_file_manual_uploaded"));
    const QString json = list().shown(1).text.value_or("");
    EXPECT_TRUE(json.contains("\"file_type\" : \"m4a\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"source\" : \"client\""));
    EXPECT_GE(json.count('\n'), 3) << "pretty-printed";
    EXPECT_EQ(list().shown(2).text, QString("unknown")) << "data that cannot be written";
    // Addresses read as addresses: slashes are not escaped.
    EXPECT_TRUE(list().shown(3).text.value_or("").contains("\"https://example.com/notes/a\""))
        << list().shown(3).text.value_or("").toStdString();
}

TEST_F(TelemetryPanelTest, RowsAreStripedByIdAndIdsStartAgainAfterAClear) {
    open();
    for (int i = 0; i < 3; ++i) record(Command::privacy_FAQ_opened);
    EXPECT_EQ(list().shown(0).background, QColor(Qt::white));
    EXPECT_EQ(list().shown(1).background, developer::CopyableList::stripeColor());
    EXPECT_EQ(list().shown(2).background, QColor(Qt::white));
    auto* clear = panel->findChild<QAbstractButton*>("clear");
    ASSERT_TRUE(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    showRows(model().events);
    EXPECT_EQ(model().events.size(), 0u);
    record(Command::legal_notes_clicked);
    EXPECT_EQ(model().events.rows()[0].id, 0);
    EXPECT_EQ(list().shown(0).title, QString("0 - legal_notes_clicked"));
    EXPECT_EQ(list().shown(0).background, QColor(Qt::white));
}

TEST_F(TelemetryPanelTest, BelowAShortListThePanelIsWhite) {
    open();
    record(Command::privacy_FAQ_opened);
    drainMainQueue();
    const QImage image = panel->grab().toImage();
    const QRect last = list().visualRect(list().model()->index(0, 0));
    const QPoint below = list().viewport()->mapTo(panel.get(), QPoint(list().viewport()->width() / 2, last.bottom() + 40));
    EXPECT_EQ(image.pixelColor(below * image.devicePixelRatio()), QColor(Qt::white));
    // The corners beside the clear button too.
    EXPECT_EQ(image.pixelColor(QPoint(2, image.height() - 2)), QColor(Qt::white));
}

TEST_F(TelemetryPanelTest, TheNewestRowIsKeptInView) {
    open();
    for (int i = 0; i < 40; ++i) record(Command::audio_file_manual_uploaded, {{MDKeys::file_type, JSON("wav")}});
    drainMainQueue();
    const QRect last = list().visualRect(list().model()->index(39, 0));
    EXPECT_TRUE(list().viewport()->rect().intersects(last));
    EXPECT_FALSE(list().viewport()->rect().intersects(list().visualRect(list().model()->index(0, 0))));
}

TEST_F(TelemetryPanelTest, CopyPutsTheNameAsRTFOnlyAndShowsTheBadgeForHalfASecond) {
    open();
    record(Command::privacy_FAQ_opened);
    record(Command::audio_file_manual_uploaded, {{MDKeys::file_type, JSON("m4a")}});
    const QRect row = list().visualRect(list().model()->index(1, 0));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().copyButtonRect(row).center());
    EXPECT_TRUE(list().badgeShowing(1));
    EXPECT_FALSE(list().badgeShowing(0));
    const auto clipboard = environment->clipboard();
    ASSERT_EQ(clipboard.size(), 1u) << "RTF only";
    ASSERT_TRUE(clipboard.count(platform::kPasteboardTypeRTF));
    EXPECT_EQ(clipboard.at(platform::kPasteboardTypeRTF), developer::rtfDocument("audio_file_manual_uploaded"));
    snapshot(*panel, "telemetry-panel-copied");
    // A second press does not move the first one's hiding.
    ASSERT_TRUE(advance(0.3));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().copyButtonRect(row).center());
    ASSERT_TRUE(advance(0.19));
    EXPECT_TRUE(list().badgeShowing(1));
    EXPECT_TRUE(advance(0.01, [&] { return !list().badgeShowing(1); }));
}

TEST_F(TelemetryPanelTest, EventsRecordedWhileClosedAreThereWhenShownAgain) {
    open();
    record(Command::privacy_FAQ_opened);
    panel->close();
    record(Command::legal_notes_clicked);
    panel->present();
    EXPECT_EQ(model().events.size(), 2u);
    EXPECT_EQ(panel->windowTitle(), "Telemetry Panel");
    EXPECT_EQ(panel->size(), QSize(400, 640));
}

TEST_F(TelemetryPanelTest, TheRichTextOfACopyEscapesItsSpecialCharacters) {
    struct Case {
        QString text;
        QByteArray body;
    };
    const std::vector<Case> cases = {
        {"audio_file_manual_uploaded", "audio_file_manual_uploaded"},
        {R"(C:\path\{x})", R"(C:\\path\\\{x\})"},
        {QString::fromUtf8("café €"), R"(caf\u233? \u8364?)"},
        {QString::fromUtf8("😀"), R"(\u-10179?\u-8704?)"},
        {"two\nlines", "two\\par\nlines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray rtf = developer::rtfDocument(c.text);
        EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
        EXPECT_TRUE(rtf.endsWith(c.body + "}")) << rtf.toStdString();
    }
}

// An empty panel says what will show there, and says it again once cleared.
TEST_F(TelemetryPanelTest, AnEmptyPanelSaysWhatWillShowThere) {
    open();
    ASSERT_EQ(model().events.size(), 0u);
    const auto ink = [&] {
        const QImage image = list().viewport()->grab().toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 160;
        return dark;
    };
    EXPECT_GT(ink(), 0) << "a blank white panel";
    snapshot(*panel, "telemetry-panel-empty");
    record(Command::privacy_FAQ_opened);
    model().clear();
    showRows(model().events);
    ASSERT_EQ(model().events.size(), 0u);
    EXPECT_GT(ink(), 0);
}

TEST_F(TelemetryPanelTest, Gallery) {
    open();
    record(Command::privacy_FAQ_opened);
    record(Command::audio_file_manual_uploaded, {{MDKeys::file_type, JSON("m4a")}, {MDKeys::source, JSON("client")}});
    record(Command::legal_notes_clicked, {{MDKeys::value, JSON("https://example.com/a-very-long-address/that/runs/past/the/edge/of/the/panel")}});
    record(Command::settings_shortcut_changed, {{MDKeys::value, JSON("open_DOR_inspector")}});
    snapshot(*panel, "telemetry-panel");
}

} // namespace
} // namespace velmora::app::test
