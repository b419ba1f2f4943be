#pragma once
// Plays a short video for a view that draws its frames itself. The machine's
// player (Qt Multimedia) is loaded with the first one made.
//
//   auto player = platform::VideoPlayer::make();       // main thread
//   if (!player) ... player.error() ...
//   (*player)->observe({.frame = [](const QImage& f) { ... }});
//   (*player)->setSource(url);
//   (*player)->play();
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <QUrl>

class QImage;

namespace velmora::platform {

class VideoPlayer {
public:
    enum class State { stopped, playing, paused };
    enum class Status { noMedia, loading, loaded, stalled, buffering, buffered, endOfMedia, invalid };

    // Called on the main thread as the playback changes; times in milliseconds.
    struct Observer {
        std::function<void(const QImage&)> frame;
        std::function<void(std::int64_t)> duration;
        std::function<void(std::int64_t)> position;
        std::function<void(State)> state;
        std::function<void(Status)> status;
    };

    virtual ~VideoPlayer() = default;

    // Replaces the observer; a player never calls it after it went.
    virtual void observe(Observer observer) = 0;
    virtual void setSource(const QUrl& url) = 0;
    virtual QUrl source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual State state() const = 0;
    virtual Status status() const = 0;
    virtual std::int64_t duration() const = 0;
    virtual std::int64_t position() const = 0;
    virtual void setPosition(std::int64_t ms) = 0;

    // A player (main thread), or why none can be made here.
    static std::expected<std::unique_ptr<VideoPlayer>, std::string> make();
};

} // namespace velmora::platform
