#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace velmora::test {

void limitFileSizes(std::uint64_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = rlim_t(bytes);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

} // namespace velmora::test
