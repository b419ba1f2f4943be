#pragma once
// What happens on a simulated working day, drawn from a seed: the order of
// the applications brought to the front, and when the selections, files,
// copies, browser tabs, kills and backend faults come. The same seed and
// form give the same day.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace velmora::test::day {

struct Form {
    const char* name;
    int hours;
    int kills;
    int unavailableStretches; // the backend answers 503
    int cutStretches;         // it breaks its answers off halfway
    int slowStretches;        // it takes seconds per answer
    int questions;
    int threads;
    int meetings;
    int memorySearches; // on the Memory page, one of them blocking a result and undoing it
};

inline constexpr Form shortForm{"short", 1, 3, 1, 0, 0, 5, 2, 1, 2};
inline constexpr Form longForm{"long", 8, 10, 3, 1, 1, 20, 5, 3, 6};

struct Step {
    enum class Kind {
        select,       // a text selection in the frontmost application
        copy,         // a selection copied to the clipboard
        file,         // a file created or changed in the user's folders
        tab,          // the browser extension reports the front tab
        kill,         // SIGKILL, then a start on the same profile
        killInUpload, // SIGKILL while an upload waits for its answer
        killInRestore, // SIGKILL as the next start reads its session back
        killInMeeting, // value: the meeting; SIGKILL while it is recorded, then a start as the meeting goes on
        faultStart,
        faultEnd,
        question,     // value: the question; it goes to thread value % threads
        threadChange, // value: 0 shares a thread, 1 and 2 rename one, 3 deletes one
        dot,          // value: 0 the summary, 1 text generation, 2 the card, 3 turned off
        meetingStart,  // value: the meeting
        meetingNote,   // a typed note on the running recording
        meetingBookmark,
        meetingMiddle, // half-way: the headset's sample rate changes
        meetingEnd,
        memorySearch,  // value: the search; the script's blockingSearch() also blocks a result and undoes it
    };
    int second = 0; // of the day
    Kind kind = Kind::select;
    int value = 0;  // which file, fault, thread, meeting...
};

struct Fault {
    enum class Kind { unavailable, cutMidBody, slow } kind;
    int from = 0; // seconds of the day
    int to = 0;
};

// A meeting of the day: Zoom recorded on its own, Teams offered and
// accepted, or Zoom on a headset whose sample rate changes half-way.
struct Meeting {
    enum class Kind { zoom, teamsOffered, headset } kind;
    int from = 0; // seconds of the day
    int to = 0;
    int killedAt = -1; // the second of the kill that cuts its recording, if one does
};

class DayScript {
public:
    DayScript(std::uint64_t seed, const Form& form);

    int seconds() const { return form_.hours * 3600; }
    const Form& form() const { return form_; }
    // The application brought to the front at each second, never the one already there.
    const std::vector<int>& fronts() const { return fronts_; }
    // The day's other steps, in the order of their seconds.
    const std::vector<Step>& steps() const { return steps_; }
    const std::vector<Fault>& faults() const { return faults_; }
    const std::vector<Meeting>& meetings() const { return meetings_; }
    // The memory search that blocks one of its results and undoes the block; -1 without searches.
    int blockingSearch() const { return blockingSearch_; }

private:
    int second(int from, int to);
    int secondWithBackend(int from, int to);

    Form form_;
    std::mt19937_64 random_;
    std::vector<int> fronts_;
    std::vector<Step> steps_;
    std::vector<Fault> faults_;
    std::vector<Meeting> meetings_;
    int blockingSearch_ = -1;
};

} // namespace velmora::test::day
