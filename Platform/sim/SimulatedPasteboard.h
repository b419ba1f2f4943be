#pragma once
// A clipboard held in memory.
#include <algorithm>
#include <mutex>

#include "Platform/Pasteboard.h"

namespace velmora::platform::sim {

class SimulatedPasteboard final : public Pasteboard {
public:
    // Creates one, installs it as `Pasteboard::general()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedPasteboard> install();

    void declareTypes(const std::vector<std::string>& types) override;
    bool setData(const QByteArray& data, const std::string& type) override;
    std::vector<PasteboardItem> items() const override;
    void writeItems(const std::vector<PasteboardItem>& items) override;

    // How many times the contents were replaced.
    int changeCount() const override;
    void reset();

private:
    mutable std::mutex lock_;
    std::vector<PasteboardItem> items_;
    int changeCount_ = 0;
};

} // namespace velmora::platform::sim
