#pragma once
// Holds a sampling timer and a count of over-limit samples, but measures
// nothing: the process keeps only the memory monitor running.
#include <memory>

#include <QTimer>

namespace velmora {

class CPUMonitor {
public:
    CPUMonitor() = default;

private:
    std::unique_ptr<QTimer> timer;  // never started
    double overLimitCount = 0;
};

} // namespace velmora
