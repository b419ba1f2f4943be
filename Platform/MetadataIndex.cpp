#include "Platform/MetadataIndex.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedMetadataIndex.h"

namespace velmora::platform {
namespace {

FacilitySlot<MetadataIndex>& slot() {
    static FacilitySlot<MetadataIndex> s([] { return std::make_shared<sim::SimulatedMetadataIndex>(); });
    return s;
}

} // namespace

std::shared_ptr<MetadataIndex> MetadataIndex::shared() { return slot().get(); }
void MetadataIndex::install(std::shared_ptr<MetadataIndex> index) { slot().install(std::move(index)); }

} // namespace velmora::platform
