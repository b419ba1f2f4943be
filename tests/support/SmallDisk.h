#pragma once
// A small file system for this process: no file may grow past `bytes` (the
// kernel's file size limit; a write past it fails with EFBIG, its signal
// ignored), as when the disk fills. Set in a process of the test's own (see
// OwnProcess.h): the limit holds for every file the process writes.
#include <cstdint>

namespace velmora::test {

void limitFileSizes(std::uint64_t bytes);

} // namespace velmora::test
