#include "Velmora/ask/AskVelmoraViewModel.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "Platform/Pasteboard.h"
#include "Platform/SharedApplication.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/UserMessage.h"
#include "Velmora/ask/VelmoraResponseMessage.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/cloud/EventSource.h"
#include "VelmoraKit/cloud/StreamedText.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/KeyEvents.h"

namespace velmora::app {

using RequestState = VelmoraResponseMessage::RequestState;

// One answer's stream: the answer it fills and the text received so far,
// shown to the answer in merged steps and held to the stream's bounds.
struct AskVelmoraViewModel::Stream {
    std::uint64_t number = 0;
    std::shared_ptr<VelmoraResponseMessage> answer;
    std::unique_ptr<cloud::StreamedText> text;
    bool ended = false;
};

namespace ask_velmora_view_model {
namespace {

using Self = std::weak_ptr<AskVelmoraViewModel*>;

template <class F> void onMain(const Self& self, F&& work) {
    DispatchQueue::main().async([self, work = std::forward<F>(work)]() mutable {
        if (auto alive = self.lock()) work(**alive);
    });
}

} // namespace
} // namespace ask_velmora_view_model

AskVelmoraViewModel& AskVelmoraViewModel::shared() {
    static auto* model = new AskVelmoraViewModel(AskVelmoraThreadManager::shared()); // lives for the whole process
    return *model;
}

AskVelmoraViewModel::AskVelmoraViewModel(AskVelmoraThreadManager& manager)
    : manager_(manager), self_(std::make_shared<AskVelmoraViewModel*>(this)) {}

AskVelmoraViewModel::~AskVelmoraViewModel() {
    self_.reset();
    if (streamEventSource_) streamEventSource_->disconnect();
}

void AskVelmoraViewModel::select(const AskVelmoraThreadPartialPtr& next) {
    const auto open = thread.value();
    if ((next && open && next->id == open->id) || (!next && !open)) return;
    Log::debug([&] { return "thread updated from " + (open ? open->id : std::string("nil")) + " -> " + (next ? next->id : std::string("nil")); });
    partial_ = next;
    thread.send(nullptr);
    endCurrentStream();
    if (next) {
        loadThreadDetails(next->id);
    } else {
        threadLoadingState.send(LoadingState::idle());
    }
}

void AskVelmoraViewModel::loadThreadDetails(const std::string& id) {
    Log::debug([&] { return "fetching thread details for " + id; });
    if (const auto open = thread.value(); !open || open->id != id) threadLoadingState.send(LoadingState::loading());
    const ask_velmora_view_model::Self self = self_;
    manager_.getThreadDetails(id, [self](AskVelmoraThreadManager::DetailsResult result) {
        auto alive = self.lock();
        if (!alive) return;
        AskVelmoraViewModel& m = **alive;
        if (result) {
            m.thread.send(*result);
            m.threadLoadingState.send(LoadingState::success());
        } else {
            m.threadLoadingState.send(LoadingState::error(result.error()));
        }
    });
}

void AskVelmoraViewModel::clearThread() {
    const auto open = thread.value();
    if (!open) return;
    // The title may be the user's question: the log names the thread only.
    Log::debug([&] { return "cleared thread: " + open->id; });
    Telemetry::record(telemetry::Command::ask_velmora_chat_cleared);
    endCurrentStream();
    queryLoadingState.send(LoadingState::idle());
    threadLoadingState.send(LoadingState::loading());
    const ask_velmora_view_model::Self self = self_;
    threadCancellable_ = Cloud::clearThread(open->id).callAsync([self](const Cloud::Result& r) {
        if (!r) {
            Log::error("failClearThread", [&] { return "failed to clear thread " + r.error().description(); });
            ask_velmora_view_model::onMain(self, [error = r.error()](AskVelmoraViewModel& m) { m.threadLoadingState.send(LoadingState::error(error)); });
            return;
        }
        ask_velmora_view_model::onMain(self, [](AskVelmoraViewModel& m) {
            if (auto current = m.thread.value()) current->messages.send({});
            m.threadLoadingState.send(LoadingState::success());
        });
    });
}

bool AskVelmoraViewModel::ask(const VmTextFieldQuery& query, bool refresh, bool fromSuggestion) {
    const auto state = queryLoadingState.value();
    if (!state.is<LoadingState::Idle>() && !state.is<LoadingState::Error>()) return false;
    if (!hasQueryContent(query.text)) {
        platform::SharedApplication::shared()->beep();
        return false;
    }
    const auto open = thread.value();
    if (!open) return false;

    // A stream still open belongs to an earlier question: it stops here.
    endCurrentStream();
    auto stream = std::make_shared<Stream>();
    stream->number = ++streams_;
    stream->answer = std::make_shared<VelmoraResponseMessage>("", std::vector<VelmoraResponseSource>{}, RequestState::started);
    auto messages = open->messages.value();
    messages.push_back(std::make_shared<UserMessage>(query));
    messages.push_back(stream->answer);
    open->messages.send(messages);

    std::map<telemetry::MDKeys, JSON> data{{telemetry::MDKeys::is_suggested, JSON(fromSuggestion)}};
    if (fromSuggestion) data[telemetry::MDKeys::suggested_card] = JSON(query.referenceText);
    Telemetry::record(telemetry::Command::ask_velmora_question_entered, data);
    markTutorials(!query.references.empty());

    const QDateTime now = clockNow();
    if (partial_) partial_->updatedAt.send(now);
    if (auto page = manager_.partials.value(); page && partial_) {
        const auto list = page->partials.value();
        auto found = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->id == partial_->id; });
        if (found != list.end()) {
            (*found)->updatedAt.send(now);
            page->reposition((*found)->id);
        }
    }
    queryLoadingState.send(LoadingState::loading());
    stream_ = stream;
    const ask_velmora_view_model::Self self = self_;
    const std::weak_ptr<Stream> weakStream = stream;
    const std::weak_ptr<VelmoraResponseMessage> weakAnswer = stream->answer;
    stream->text = std::make_unique<cloud::StreamedText>(
        [weakAnswer](const std::string& text) {
            if (auto answer = weakAnswer.lock()) answer->text.send(text);
        },
        [self, weakStream](cloud::StreamedText::Stop why) {
            auto alive = self.lock();
            auto s = weakStream.lock();
            if (alive && s) (*alive)->stopStream(s, why);
        });
    auto finish = [self, weakStream] {
        ask_velmora_view_model::onMain(self, [weakStream](AskVelmoraViewModel& m) {
            if (auto s = weakStream.lock()) m.finishStream(s);
        });
    };
    streamEventSource_ = Cloud::postMessageThread(open->id, query.referenceText, query.references, refresh)
                             .stream(
                                 cloud::StreamType::threads,
                                 [self, weakStream](JSON event) {
                                     auto alive = self.lock();
                                     auto s = weakStream.lock();
                                     if (!alive || !s) return;
                                     (*alive)->handleStreamEvent(*s, event);
                                 },
                                 finish, {},
                                 [finish, self, weakStream, skipped = std::make_shared<std::atomic<std::size_t>>(0)](std::string error) {
                                     // An event that cannot be read is left out; the answer goes on. The
                                     // log hears of the 1st, 10th, 100th… of a stream: a hostile stream
                                     // of such events wrote a line for each.
                                     if (error == cloud::CloudError::couldNotParseJSON().description()) {
                                         const std::size_t count = ++*skipped;
                                         std::size_t step = 1;
                                         while (step * 10 <= count) step *= 10;
                                         if (count == step)
                                             Log::error("failDecodeAskVelmoraEvent", [count] {
                                                 return count == 1 ? std::string("skipped an answer event that is no JSON")
                                                                   : "skipped " + std::to_string(count) + " answer events that are no JSON";
                                             });
                                         return;
                                     }
                                     // The stream outran a bound of its own (events the window did not
                                     // take in time, or its size): the answer is cut there, as at its
                                     // size limit.
                                     if (error == cloud::EventSource::overflowError) {
                                         ask_velmora_view_model::onMain(self, [weakStream](AskVelmoraViewModel&) {
                                             if (auto s = weakStream.lock(); s && s->text) s->text->cut();
                                         });
                                         return;
                                     }
                                     Log::error("failReceiveAskVelmoraMessage", [&] { return "failed velmora response: " + error; });
                                     finish();
                                 });
    return true;
}

