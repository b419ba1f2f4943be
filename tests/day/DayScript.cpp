#include "day/DayScript.h"

#include <algorithm>

namespace velmora::test::day {

namespace {
constexpr int applications = 6;
// Seconds of a recording cut by a kill, at least, before the kill and after
// it: both parts longer than the shortest recording kept (two minutes).
constexpr int keptLength = 150;
}

int DayScript::second(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

int DayScript::secondWithBackend(int from, int to) {
    // What the user does with the backend waits for it to take requests again,
    // as a person would: a second outside the stretches it refuses them.
    const auto refused = [&](int s) {
        return std::any_of(faults_.begin(), faults_.end(),
                           [&](const Fault& f) { return f.kind != Fault::Kind::slow && s >= f.from - 10 && s <= f.to + 30; });
    };
    for (int tries = 0; tries < 1000; ++tries) {
        const int s = second(from, to);
        if (!refused(s)) return s;
    }
    return to;
}

DayScript::DayScript(std::uint64_t seed, const Form& form) : form_(form), random_(seed) {
    const int total = seconds();
    fronts_.reserve(std::size_t(total));
    int front = 0;
    for (int s = 0; s < total; ++s) {
        front = (front + second(1, applications - 1)) % applications;
        fronts_.push_back(front);
    }
    // Faults each in a part of the day of its own, so they never overlap:
    // the day cut into as many slices as there are stretches.
    std::vector<Fault::Kind> kinds;
    for (int i = 0; i < form.unavailableStretches; ++i) kinds.push_back(Fault::Kind::unavailable);
    for (int i = 0; i < form.cutStretches; ++i) kinds.push_back(Fault::Kind::cutMidBody);
    for (int i = 0; i < form.slowStretches; ++i) kinds.push_back(Fault::Kind::slow);
    std::shuffle(kinds.begin(), kinds.end(), random_);
    const int slice = kinds.empty() ? total : total / int(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Minutes long; a slow backend costs real time, so its stretch is short.
        const int length = kinds[i] == Fault::Kind::slow ? second(60, 120) : second(180, 600);
        const int from = int(i) * slice + second(60, std::max(61, slice - length - 60));
        faults_.push_back({kinds[i], from, std::min(total - 60, from + length)});
        steps_.push_back({faults_.back().from, Step::Kind::faultStart, int(i)});
        steps_.push_back({faults_.back().to, Step::Kind::faultEnd, int(i)});
    }
    // Meetings, each in a part of the day of its own, minutes long, with
    // two notes and two bookmarks on the way. In one of them (with a third
    // kill to spare) the program is killed while it records, far enough
    // from both ends that the recording before and the one after are each
    // long enough to keep, after a note and a bookmark it must keep.
    const int cutMeeting = form.meetings > 0 && form.kills >= 3 ? second(0, form.meetings - 1) : -1;
    if (form.meetings > 0) {
        const int part = total / form.meetings;
        for (int i = 0; i < form.meetings; ++i) {
            const int length = second(300, std::min(1200, part / 3));
            const int from = i * part + second(120, part - length - 300);
            meetings_.push_back({Meeting::Kind(i % 3), from, from + length});
            steps_.push_back({from, Step::Kind::meetingStart, i});
            if (i == cutMeeting) {
                const int killedAt = second(from + keptLength, from + length - keptLength);
                meetings_.back().killedAt = killedAt;
                steps_.push_back({killedAt, Step::Kind::killInMeeting, i});
                steps_.push_back({second(from + 30, killedAt - 10), Step::Kind::meetingNote, i});
                steps_.push_back({second(from + 30, killedAt - 10), Step::Kind::meetingBookmark, i});
                // The others anywhere but right around the kill.
                for (const auto kind : {Step::Kind::meetingNote, Step::Kind::meetingBookmark}) {
                    int at = second(from + 30, from + length - 30);
                    while (at >= killedAt - 10 && at <= killedAt + 10) at = second(from + 30, from + length - 30);
                    steps_.push_back({at, kind, i});
                }
            } else {
                for (int n = 0; n < 2; ++n) {
                    steps_.push_back({second(from + 30, from + length - 30), Step::Kind::meetingNote, i});
                    steps_.push_back({second(from + 30, from + length - 30), Step::Kind::meetingBookmark, i});
                }
            }
            if (meetings_.back().kind == Meeting::Kind::headset) steps_.push_back({from + length / 2, Step::Kind::meetingMiddle, i});
            steps_.push_back({from + length, Step::Kind::meetingEnd, i});
        }
    }
    // Questions spread over the day, in order; then the threads shared,
    // renamed and deleted. Each is a minute or so of the user's.
    if (form.questions > 0) {
        std::vector<int> at;
        for (int q = 0; q < form.questions; ++q) at.push_back(secondWithBackend(60, total - 1200));
        std::sort(at.begin(), at.end());
        for (int q = 0; q < form.questions; ++q) steps_.push_back({at[std::size_t(q)], Step::Kind::question, q});
        const int changes = std::min(4, form.threads);
        for (int c = 0; c < changes; ++c) steps_.push_back({secondWithBackend(at.back() + 1, total - 600), Step::Kind::threadChange, c});
    }
    // The dot: its summary, text generation and card, each once, then
    // turned off for an application.
    int lastUse = 0;
    for (int d = 0; d < 3; ++d) {
        steps_.push_back({secondWithBackend(60, total - 600), Step::Kind::dot, d});
        lastUse = std::max(lastUse, steps_.back().second);
    }
    steps_.push_back({second(lastUse + 1, total - 120), Step::Kind::dot, 3});
    // Memory searches, each a minute or so of the user's, one of them
    // blocking a result and taking the block back.
    for (int m = 0; m < form.memorySearches; ++m) steps_.push_back({secondWithBackend(60, total - 600), Step::Kind::memorySearch, m});
    if (form.memorySearches > 0) blockingSearch_ = second(0, form.memorySearches - 1);
    // Kills: one as the session is read back, about a third while an
    // upload waits for its answer, one in a meeting (above), the rest
    // anywhere but in a meeting or while its recording is saved.
    const auto inMeeting = [&](int s) {
        return std::any_of(meetings_.begin(), meetings_.end(), [&](const Meeting& m) { return s >= m.from - 30 && s <= m.to + 180; });
    };
    for (int i = 0; i < form.kills; ++i) {
        if (i == 2 && cutMeeting >= 0) continue;
        const auto kind = i == 0 ? Step::Kind::killInRestore : i % 3 == 1 ? Step::Kind::killInUpload : Step::Kind::kill;
        int at = second(120, total - 120);
        while (inMeeting(at)) at = second(120, total - 120);
        steps_.push_back({at, kind, i});
    }
    // A few times an hour each: selections, copies, files, tabs.
    for (int h = 0; h < form.hours; ++h) {
        for (int i = 0; i < 6; ++i) steps_.push_back({h * 3600 + second(0, 3599), Step::Kind::select, i});
        for (int i = 0; i < 3; ++i) steps_.push_back({h * 3600 + second(0, 3599), Step::Kind::copy, i});
        for (int i = 0; i < 4; ++i) steps_.push_back({h * 3600 + second(0, 3599), Step::Kind::file, h * 4 + i});
        for (int i = 0; i < 6; ++i) steps_.push_back({h * 3600 + second(0, 3599), Step::Kind::tab, h * 6 + i});
    }
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.second < b.second; });
}

} // namespace velmora::test::day
