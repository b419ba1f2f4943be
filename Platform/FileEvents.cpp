#include "Platform/FileEvents.h"

#include "Platform/FacilitySlot.h"
#include "Platform/linux/InotifyFileEvents.h"

namespace velmora::platform {
namespace file_events {
namespace {

FacilitySlot<FileEvents>& slot() {
    static FacilitySlot<FileEvents> s([] { return std::make_shared<InotifyFileEvents>(); });
    return s;
}

} // namespace
} // namespace file_events

std::shared_ptr<FileEvents> FileEvents::shared() { return file_events::slot().get(); }
void FileEvents::install(std::shared_ptr<FileEvents> events) { file_events::slot().install(std::move(events)); }

} // namespace velmora::platform
