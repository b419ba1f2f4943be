#include "Platform/MetadataIndex.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedMetadataIndex.h"

namespace velmora::platform {
namespace metadata_index {
namespace {

FacilitySlot<MetadataIndex>& slot() {
    static FacilitySlot<MetadataIndex> s([] { return std::make_shared<sim::SimulatedMetadataIndex>(); });
    return s;
}

} // namespace
} // namespace metadata_index

std::shared_ptr<MetadataIndex> MetadataIndex::shared() { return metadata_index::slot().get(); }
void MetadataIndex::install(std::shared_ptr<MetadataIndex> index) { metadata_index::slot().install(std::move(index)); }

} // namespace velmora::platform
