#pragma once
// E-mail addresses and identity-provider user ids never reach the log or
// analytics in the clear: a short, stable digest lets lines be correlated.
#include <string>
#include <string_view>

namespace velmora {

// "<redacted:1a2b3c4d>"
std::string redacted(std::string_view personal);

} // namespace velmora
