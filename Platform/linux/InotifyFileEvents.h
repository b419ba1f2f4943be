#pragma once
// File event streams over inotify. One inotify instance and one thread serve
// every stream of the process; each stream watches its folder and, as they
// appear, the folders below it that it descends into.
//
// Changes are reported as: created → ItemCreated, deleted → ItemRemoved,
// moved (either end) → ItemRenamed, written and closed → ItemModified,
// attributes → ItemInodeMetaMod, with ItemIsFile or ItemIsDir. inotify does
// not say who made a change, so IgnoreSelf cannot be honoured, and a clone is
// a plain creation.
#include <memory>

#include "Platform/FileEvents.h"

namespace velmora::platform {

class InotifyFileEvents final : public FileEvents {
public:
    InotifyFileEvents();
    ~InotifyFileEvents() override;

    std::shared_ptr<FileEventStream> createStream(const std::filesystem::path& folder, double latencySeconds, std::uint32_t createFlags,
                                                  Descend descend, Callback callback) override;

    // Folders watched now, over all streams.
    std::size_t watchedFolders() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace velmora::platform
