#pragma once
// A question not yet posted, handed from another screen to the Ask panel.
#include <string>
#include <vector>

namespace velmora::app {

class AskVelmoraThreadDraft {
public:
    std::string title;
    std::vector<std::string> sources;
};

} // namespace velmora::app
