#include "Velmora/dot/widgets/ZidozerivAiGenerateViewModel.h"

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {

std::shared_ptr<ZidozerivAiGenerateViewModel> ZidozerivAiGenerateViewModel::make(std::string bundleIdentifier) {
    return std::shared_ptr<ZidozerivAiGenerateViewModel>(new ZidozerivAiGenerateViewModel(std::move(bundleIdentifier)));
}

bool ZidozerivAiGenerateViewModel::generate(const VmTextFieldQuery& query, bool refresh, bool recordUsage) {
    if (!streamEnded.value()) return false;
    responseState.send(AnswerState::loading());
    if (recordUsage) Telemetry::recordV2(telemetry::Command::velmora_dot_ws_operation_ran, {});
    const auto body = JSON::makeDictionary({
        {"type", JSON("generic")},
        {"vars", JSON::makeDictionary({{"prompt", JSON(query.referenceText)},
                                       {"application", JSON(bundleIdentifier)},
                                       {"references", JSON(JSON::Array(query.references))}})},
        {"op", JSON("custom")},
        {"refresh", JSON(refresh)},
    });
    streamEnded.send(false);
    const bool streamed = !optsOutOfStreaming();
    std::weak_ptr<ZidozerivAiGenerateViewModel> weak = weak_from_this();
    answer_.start("custom", body, streamed,
                  {[weak](const std::string& text) {
                       if (auto self = weak.lock()) self->responseState.send(AnswerState::success(text));
                   },
                   [weak, query](const std::string& text) {
                       auto self = weak.lock();
                       if (!self) return;
                       self->streamEnded.send(true);
                       auto history = self->previousResponses.value();
                       history.push_back({VelmoraKit::Util::generateBase62(12), query, text});
                       self->previousResponses.send(std::move(history));
                       // An answer without any piece still ends the loading animation.
                       if (self->responseState.value().is<AnswerState::Loading>()) self->responseState.send(AnswerState::success(text));
                   },
                   [weak, streamed](const AIWidgetError& error) {
                       if (!streamed) {
                           Log::error("failZidozerivAiGenerate",
                                      [&] { return "could not perform zidozeriv operation AI Generate: " + error.description; });
                       }
                       auto self = weak.lock();
                       if (!self) return;
                       self->responseState.send(AnswerState::error(error));
                       // A failed prompt ends its request: the next prompt is taken.
                       self->streamEnded.send(true);
                   }});
    return true;
}

} // namespace velmora::app
