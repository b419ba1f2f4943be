#pragma once
// Lets test failures show JSON values as their compact text.
#include <ostream>

#include "VelmoraKit/core/JSON.h"

namespace velmora {

inline void PrintTo(const JSON& value, std::ostream* os) {
    if (auto text = value.rawString(WritingOptions{.fragmentsAllowed = true})) {
        *os << *text;
    } else {
        *os << "<" << value.description() << ">";
    }
    if (auto e = value.error()) *os << " (error " << errorCode(*e) << ")";
}

} // namespace velmora
