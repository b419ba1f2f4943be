#pragma once
// A new thread handed from another screen (a meeting page, a memory item) to
// the Ask panel: its title and its sources. The panel creates it on the
// backend through AskVelmoraThreadManager::createThread.
#include <string>
#include <vector>

#include "Velmora/app/AskVelmoraThreadReference.h"

namespace velmora::app {

class AskVelmoraThreadDraft {
public:
    std::string title;
    std::vector<AskVelmoraThreadReference> sources;
};

} // namespace velmora::app