void AskVelmoraViewModel::handleStreamEvent(Stream& stream, const JSON& event) {
    // Events still on their way from a stream that was stopped change nothing.
    if (stream.ended || !stream_ || stream_->number != stream.number) return;
    auto& answer = *stream.answer;
    if (answer.requestState.value() == RequestState::started) answer.requestState.send(RequestState::streaming);
    if (const JSON sources = event["sources"]; sources.type() == JSON::Type::array) {
        // One log line for the event, however many of its sources fail: a
        // hostile answer wrote a line per source. Sources past the first
        // maxSourcesPerAnswer that decode are left out.
        std::vector<VelmoraResponseSource> decoded;
        std::unordered_set<std::string> ids;
        std::size_t total = 0, failed = 0, leftOut = 0;
        std::optional<std::string> firstError;
        for (const JSON& element : decoding::elements(sources)) {
            ++total;
            if (decoded.size() == maxSourcesPerAnswer) {
                ++leftOut;
                continue;
            }
            auto source = VelmoraResponseSource::decode(element);
            if (!source) {
                ++failed;
                if (!firstError) firstError = source.error().description();
                continue;
            }
            if (ids.insert(source->id).second) decoded.push_back(std::move(*source));
        }
        if (firstError) {
            Log::error("failDecodeVelmoraSource", [&] {
                return "failed to decode velmora response source: " + *firstError + "; " + std::to_string(failed) + " of " +
                       std::to_string(total) + " sources could not be read";
            });
        }
        if (leftOut > 0) {
            Log::warn("tooManyVelmoraSources", [&] {
                return std::to_string(leftOut) + " of " + std::to_string(total) + " sources were left out past the first " +
                       std::to_string(maxSourcesPerAnswer) + " an answer keeps";
            });
        }
        answer.sources.send(decoded);
    }
    std::string added;
    for (const JSON& fragment : decoding::elements(event["response"])) added += fragment.stringValue();
    stream.text->add(added);
}

