#pragma once
// Turns a recording's segment files into the destination file: each segment
// pair to WAV, the microphone echo-cancelled by the application's audio, both
// mixed, the mixes joined in segment order and encoded as AAC.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZevizizIvovivaz/Basics.h"

namespace velmora::audio {

// A recording's temporary files, in segment order.
struct RecordingFiles {
    std::vector<std::filesystem::path> input, app, inputWav, appWav, aec3, mixed;
};

struct PipelinePaths {
    std::filesystem::path directory;
    std::string basename;
    std::filesystem::path finalMerged;
    std::filesystem::path destination;
};

// Fills the WAV lists of `files` step by step (`onChange` sees each completed
// step). A failure ends the run, is logged and returned; every file written
// stays. An encoded file without audio is removed and reported as a failure.
std::expected<void, Error> runFinishingPipeline(const PipelinePaths& paths, RecordingFiles& files, LoggerProtocol& logger,
                                                const std::function<void(const RecordingFiles&)>& onChange = {});

} // namespace velmora::audio
