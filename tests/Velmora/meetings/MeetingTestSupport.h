#pragma once
// A signed-in backend client on a fake backend that keeps meetings, and the
// meeting most tests open: a Zoom call with a transcript of three messages,
// a summary and notes.
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/sim/SimulatedAudioPlayer.h"
#include "Platform/sim/SimulatedClock.h"
#include "Velmora/meetings/AudioPlayerViewModel.h"
#include "Velmora/meetings/MeetingViewModel.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "VelmoraKit/system/System.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/MeetingBackend.h"

namespace velmora::app::test_support {

using velmora::test::MeetingBackend;

inline MeetingBackend::Meeting weeklySync(std::string id = "m1") {
    MeetingBackend::Meeting m;
    m.id = std::move(id);
    m.transcript = std::vector<MeetingBackend::Message>{
        {"Speaker_A", 0, 4, "Welcome to the réunion, everyone."},
        {"Speaker_B", 187, 200, "Speaker A asked for the numbers."},
        {"Speaker_A", 3725.7, 3730, "Thanks, that's all."},
    };
    m.summary = std::vector<MeetingBackend::Section>{{"Decisions", "Speaker A and Speaker_B agreed."}, {"Next", "Ship it."}};
    m.notes = "Bring the slides.";
    m.userSpeakers = {{"A", "Alice"}};
    m.systemSpeakers = {{"B", "Bob"}};
    return m;
}

// The clock stands still until a test moves it; players are simulated.
struct MeetingEnvironment {
    velmora::test::CloudEnvironment cloud;
    MeetingBackend meetings{cloud.backend};
    LearnVelmoraManager learn;
    std::shared_ptr<platform::sim::SimulatedClock> clock = std::make_shared<platform::sim::SimulatedClock>();
    std::shared_ptr<platform::sim::SimulatedAudioPlayback> playback = platform::sim::SimulatedAudioPlayback::install();

    MeetingEnvironment() {
        platform::Clock::install(clock);
        clock->freeze();
        cloud.auth->signIn();
    }
    ~MeetingEnvironment() {
        velmora::test::drainMainQueue();
        platform::AudioPlayer::install(nullptr);
        platform::Clock::install(nullptr);
    }

    // Moves the clock on and runs what its timers handed to the main queue.
    void advance(double seconds) {
        clock->advance(seconds);
        velmora::test::drainMainQueue();
    }

    std::shared_ptr<MeetingViewModel> open(const std::string& id) { return MeetingViewModel::make(id, learn); }

    // Until every file the record names has ended loading and its text is built.
    static bool waitLoaded(MeetingViewModel& model) {
        return velmora::test::drainMainQueue([&] {
            const auto m = model.meeting.value();
            if (m.is<MeetingViewModel::MeetingState::Error>()) return true;
            const auto* record = m.get<MeetingViewModel::MeetingState::Success>();
            if (!record) return false;
            auto ended = [](const auto& state) { return state.finishedLoading(); };
            if (record->value.sourceId && (!ended(model.source.value()) ||
                                           (model.source.value().template is<MeetingViewModel::SourceState::Success>() && !model.sourceText.value())))
                return false;
            if (record->value.summaryId && (!ended(model.summary.value()) ||
                                            (model.summary.value().template is<MeetingViewModel::SummaryState::Success>() && !model.summaryText.value())))
                return false;
            if (record->value.notesId && !ended(model.notesLoadingState.value())) return false;
            return true;
        });
    }

    // Files of the temporary folder whose names start with `prefix`.
    static std::vector<std::string> tempFiles(const std::string& prefix) {
        std::vector<std::string> out;
        const auto tmp = System::tmpDirectory();
        if (!tmp || !std::filesystem::exists(*tmp)) return out;
        for (const auto& e : std::filesystem::directory_iterator(*tmp)) {
            const auto name = e.path().filename().string();
            if (name.starts_with(prefix)) out.push_back(name);
        }
        return out;
    }
};

} // namespace velmora::app::test_support
