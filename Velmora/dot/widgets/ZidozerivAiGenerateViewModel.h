#pragma once
// Text generation in the dot's card: one prompt (with its "@" references)
// sent as the text operation "custom", the answer received piece by piece,
// and every finished prompt with its answer kept while the widget lives.
// A new prompt is taken only once the last one has ended, well or not.
#include <memory>
#include <string>
#include <vector>

#include "Velmora/ask/VmTextFieldQuery.h"
#include "Velmora/dot/widgets/ZidozerivAnswer.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class ZidozerivAiGenerateViewModel : public std::enable_shared_from_this<ZidozerivAiGenerateViewModel> {
public:
    struct PreviousResponses {
        std::string id;
        VmTextFieldQuery prompt;
        std::string response;
    };

    static std::shared_ptr<ZidozerivAiGenerateViewModel> make(std::string bundleIdentifier);

    const std::string bundleIdentifier;
    CurrentValueSubject<AnswerState> responseState{AnswerState::idle()};
    // False while an answer is on its way.
    CurrentValueSubject<bool> streamEnded{true};
    CurrentValueSubject<std::vector<PreviousResponses>> previousResponses{{}};

    // Main thread. Sends the prompt unless an answer is still on its way.
    // True when it was sent.
    bool generate(const VmTextFieldQuery& query, bool refresh, bool recordUsage);

private:
    explicit ZidozerivAiGenerateViewModel(std::string bundleIdentifier) : bundleIdentifier(std::move(bundleIdentifier)) {}
    ZidozerivAnswer answer_;
};

} // namespace velmora::app
