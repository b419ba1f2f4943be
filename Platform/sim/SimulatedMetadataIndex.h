#pragma once
// A metadata index held in memory: tests give files attributes and text, and
// how long the text takes to arrive.
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/MetadataIndex.h"

namespace velmora::platform::sim {

class SimulatedMetadataIndex final : public MetadataIndex {
public:
    // Creates one, installs it as `MetadataIndex::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedMetadataIndex> install();
    ~SimulatedMetadataIndex() override;

    std::optional<std::map<std::string, Value>> attributes(const std::string& path) const override;
    void textContents(const std::string& path, std::function<void(std::optional<std::string>)> done) override;

    void setAttributes(const std::string& path, std::optional<std::map<std::string, Value>> attributes);
    void setText(const std::string& path, std::optional<std::string> text);
    // Seconds before each text answer arrives.
    void setTextDelay(double seconds);
    // Waits for every text answer already asked for.
    void finishPending();
    void reset();

private:
    mutable std::mutex lock_;
    std::map<std::string, std::map<std::string, Value>> attributes_;
    std::map<std::string, std::string> texts_;
    double delay_ = 0;
    std::vector<std::thread> pending_;
};

} // namespace velmora::platform::sim
