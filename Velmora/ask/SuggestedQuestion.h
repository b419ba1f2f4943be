#pragma once
// A question the Ask page offers for an empty thread, and the rule that
// reduces the backend's suggestions to at most four of them.
//
//   std::mt19937_64 random(seed);
//   auto questions = SuggestedQuestion::choose(answer, random);   // contextual, one per group, then meta
#include <array>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace velmora::app {

struct SuggestedQuestion {
    // The list of the backend's answer a question came from.
    enum class Group { graph, meetings, comms, domains, meta, contextual };
    static constexpr std::array<Group, 6> allGroups{Group::graph, Group::meetings, Group::comms,
                                                   Group::domains, Group::meta,     Group::contextual};
    static std::string_view rawValue(Group group);
    // Exactly the six lower-case names; anything else is no group.
    static std::optional<Group> group(std::string_view rawValue);

    static constexpr std::size_t maxCount = 4;

    std::string id; // 12 random base-62 characters, new for every question
    Group type = Group::meta;
    std::string text;
    bool operator==(const SuggestedQuestion&) const = default;

    // The backend's {"suggestions": {group: [text...]}} as at most four
    // questions: "contextual" strings in order, then one random string of
    // each of graph, meetings, comms and domains in a random order of the
    // groups, then "meta" values (as text) in order. `newId` gives each its id.
    static std::vector<SuggestedQuestion> choose(const JSON& answer, std::mt19937_64& random,
                                                 const std::function<std::string()>& newId);
    static std::vector<SuggestedQuestion> choose(const JSON& answer, std::mt19937_64& random);
};

} // namespace velmora::app

template <> struct std::hash<velmora::app::SuggestedQuestion> {
    std::size_t operator()(const velmora::app::SuggestedQuestion& q) const noexcept;
};
