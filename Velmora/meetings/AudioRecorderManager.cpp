#include "Velmora/meetings/AudioRecorderManager.h"

namespace velmora::app {

AudioRecorderManager& AudioRecorderManager::shared() {
    static AudioRecorderManager manager;
    return manager;
}

} // namespace velmora::app
