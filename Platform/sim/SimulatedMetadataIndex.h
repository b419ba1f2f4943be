#pragma once
// A metadata index held in memory: tests give files attributes and the text
// the importer finds, and how long the importer takes. The importer writes
// its dump as the real one does: two lines about the import, then the
// attributes as an old-style property list.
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
    bool runImporter(const std::vector<std::string>& arguments, const std::string& outputPath,
                     std::function<void()> finished) override;

    void setAttributes(const std::string& path, std::optional<std::map<std::string, Value>> attributes);
    // The text the importer finds in the file; none: its dump has no text.
    void setText(const std::string& path, std::optional<std::string> text);
    // Seconds the importer runs before it ends.
    void setTextDelay(double seconds);
    // While unavailable the importer cannot be started.
    void setImporterAvailable(bool available);
    // The argument lists the importer was started with.
    std::vector<std::vector<std::string>> importerRuns() const;
    // Waits for every importer run already started.
    void finishPending();
    void reset();

private:
    mutable std::mutex lock_;
    std::map<std::string, std::map<std::string, Value>> attributes_;
    std::map<std::string, std::string> texts_;
    double delay_ = 0;
    bool importerAvailable_ = true;
    std::vector<std::vector<std::string>> runs_;
    std::vector<std::thread> pending_;
};

} // namespace velmora::platform::sim
