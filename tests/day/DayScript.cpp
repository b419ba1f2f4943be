#include "day/DayScript.h"

#include <algorithm>

namespace velmora::test::day {

namespace {
constexpr int applications = 6;
}

int DayScript::second(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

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
    // Kills: one as the session is read back, about a third while an
    // upload waits for its answer, the rest anywhere.
    for (int i = 0; i < form.kills; ++i) {
        const auto kind = i == 0 ? Step::Kind::killInRestore : i % 3 == 1 ? Step::Kind::killInUpload : Step::Kind::kill;
        steps_.push_back({second(120, total - 120), kind, i});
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
