#include "Velmora/meetings/speakers/SpeakerNameChoicesViewModel.h"

#include <map>

#include <QString>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

std::shared_ptr<SpeakerNameChoicesViewModel> SpeakerNameChoicesViewModel::make() {
    auto model = std::shared_ptr<SpeakerNameChoicesViewModel>(new SpeakerNameChoicesViewModel());
    model->fetchEntities(model->query.value());
    std::weak_ptr<SpeakerNameChoicesViewModel> weak = model;
    model->query
        .sink([weak](const std::string& value) {
            if (auto self = weak.lock()) self->queryChanged(value);
        })
        .store(model->cancellables_);
    return model;
}

SpeakerNameChoicesViewModel::SpeakerNameChoicesViewModel()
    : debounce_(searchDebounceTimeMs / 1000.0, [this](const std::string& text) { fetchEntities(text); }) {}

SpeakerNameChoicesViewModel::~SpeakerNameChoicesViewModel() { debounce_.cancel(); }

void SpeakerNameChoicesViewModel::queryChanged(const std::string& value) {
    // The value at hand when subscribing was searched already.
    if (!skippedFirst_) {
        skippedFirst_ = true;
        lastQuery_ = value;
        return;
    }
    if (lastQuery_ == value) return;
    lastQuery_ = value;
    debounce_.send(value);
}

void SpeakerNameChoicesViewModel::fetchEntities(const std::string& text) {
    resultsLoadingState.send(LoadingState::loading());
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<SpeakerNameChoicesViewModel> weak = weak_from_this();
    auto request = Cloud::getEntities(text.empty() ? std::nullopt : std::optional<std::string>(text))
                       .callAsync([weak, generation](const Cloud::Result& result) {
                           if (!result) {
                               Log::error("failGetEntities", [] { return std::string("failed to get entities"); });
                               DispatchQueue::main().async([weak, generation, error = result.error()] {
                                   auto self = weak.lock();
                                   if (!self || self->generation_ != generation) return;
                                   self->resultsLoadingState.send(LoadingState::error(error));
                               });
                               return;
                           }
                           auto names = choices(*result);
                           DispatchQueue::main().async([weak, generation, names = std::move(names)]() mutable {
                               auto self = weak.lock();
                               if (!self || self->generation_ != generation) return;
                               self->results.send(std::move(names));
                               self->resultsLoadingState.send(LoadingState::success());
                           });
                       });
    // Replacing the handle cancels the older search.
    entityCancellable_ = std::move(request);
}

std::vector<std::string> SpeakerNameChoicesViewModel::choices(const JSON& body) {
    // By the canonical form; the first spelling met stands for it.
    std::map<std::string, std::string> distinct;
    for (const JSON& entity : body["entities"].arrayValue()) {
        std::optional<std::string> choice;
        if (auto name = entity["name"].string()) choice = std::move(name);
        else if (auto email = entity["email"].string()) choice = std::move(email);
        if (!choice) continue;
        std::string key = QString::fromStdString(*choice).normalized(QString::NormalizationForm_C).toStdString();
        distinct.emplace(std::move(key), std::move(*choice));
    }
    std::vector<std::string> out;
    out.reserve(distinct.size());
    for (auto& [key, text] : distinct) out.push_back(std::move(text));
    return out;
}

} // namespace velmora::app
