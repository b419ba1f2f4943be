#pragma once
// The media module's players, on Qt Multimedia.
#include <memory>

#include <QUrl>

#include "Platform/AudioPlayer.h"
#include "Platform/VideoPlayer.h"

namespace velmora::platform {

std::unique_ptr<AudioPlayer> makeMediaAudioPlayer(const QUrl& file);
std::unique_ptr<VideoPlayer> makeMediaVideoPlayer();

} // namespace velmora::platform
