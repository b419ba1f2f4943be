#include "Velmora/memory/MemoryFilters.h"

namespace velmora::app {

std::string_view rawValue(FilterType type) {
    switch (type) {
    case FilterType::apps: return "apps";
    case FilterType::people: return "people";
    case FilterType::organizations: return "organizations";
    }
    return {};
}

std::optional<FilterType> filterTypeFromRaw(std::string_view raw) {
    for (auto type : {FilterType::apps, FilterType::people, FilterType::organizations}) {
        if (rawValue(type) == raw) return type;
    }
    return std::nullopt;
}

} // namespace velmora::app
