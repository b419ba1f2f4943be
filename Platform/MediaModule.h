#pragma once
// The machine's players live in a module of their own (libVelmoraMedia), which
// alone links Qt Multimedia: that library and the sound server's client it
// brings are loaded with the first player rather than with the program.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <QUrl>

#include "Platform/AudioPlayer.h"
#include "Platform/VideoPlayer.h"

// The module's one entry: its players, for the life of the process.
#define VELMORA_MEDIA_ENTRY velmoraMediaModule

namespace velmora::platform {

class MediaModule {
public:
    virtual ~MediaModule() = default;
    // The file is readable and not empty.
    virtual std::unique_ptr<AudioPlayer> openAudio(const QUrl& file) = 0;
    virtual std::unique_ptr<VideoPlayer> makeVideo() = 0;

    // The module, loaded on the first call and kept (main thread), or why it
    // cannot be loaded: the same answer on every later call.
    static std::expected<MediaModule*, std::string> shared();
    // Where shared() loads from: by default the module beside the program,
    // else the one the build made. Tests name another; the next shared()
    // loads from there.
    static void setLocation(std::optional<std::string> file);
    // A module from the given file, or why there is none.
    static std::expected<MediaModule*, std::string> load(const std::string& file);
};

} // namespace velmora::platform
