#include "Platform/FileEvents.h"

#include "Platform/FacilitySlot.h"
#include "Platform/linux/InotifyFileEvents.h"

namespace velmora::platform {
namespace {

FacilitySlot<FileEvents>& slot() {
    static FacilitySlot<FileEvents> s([] { return std::make_shared<InotifyFileEvents>(); });
    return s;
}

} // namespace

std::shared_ptr<FileEvents> FileEvents::shared() { return slot().get(); }
void FileEvents::install(std::shared_ptr<FileEvents> events) { slot().install(std::move(events)); }

} // namespace velmora::platform
