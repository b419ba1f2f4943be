#pragma once
// The meeting page's views against the fake backend: resources from the
// source tree, animations off, missing assets fail the test, the simulated
// pasteboard and clock.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "MeetingTestSupport.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/Gallery.h"
#include "support/RecordedEvents.h"

namespace velmora::app::test_support {

struct MeetingPageTest : ::testing::Test {
    MeetingEnvironment env;
    velmora::test::RecordedEvents events;
    std::shared_ptr<platform::sim::SimulatedPasteboard> pasteboard = platform::sim::SimulatedPasteboard::install();

    void SetUp() override {
        velmora::test::useSourceResources();
        Activity::setAnimationsEnabled(false);
        style::setMissingAssetHandler([](const std::string& message) { ADD_FAILURE() << message; });
        QCursor::setPos(-1000, -1000);
    }
    void TearDown() override {
        style::setMissingAssetHandler({});
        Activity::setAnimationsEnabled(true);
    }

    // The meeting loaded with everything its record names, and a loaded recording.
    struct Opened {
        std::shared_ptr<MeetingViewModel> meeting;
        std::shared_ptr<AudioPlayerViewModel> audio;
    };
    Opened open(const std::string& id, bool loadAudio) {
        Opened o{env.open(id), AudioPlayerViewModel::make()};
        EXPECT_TRUE(env.waitLoaded(*o.meeting));
        if (loadAudio) {
            o.audio->fetchAudio(id + "-audio");
            EXPECT_TRUE(velmora::test::drainMainQueue([&] { return o.audio->loadingState.value().finishedLoading(); }));
        }
        return o;
    }
    std::size_t count(telemetry::Command command) const { return events.of(command).size(); }
    std::string clipboardText() const {
        const auto items = pasteboard->items();
        if (items.size() != 1) return "<" + std::to_string(items.size()) + " items>";
        return items[0].dataForType(platform::kPasteboardTypeString).value_or("<none>").toStdString();
    }
};

inline MeetingBackend::Meeting withAudio(MeetingBackend::Meeting m) {
    m.audio = QByteArray(4096, 'a');
    return m;
}

} // namespace velmora::app::test_support
