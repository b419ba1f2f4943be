#pragma once
// The filters of memory search: their kinds and one value of a filter.
#include <optional>
#include <string_view>

#include <QString>

namespace velmora::app {

enum class FilterType { apps, people, organizations };
std::string_view rawValue(FilterType type);
std::optional<FilterType> filterTypeFromRaw(std::string_view raw);

// One value offered by a filter; its identity is its key.
struct FilterOption {
    QString key;  // for applications, the bundle identifier
    QString name; // the label shown
    bool selected = false;
    std::optional<QString> iconBlobId;

    bool operator==(const FilterOption& other) const { return key == other.key; }
    QString id() const { return key; }
    QString searchableContent() const { return name; }
};

} // namespace velmora::app
