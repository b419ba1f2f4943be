#include "Velmora/dot/widgets/SummarizerViewModel.h"

#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/sensors/Spotlight.h"

namespace velmora::app {
namespace {

using zudevoz::DOR;

// Files are read off the main thread: the index and the importer may take a while.
DispatchQueue& fileQueue() {
    static DispatchQueue queue(".SummarizerFiles");
    return queue;
}

// The longest start of `text` with at most `count` characters, cut between characters.
std::string capCharacters(std::string text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == count) {
            text.resize(i);
            break;
        }
        ++characters;
    }
    return text;
}

} // namespace

std::string SummarizerViewModel::content(const DOR& dor, const std::optional<std::string>& fileText) {
    std::string content = dor.title + "\n\n";
    const auto extracted = dor.data["extracted"].string();
    std::optional<std::string> body;
    if (dor.type == DOR::DORType::file) {
        body = fileText ? fileText : extracted;
    } else if (!dor.contentType || *dor.contentType == DOR::ContentType::article) {
        body = extracted;
    } else {
        body = dor.messagesToText();
    }
    // Without a body the title block goes twice.
    content += body ? *body : content;
    return capCharacters(std::move(content), maxContentLength);
}

void SummarizerViewModel::summarize(bool refresh) {
    result.send(AnswerState::loading());
    isFullResponse.send(false);
    answer_.stop();
    const auto run = ++run_;

    const auto dor = zudevoz::DORManager::frontmostDORSubject().value();
    if (!dor) {
        Log::error("summarizerFailExtractDOR", "failed to extract frontmost DOR for summarizer");
        result.send(AnswerState::error(AIWidgetError::from(VelmoraError::failExtractDOR())));
        return;
    }
    title.send(dor->title);
    application.send(dor->application);

    if (dor->type != DOR::DORType::file) {
        summarize(content(*dor, std::nullopt), refresh);
        return;
    }
    std::weak_ptr<SummarizerViewModel> weak = weak_from_this();
    auto send = [weak, run, dor, refresh](std::optional<std::string> text) {
        DispatchQueue::main().async([weak, run, dor, refresh, text = std::move(text)] {
            auto self = weak.lock();
            if (!self || self->run_ != run) return;
            self->summarize(content(*dor, text), refresh);
        });
    };
    const std::string path = dor->deepLink().toLocalFile().toStdString();
    fileQueue().async([path, send] {
        if (path.empty()) {
            send(std::nullopt);
            return;
        }
        zudevoz::Spotlight(path).fetchTextContents(maxContentLength, send);
    });
}

void SummarizerViewModel::summarize(const std::string& content, bool refresh) {
    Log::debug("running summarizer");
    const auto body = JSON::makeDictionary({
        {"type", JSON("highlight")},
        {"op", JSON("summarize")},
        {"vars", JSON::makeDictionary({{"content", JSON(content)}, {"application", JSON(application.value().value_or(""))}})},
        {"refresh", JSON(refresh)},
    });
    std::weak_ptr<SummarizerViewModel> weak = weak_from_this();
    answer_.start("highlight", body, true,
                  {[weak](const std::string& text) {
                       if (auto self = weak.lock()) self->result.send(AnswerState::success(text));
                   },
                   [weak](const std::string& text) {
                       auto self = weak.lock();
                       if (!self) return;
                       // An answer without any piece still ends the placeholder.
                       if (self->result.value().is<AnswerState::Loading>()) self->result.send(AnswerState::success(text));
                       self->isFullResponse.send(true);
                   },
                   [weak](const AIWidgetError& error) {
                       Log::error("failReceiveSummarizeVelmoraMessage", [&] { return "failed velmora response: " + error.description; });
                       if (auto self = weak.lock()) self->result.send(AnswerState::error(error));
                   }});
}

} // namespace velmora::app
