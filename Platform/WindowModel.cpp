#include "Platform/WindowModel.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedWindowModel.h"

namespace velmora::platform {
namespace window_model {
namespace {

FacilitySlot<WindowModel>& slot() {
    static FacilitySlot<WindowModel> s([]() -> std::shared_ptr<WindowModel> { return sim::SimulatedWindowModel::make(); });
    return s;
}

} // namespace
} // namespace window_model

std::shared_ptr<WindowModel> WindowModel::shared() { return window_model::slot().get(); }
void WindowModel::install(std::shared_ptr<WindowModel> model) { window_model::slot().install(std::move(model)); }

void WindowModel::initialize(std::function<void(std::shared_ptr<WindowModel>)> ready,
                             std::function<void(const std::string& reason)> failed) {
    auto model = shared();
    model->whenReady([model, ready = std::move(ready)] { ready(model); }, std::move(failed));
}

} // namespace velmora::platform
