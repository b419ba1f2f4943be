#pragma once
// The one open Ask thread: which thread is open, its messages, and the
// question whose answer is streaming in. The Ask panel and the thread-source
// screens bind their views to the published state and call the operations,
// all on the main thread.
//
//   auto& chat = AskVelmoraViewModel::shared();
//   chat.select(AskVelmoraThreadManager::shared().currentPartial.value());   // loads the thread
//   chat.nameThreadIfUntitled(query.text);
//   chat.ask(query, false, false);              // question and empty answer appended, answer streams in
//   chat.thread.value()->messages.sink(...)     // the answer itself publishes text, sources and state
//
// One question at a time: `queryLoadingState` is loading from the moment a
// question is posted until its answer has ended. Switching or clearing the
// thread, or stopping, disconnects the answer's stream and ends the answer
// with what it received.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/VmTextFieldQuery.h"
#include "Velmora/ask/VmThreads.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/cloud/StreamedText.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::cloud {
class EventSource;
}

namespace velmora::app {

class AskVelmoraThreadManager;
class VelmoraResponseMessage;
enum class VmTooltipOption;

class AskVelmoraViewModel {
public:
    using LoadingState = GenericLoadingState<void, cloud::CloudError>;
    // The most sources an answer keeps: the first that decode, in order.
    static constexpr std::size_t maxSourcesPerAnswer = 1000;

    // The one instance of the process, on the shared thread manager.
    static AskVelmoraViewModel& shared();
    // A view model of its own (tests) on the given manager.
    explicit AskVelmoraViewModel(AskVelmoraThreadManager& manager);
    ~AskVelmoraViewModel();

    // loading while a question's answer is on its way, idle otherwise.
    CurrentValueSubject<LoadingState> queryLoadingState{LoadingState::idle()};
    // Loading or clearing the open thread; idle while none is open.
    CurrentValueSubject<LoadingState> threadLoadingState{LoadingState::idle()};
    // The open thread with its messages; none while none is open or while it loads.
    CurrentValueSubject<AskVelmoraThreadPtr> thread{nullptr};

    // The list entry of the open thread, as last given to select().
    const AskVelmoraThreadPartialPtr& partial() const { return partial_; }
    // The stream of the last question's answer (none before the first).
    const std::shared_ptr<cloud::EventSource>& streamEventSource() const { return streamEventSource_; }

    // Opens the entry's thread (loads its details), or with none closes the
    // open one. The thread already open (or none twice) changes nothing.
    void select(const AskVelmoraThreadPartialPtr& partial);
    // Deletes the open thread's messages on the backend and then here.
    void clearThread();
    // Posts a question to the open thread and streams its answer. False (and
    // nothing posted) while another answer is on its way, for a blank
    // question (with the system beep) and without an open thread.
    bool ask(const VmTextFieldQuery& query, bool refresh, bool fromSuggestion);
    // Asks again, with refresh, the question just before the answer `messageId`.
    void regenerate(const std::string& messageId, const AskVelmoraThreadPtr& thread);
    // Gives an untitled open thread its first question (or `question`) as title.
    void nameThreadIfUntitled(const std::string& question);
    // The row under an answer: regenerate, or copy the answer's text.
    void selectOption(VmTooltipOption option, const AskVelmoraMessagePtr& message, const AskVelmoraThreadPtr& thread);
    // The chat bar's stop: ends the answer with what it received and frees the chat for the next question.
    void stopStreaming();

    AskVelmoraViewModel(const AskVelmoraViewModel&) = delete;
    AskVelmoraViewModel& operator=(const AskVelmoraViewModel&) = delete;

private:
    struct Stream;
    void loadThreadDetails(const std::string& id);
    void handleStreamEvent(Stream& stream, const JSON& event);
    void finishStream(const std::shared_ptr<Stream>& stream);
    // A bound of the stream ended it: the answer keeps its text and says why.
    void stopStream(const std::shared_ptr<Stream>& stream, cloud::StreamedText::Stop why);
    // Disconnects the current stream and ends its answer now.
    void endCurrentStream();
    void markTutorials(bool withReferences);

    AskVelmoraThreadManager& manager_;
    AskVelmoraThreadPartialPtr partial_;
    std::shared_ptr<cloud::EventSource> streamEventSource_;
    std::shared_ptr<Stream> stream_; // the answer the current source fills
    std::uint64_t streams_ = 0;
    Cancellable threadCancellable_;
    std::shared_ptr<AskVelmoraViewModel*> self_;
};

} // namespace velmora::app
