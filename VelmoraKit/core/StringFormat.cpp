#include "VelmoraKit/core/StringFormat.h"

namespace velmora {

std::string formatTexts(std::string_view format, const std::vector<std::string>& texts) {
    std::string out;
    out.reserve(format.size() + 16 * texts.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            const char d = format[i + 1];
            if (d == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            if (d == '@' && next < texts.size()) {
                out += texts[next++];
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

} // namespace velmora
