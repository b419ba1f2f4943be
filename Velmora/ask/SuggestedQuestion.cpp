#include "Velmora/ask/SuggestedQuestion.h"

#include <algorithm>

#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {

std::string_view SuggestedQuestion::rawValue(Group group) {
    switch (group) {
    case Group::graph: return "graph";
    case Group::meetings: return "meetings";
    case Group::comms: return "comms";
    case Group::domains: return "domains";
    case Group::meta: return "meta";
    case Group::contextual: return "contextual";
    }
    return "meta";
}

std::optional<SuggestedQuestion::Group> SuggestedQuestion::group(std::string_view raw) {
    for (Group g : allGroups) {
        if (rawValue(g) == raw) return g;
    }
    return std::nullopt;
}

std::vector<SuggestedQuestion> SuggestedQuestion::choose(const JSON& answer, std::mt19937_64& random,
                                                         const std::function<std::string()>& newId) {
    const JSON suggestions = answer["suggestions"];
    const auto list = [&](Group g) {
        // Not an object, or not an array under the name: nothing.
        if (suggestions.type() != JSON::Type::dictionary) return JSON::Array{};
        return suggestions[std::string(rawValue(g))].arrayValue();
    };
    std::vector<SuggestedQuestion> out;
    const auto add = [&](Group g, std::string text) { out.push_back({newId(), g, std::move(text)}); };

    // Contextual first, in the backend's order; other values are used up without a question.
    for (const JSON& element : list(Group::contextual)) {
        if (out.size() >= maxCount) break;
        if (auto text = element.string()) add(Group::contextual, std::move(*text));
    }
    // One random pick from each of the other groups, the groups in random order.
    auto order = allGroups;
    std::shuffle(order.begin(), order.end(), random);
    for (Group g : order) {
        if (out.size() >= maxCount) break;
        if (g == Group::meta || g == Group::contextual) continue;
        const auto elements = list(g);
        if (elements.empty()) continue;
        std::uniform_int_distribution<std::size_t> pick(0, elements.size() - 1);
        if (auto text = elements[pick(random)].string()) add(g, std::move(*text));
    }
    // Meta fills what is left, every value as its text.
    for (const JSON& element : list(Group::meta)) {
        if (out.size() >= maxCount) break;
        add(Group::meta, element.stringValue());
    }
    return out;
}

std::vector<SuggestedQuestion> SuggestedQuestion::choose(const JSON& answer, std::mt19937_64& random) {
    return choose(answer, random, [] { return VelmoraKit::Util::generateBase62(12); });
}

} // namespace velmora::app

std::size_t std::hash<velmora::app::SuggestedQuestion>::operator()(const velmora::app::SuggestedQuestion& q) const noexcept {
    std::size_t seed = std::hash<std::string>{}(q.id);
    const auto combine = [&](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string_view>{}(velmora::app::SuggestedQuestion::rawValue(q.type)));
    combine(std::hash<std::string>{}(q.text));
    return seed;
}
