#include "Platform/VideoPlayer.h"

#include "Platform/MediaModule.h"

namespace velmora::platform {

std::expected<std::unique_ptr<VideoPlayer>, std::string> VideoPlayer::make() {
    auto module = MediaModule::shared();
    if (!module) return std::unexpected(module.error());
    return (*module)->makeVideo();
}

} // namespace velmora::platform
