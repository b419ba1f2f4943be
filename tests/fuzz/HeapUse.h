#pragma once
// Bytes the process holds through operator new, counted by this program's own
// operator new and delete, so a target can bound what one input makes it hold.
#include <cstddef>

namespace velmora::fuzz {

// Bytes held now.
std::size_t heapHeld();
// The most held since the last reset; a reset starts from what is held now.
std::size_t heapPeak();
void resetHeapPeak();

} // namespace velmora::fuzz
