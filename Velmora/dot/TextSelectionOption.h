#pragma once
// One operation of the AI highlighter on the selected text, and the model of
// its answer. The card compares answers by the operation's command only.
#include <string>

namespace velmora::app {

struct TextSelectionOption {
    std::string id;
    std::string label;
    // What the backend runs; two answers of the same command show the same widget.
    std::string command;
};

class TextSelectionOptionViewModel {
public:
    explicit TextSelectionOptionViewModel(TextSelectionOption option) : option(std::move(option)) {}
    virtual ~TextSelectionOptionViewModel() = default;

    const TextSelectionOption option;
};

} // namespace velmora::app
