#pragma once
// The developer windows' tests: the source tree's fonts and images, no
// animations, a simulated desktop with a few applications that have icons,
// and helpers to click a list's rows and read a window's labels.
#include <QAbstractItemView>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>

#include "Platform/Bundle.h"
#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/developer/DeveloperLists.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

namespace velmora::app::test {

using namespace velmora::test;

// A square icon of one colour with a letter on it.
inline QByteArray iconPng(const QColor& color, const QString& letter) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
        p.setPen(Qt::white);
        QFont f;
        f.setPixelSize(36);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, letter);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The shipped fonts, colours and images beside another resources folder's
// configuration (the fake backend's), for views drawn in such a test.
inline void linkSourceResources(const std::filesystem::path& into) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources")) {
        const auto link = into / entry.path().filename();
        if (!std::filesystem::exists(link)) std::filesystem::create_symlink(entry.path(), link);
    }
}

// Fonts and images from the source tree (beside the fake backend's
// configuration when a test has one), no animations, a clipboard of its own
// and, unless a scenario owns the desktop, applications with icons.
struct PanelEnvironment {
    explicit PanelEnvironment(bool applications = true, bool backendResources = false) {
        if (backendResources) linkSourceResources(platform::Bundle::resourcesDirectory().value());
        else useSourceResources();
        style::setAnimationsEnabled(false);
        pasteboard = platform::sim::SimulatedPasteboard::install();
        // Time moves only when a test moves it.
        clock = platform::sim::SimulatedClock::current();
        clock->freeze();
        if (!applications) return;
        workspace = platform::sim::SimulatedWorkspace::install();
        workspace->installApplication({"com.apple.mail", "/Applications/Mail.app", {{"CFBundleName", "Mail"}}, iconPng(QColor(40, 120, 220), "M")});
        workspace->installApplication({"com.apple.Safari", "/Applications/Safari.app", {{"CFBundleName", "Safari"}}, iconPng(QColor(30, 160, 90), "S")});
        workspace->installApplication({"com.tinyspeck.slackmacgap", "/Applications/Slack.app", {{"CFBundleName", "Slack"}}, iconPng(QColor(120, 40, 140), "S")});
    }
    ~PanelEnvironment() {
        clock->resume();
        platform::Pasteboard::install(nullptr);
        drainMainQueue();
    }
    // What the clipboard holds, by type.
    std::map<std::string, QByteArray> clipboard() const {
        std::map<std::string, QByteArray> out;
        for (const auto& item : pasteboard->items())
            for (const auto& type : item.types()) out[type] = item.dataForType(type).value_or(QByteArray());
        return out;
    }

    // Moves the clock on, then serves the main queue until `done`.
    bool advance(double seconds, const std::function<bool()>& done = {}) {
        clock->advance(seconds);
        return drainMainQueue(done);
    }

    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
    std::shared_ptr<platform::sim::SimulatedPasteboard> pasteboard;
    std::shared_ptr<platform::sim::SimulatedClock> clock;
};

// The views follow their list a frame later: shown now.
template <class T> void showRows(developer::RecordList<T>& list) {
    list.flush();
    drainMainQueue();
}

inline void show(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}
// A click in the middle of a list's row, as a person makes it.
inline void clickRow(QAbstractItemView& list, int row) {
    const QModelIndex index = list.model()->index(row, 0);
    list.scrollTo(index);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
    drainMainQueue();
}
// The texts of a widget's visible labels, in tree order.
inline std::vector<std::string> labels(const QWidget& root) {
    std::vector<std::string> out;
    for (auto* l : root.findChildren<QLabel*>()) {
        if (l->isVisibleTo(&root) && !l->text().isEmpty()) out.push_back(l->text().toStdString());
    }
    return out;
}
inline std::string labelText(const QWidget& root, const char* objectName) {
    auto* l = root.findChild<QLabel*>(objectName);
    return l ? l->text().toStdString() : std::string("<none>");
}

class DeveloperPanels : public ::testing::Test {
protected:
    void SetUp() override {
        environment = std::make_unique<PanelEnvironment>();
        workspace = environment->workspace;
        pasteboard = environment->pasteboard;
    }
    void TearDown() override { environment.reset(); }
    bool advance(double seconds, const std::function<bool()>& done = {}) { return environment->advance(seconds, done); }

    std::unique_ptr<PanelEnvironment> environment;
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace;
    std::shared_ptr<platform::sim::SimulatedPasteboard> pasteboard;
};

} // namespace velmora::app::test
