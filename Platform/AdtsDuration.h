#pragma once
// The length of a raw AAC stream in ADTS frames, counted from the frames'
// headers: players only estimate it from the bit rate, which is far off for
// a long recording. Reads the whole file's headers: never on the main thread.
//
//   if (auto seconds = platform::adtsDuration(path)) ...   // a worker thread
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>

namespace velmora::platform {

// More frames than two days of audio at the highest rate: no recording of ours.
inline constexpr std::uint64_t adtsFrameLimit = std::uint64_t(1) << 24;

// Seconds of audio in the whole frames from the start of the stream up to the
// first header that is not a frame of the same stream, or the end. None when
// the stream does not start with a whole ADTS frame, or has more than
// `frameLimit` frames.
std::optional<double> adtsDuration(std::istream& in, std::uint64_t frameLimit = adtsFrameLimit);
std::optional<double> adtsDuration(const std::filesystem::path& file);
// The bytes those whole frames take from the start of the file: what is left
// of a stream whose writer died mid-frame once cut there. 0 without a whole frame.
std::uint64_t adtsWholeFramesLength(const std::filesystem::path& file);

} // namespace velmora::platform
