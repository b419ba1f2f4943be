#include "Velmora/dot/TextSelectionOption.h"

#include "Platform/Pasteboard.h"
#include "Velmora/dot/widgets/PostedKeys.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {
namespace {

struct CachedOptions {
    QDateTime stored;
    std::vector<TextSelectionOption> options;
};
// One entry for every application; read and written on the main thread.
std::optional<CachedOptions>& cache() {
    static std::optional<CachedOptions> entry;
    return entry;
}

} // namespace

// ---- the list of operations

std::shared_ptr<TextSelectionViewModel> TextSelectionViewModel::make(std::string bundleIdentifier) {
    std::shared_ptr<TextSelectionViewModel> model(new TextSelectionViewModel(std::move(bundleIdentifier)));
    model->fetchOptions();
    return model;
}

void TextSelectionViewModel::clearCache() { cache().reset(); }

std::vector<TextSelectionOption> TextSelectionViewModel::decodeOptions(const JSON& answer) {
    std::vector<TextSelectionOption> out;
    for (const JSON& entry : answer["ops"].arrayValue()) {
        const auto command = entry[0].string();
        if (!command || command->empty()) continue;
        const JSON details = entry[1];
        TextSelectionOption option;
        option.id = VelmoraKit::Util::generateBase62(12);
        option.command = *command;
        option.label = details["label"].string().value_or(*command);
        if (const auto icon = details["icon"].string()) option.icon = QUrl(QString::fromStdString(*icon), QUrl::StrictMode);
        out.push_back(std::move(option));
    }
    return out;
}

void TextSelectionViewModel::fetchOptions() {
    if (const auto& cached = cache(); cached && cached->stored.secsTo(clockNow()) < cacheLifetime) {
        options.send(OptionsState::success(cached->options));
        return;
    }
    options.send(OptionsState::loading());
    auto self = shared_from_this();
    optionsCancellable_ = Cloud::getSupportedZidozerivOps("highlight").callAsync([self](cloud::Request::Result result) {
        if (!result) {
            Log::error("failFetchHighlightOptions", [&] { return "failed to fetch highlight operations " + result.error().description(); });
            DispatchQueue::main().async([self, error = result.error()] { self->options.send(OptionsState::error(AIWidgetError::from(error))); });
            return;
        }
        DispatchQueue::main().async([self, answer = std::move(*result)] {
            auto decoded = decodeOptions(answer);
            cache() = CachedOptions{clockNow(), decoded};
            self->options.send(OptionsState::success(std::move(decoded)));
        });
    });
}

// ---- one run

TextSelectionOptionViewModel::TextSelectionOptionViewModel(TextSelectionOption option, std::string bundleIdentifier)
    : option(std::move(option)), bundleIdentifier(std::move(bundleIdentifier)),
      textSelectionQ_(std::make_shared<DispatchQueue>(".TextSelectionQ")) {}

TextSelectionOptionViewModel::~TextSelectionOptionViewModel() = default;

void TextSelectionOptionViewModel::resetResponse() {
    isFullResponse.send(false);
    responseState.send(AnswerState::loading());
}

void TextSelectionOptionViewModel::copySelectedText(std::function<void(SelectedText)> completion) {
    auto pasteboard = platform::Pasteboard::general();
    const int before = pasteboard->changeCount();
    std::vector<platform::PasteboardItem> saved;
    for (const auto& item : pasteboard->items()) saved.push_back(NSPasteboard::copyItem(item));
    postedKeys::commandPress(KeyCodes::C);
    auto queue = textSelectionQ_;
    ClockTimer::after(copyWait, DispatchQueue::main(), [queue, pasteboard, before, saved = std::move(saved),
                                                        completion = std::move(completion)]() mutable {
        // The block keeps its queue: a queue going with its model drops what it
        // has not started, and the user's clipboard must come back whatever
        // happened to the model during the wait.
        queue->async([queue, pasteboard, before, saved = std::move(saved), completion = std::move(completion)] {
            const int copied = pasteboard->changeCount();
            const auto items = pasteboard->items();
            // Only what the application's copy put there is the selection.
            std::optional<std::string> text;
            if (copied != before && !items.empty() && !postedKeys::isConcealed(items.back())) {
                text = postedKeys::plainText(items.back());
            }
            if (!text) {
                completion(std::unexpected(VelmoraError::failDetectSelectedString()));
                return;
            }
            // The user's items go back unless someone copied again meanwhile.
            if (pasteboard->changeCount() == copied) pasteboard->writeItems(saved);
            completion(std::move(*text));
        });
    });
}

void TextSelectionOptionViewModel::run(bool refresh) {
    answer_.stop();
    const auto run = ++run_;
    std::weak_ptr<TextSelectionOptionViewModel> weak = weak_from_this();
    ClockTimer::after(runPause, DispatchQueue::main(), [weak, run, refresh] {
        auto self = weak.lock();
        if (!self || self->run_ != run) return;
        self->copySelectedText([weak, run, refresh](SelectedText selected) {
            DispatchQueue::main().async([weak, run, refresh, selected = std::move(selected)] {
                auto self = weak.lock();
                if (!self || self->run_ != run) return;
                if (!selected) {
                    self->responseState.send(AnswerState::error(AIWidgetError::from(selected.error())));
                    return;
                }
                self->send(*selected, refresh);
            });
        });
    });
}

void TextSelectionOptionViewModel::send(const std::string& text, bool refresh) {
    LearnVelmoraManager::shared().markTutorialCompleted(LearnVelmoraTutorial::Name::highlighter);
    responseState.send(AnswerState::loading());
    const auto body = JSON::makeDictionary({
        {"type", JSON(type)},
        {"op", JSON(option.command)},
        {"vars", JSON::makeDictionary({{"content", JSON(text)}, {"application", JSON(bundleIdentifier)}})},
        {"refresh", JSON(refresh)},
    });
    Log::debug([&] { return "running highlight:" + option.command + " in " + bundleIdentifier; });
    const bool streamed = !optsOutOfStreaming();
    std::weak_ptr<TextSelectionOptionViewModel> weak = weak_from_this();
    answer_.start(option.command, body, streamed,
                  {[weak](const std::string& answer) {
                       if (auto self = weak.lock()) self->responseState.send(AnswerState::success(answer));
                   },
                   [weak](const std::string& answer) {
                       auto self = weak.lock();
                       if (!self) return;
                       if (self->responseState.value().is<AnswerState::Loading>()) self->responseState.send(AnswerState::success(answer));
                       self->isFullResponse.send(true);
                   },
                   [weak, streamed, command = option.command](const AIWidgetError& error) {
                       if (streamed) {
                           Log::error("failReceiveHighlightVelmoraMessage", [&] { return "failed velmora response: " + error.description; });
                       } else {
                           Log::error("failRunHighlightOption:" + command,
                                      [&] { return "failed to run highlight operations " + error.description; });
                       }
                       if (auto self = weak.lock()) self->responseState.send(AnswerState::error(error));
                   }});
}

} // namespace velmora::app
