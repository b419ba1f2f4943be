#pragma once
// Records one input device's first channel into a 48 kHz, 24-bit big-endian,
// mono AIFF file, behind a handle-based interface.
//
// Commands (start, stop, setVolume, destroy) run one at a time on the
// process-wide serial queue "AudioWriterQueue". The device's input callback
// never waits for that queue or any lock: it renders into buffers made at
// start, applies the volume and copies the samples into a lock-free ring that
// the writer's own thread drains into the file (resampling on the way). Stop
// and destroy stop the input unit, which returns once no callback runs, before
// anything the callback uses is released, so a callback in flight can neither
// deadlock with them nor outlive its writer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "Platform/AudioDevices.h"
#include "ZevizizIvovivaz/Basics.h"

namespace velmora::audio::writer {

using Handle = void*;
using OSStatus = platform::OSStatus;
using LogCallback = void (*)(const char* line);

// Makes and registers a writer; touches neither device nor file.
Handle create(const std::filesystem::path& fileURL, const std::string& name, const std::string& deviceUID);
OSStatus start(Handle writer);
OSStatus stop(Handle writer);
// Clamped to 0 ... 1.
void setVolume(Handle writer, float volume);
// Called once, on the writer's thread, when the file takes no more (a full
// disk): from then on nothing more is written to it, and stop completes it
// with what was written until then. Set before start.
void setOnWriteFailed(Handle writer, std::function<void(const Error&)> onWriteFailed);
// Stops (as stop does), unregisters and frees the writer.
void destroy(Handle writer);
// Where log lines go (standard output, prefixed "RecordingSession: ", without one).
void setLogger(LogCallback callback);
// The input unit's callback; the reference is the writer's handle. Always returns 0.
OSStatus inputProc(void* writer, std::uint32_t* actionFlags, const platform::AudioTimeStamp* timeStamp,
                   std::uint32_t busNumber, std::uint32_t frameCount, platform::AudioBufferList* data);

// A status as the log writes it: its platform name, or a look-up address.
std::string statusText(OSStatus status);

// Frames the ring between the callback and the file holds (about 10 s at 48 kHz).
inline constexpr std::size_t kRingFrames = std::size_t(1) << 19;

} // namespace velmora::audio::writer
