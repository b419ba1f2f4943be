#pragma once
// Names of the custom attributes that rich texts carry next to their fonts
// and colours.
#include <string_view>

namespace velmora {

struct AttributedStringKey {
    static constexpr std::string_view id{"id"};
    static constexpr std::string_view type{"type"};
    static constexpr std::string_view name{"name"};
};

} // namespace velmora