void AskVelmoraViewModel::stopStream(const std::shared_ptr<Stream>& stream, cloud::StreamedText::Stop why) {
    if (stream->ended || stream_ != stream) return;
    Log::error("stoppedAskVelmoraAnswer", [&] {
        switch (why) {
        case cloud::StreamedText::Stop::tooLong: return std::string("cut an answer at its size limit");
        case cloud::StreamedText::Stop::quiet: return std::string("ended an answer whose stream went quiet");
        case cloud::StreamedText::Stop::overtime: return std::string("ended an answer that ran past its time limit");
        }
        return std::string();
    });
    stream->answer->notice.send(cloud::StreamedText::describe(why));
    endCurrentStream();
}

void AskVelmoraViewModel::finishStream(const std::shared_ptr<Stream>& stream) {
    // The end of a stream that is no longer current changes nothing.
    if (stream->ended || stream_ != stream) return;
    stream->text->finish();
    stream->ended = true;
    stream->answer->requestState.send(RequestState::ended);
    queryLoadingState.send(LoadingState::idle());
}

void AskVelmoraViewModel::endCurrentStream() {
    if (streamEventSource_) streamEventSource_->disconnect();
    if (stream_ && !stream_->ended) {
        stream_->text->finish();
        stream_->ended = true;
        stream_->answer->requestState.send(RequestState::ended);
        queryLoadingState.send(LoadingState::idle());
    }
}

void AskVelmoraViewModel::stopStreaming() {
    endCurrentStream();
    streamEventSource_.reset();
    queryLoadingState.send(LoadingState::idle());
}

void AskVelmoraViewModel::markTutorials(bool withReferences) {
    auto& learn = LearnVelmoraManager::shared();
    const auto categories = learn.categories.value();
    const auto* loaded = categories.get<LearnVelmoraManager::CategoriesState::Success>();
    if (!loaded) return;
    auto mark = [&](const std::string& id) {
        for (const auto& category : loaded->value) {
            for (const auto& tutorial : category->tutorials) {
                if (tutorial->id != id) continue;
                if (!tutorial->completed) learn.markTutorialCompleted(id);
                return;
            }
        }
        learn.markTutorialCompleted(id);
    };
    mark("A1");
    if (withReferences) mark("A2");
}

void AskVelmoraViewModel::regenerate(const std::string& messageId, const AskVelmoraThreadPtr& owner) {
    if (!owner) return;
    const auto messages = owner->messages.value();
    auto found = std::find_if(messages.rbegin(), messages.rend(), [&](const auto& m) { return m->id == messageId; });
    if (found == messages.rend() || std::next(found) == messages.rend()) return;
    const auto& before = *std::next(found);
    if (before->from != AskVelmoraMessage::From::user) return;
    if (const auto* question = dynamic_cast<const UserMessage*>(before.get())) ask(question->vmTextFieldReference, true, false);
}

void AskVelmoraViewModel::nameThreadIfUntitled(const std::string& question) {
    const auto open = thread.value();
    if (!open || !partial_ || !partial_->title.value().empty()) return;
    std::string title = question;
    const auto messages = open->messages.value();
    if (!messages.empty()) {
        if (const auto* first = dynamic_cast<const UserMessage*>(messages.front().get())) title = first->vmTextFieldReference.text;
    }
    title = QString::fromStdString(title).trimmed().toStdString();
    manager_.updateThread(open->id, title);
    partial_->title.send(title);
}

void AskVelmoraViewModel::selectOption(VmTooltipOption option, const AskVelmoraMessagePtr& message, const AskVelmoraThreadPtr& owner) {
    Log::debug([&] { return "selected option " + title(option).toStdString() + " for thread " + (owner ? owner->id : std::string()); });
    if (!message) return;
    switch (option) {
    case VmTooltipOption::regenerate:
        regenerate(message->id, owner);
        break;
    case VmTooltipOption::copyToClipboard:
        NSPasteboard::copy(*platform::Pasteboard::general(), message->text.value());
        break;
    default:
        break;
    }
}

} // namespace velmora::app
