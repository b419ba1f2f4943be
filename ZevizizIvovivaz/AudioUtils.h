#pragma once
// Whole-file operations of the finishing pipeline: convert a file into other
// settings, mix two files, append one file to another. Each streams its inputs
// in blocks, so memory does not grow with the length of a recording, and
// writes its output under a temporary name that replaces the output only once
// complete (so an input may also be the output).
//
// Channels: mix and merge combine the first channel of each input. Where the
// output has more channels than the input, the extra ones repeat the input's
// last channel (a mono file fills both sides of a stereo one); where it has
// fewer, the input's first channels are kept.
#include <expected>
#include <filesystem>

#include "ZevizizIvovivaz/Basics.h"

namespace velmora::audio {

class AudioUtils {
public:
    // The input's audio in the output settings' format. Input and output must
    // share their sample rate.
    static std::expected<void, Error> convert(const std::filesystem::path& input, const std::filesystem::path& output,
                                              const AudioFileSettings& settings);
    // The sample-wise sum of the two inputs' first channels over the shorter
    // length; sums beyond full scale clip.
    static std::expected<void, Error> mix(const std::filesystem::path& first, const std::filesystem::path& second,
                                          const std::filesystem::path& output, const AudioFileSettings& settings);
    // The first input followed by the second.
    static std::expected<void, Error> merge(const std::filesystem::path& first, const std::filesystem::path& second,
                                            const std::filesystem::path& output, const AudioFileSettings& settings);

    // Frames per block read and written.
    static constexpr std::uint32_t kBlockFrames = 48000;
};

} // namespace velmora::audio
