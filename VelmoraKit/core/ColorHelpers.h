#pragma once
// A colour value of our own (sRGB components and opacity, each 0...1), made
// from hex texts; views turn it into their toolkit's colour.
#include <string_view>

namespace velmora {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    // The toolkit's standard red, given where a hex text is refused.
    static const Color standardRed;

    // Hex text, trimmed of everything but letters and digits at both ends:
    // 8 characters AARRGGBB, 6 RRGGBB, 3 RGB (each digit times 17); any other
    // length gives the near-transparent near-black (1, 1, 0, alpha 1)/255.
    // Reading stops at the first non-hex character (nothing read is 0).
    static Color fromHex(std::string_view hex);

    // Six hex digits RRGGBB after trimming white space and one leading "#",
    // always opaque; any other length gives `standardRed`.
    static Color fromAppKitHex(std::string_view hex);

    bool operator==(const Color&) const = default;
};

} // namespace velmora
