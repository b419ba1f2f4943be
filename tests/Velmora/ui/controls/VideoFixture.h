#pragma once
// Writes a short test video (MPEG-4 in an MP4 file) with the FFmpeg libraries.
#include <filesystem>

namespace velmora::test {

// `frames` frames of `width` by `height` at 10 per second, colour bars that
// move; false when the file could not be written.
bool writeTestVideo(const std::filesystem::path& file, int width = 160, int height = 96, int frames = 20);

} // namespace velmora::test
