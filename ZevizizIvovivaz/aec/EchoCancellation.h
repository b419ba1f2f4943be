#pragma once
// Removes from a microphone recording the echo of what the speakers played
// (the reference), offline, in 10 ms frames, and writes the cleaned recording
// in the recording's format and length. Inputs are WAV files of 16-bit PCM,
// one channel, at one rate of 8 kHz or more, the same for both. At 48 kHz the
// cleaned recording holds the speech band only (below about 7.5 kHz; see
// EchoCanceller.h).
#include <cstdint>
#include <filesystem>

namespace velmora::audio::aec {

// 0 on success; -1, with one line on standard error, when an input cannot be
// opened or read, the inputs differ in format or are not 16-bit mono PCM, or
// the output cannot be written.
std::int32_t applyAEC3(const std::filesystem::path& recording, const std::filesystem::path& reference,
                       const std::filesystem::path& output);

} // namespace velmora::audio::aec
