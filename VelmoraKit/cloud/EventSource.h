#pragma once
// A client of one server-sent-event stream, made from a whole HTTP request
// (a stream may answer a PATCH with a JSON body). Events reach their
// callbacks on the main queue; the client never reconnects by itself.
//
//   auto source = EventSource::make(request);
//   source->addEventListener("zidozeriv", [](auto id, auto event, auto data) { ... });
//   source->connect();
//   ...
//   source->disconnect();   // or drop the last reference: that closes it too
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QByteArray>
#include <QUrl>

#include "VelmoraKit/cloud/Network.h"

namespace velmora::cloud {

enum class EventSourceState { connecting = 0, open = 1, closed = 2 };

// One parsed event; a field the event does not carry is "".
struct WebsocketsEvent {
    std::string id;
    std::string event;
    std::string data;
    std::string time; // the "retry" field's text
    bool operator==(const WebsocketsEvent&) const = default;

    // Reads the fields of one event text.
    static WebsocketsEvent parse(std::string_view text);
    // The retry time the event asks for, when its text is a decimal integer.
    std::optional<std::int64_t> retryTime() const;
};

// Cuts arriving bytes into event texts at blank lines (CR LF CR LF, then LF
// LF, then CR CR, searched in that order). Every byte is examined a bounded
// number of times however the bytes are split.
class EventStreamParser {
public:
    static constexpr std::size_t defaultMaxBuffer = 8 * 1024 * 1024;
    explicit EventStreamParser(std::size_t maxBuffer = defaultMaxBuffer) : maxBuffer_(maxBuffer) {}

    // Appends `bytes` and hands every complete event text to `emit`; what of
    // a text is not UTF-8 comes as U+FFFD (a character a proxy split between
    // two events costs that character, not the event's words). An `emit`
    // that returns false stops the stream there. False when stopped, or when
    // an unfinished event outgrows the buffer limit; the buffer is then emptied.
    template <class Emit> bool append(std::string_view bytes, Emit&& emit) {
        buffer_.append(bytes);
        std::size_t pos = 0;
        std::size_t begin = 0, length = 0;
        while (next(pos, begin, length)) {
            const std::string_view text = std::string_view(buffer_).substr(begin, length);
            std::string repaired;
            if (!isValidUtf8(text)) {
                repaired = repairUtf8(text);
                ++repairedEvents_;
            }
            const std::string_view taken = repaired.empty() ? text : std::string_view(repaired);
            if constexpr (std::is_same_v<std::invoke_result_t<Emit&, std::string_view>, bool>) {
                if (!emit(taken)) {
                    reset();
                    return false;
                }
            } else {
                emit(taken);
            }
        }
        consume(pos);
        if (buffer_.size() > maxBuffer_) {
            reset();
            return false;
        }
        return true;
    }
    std::size_t buffered() const { return buffer_.size(); }
    // Event texts that were not valid UTF-8, since this parser was made.
    std::size_t repairedEvents() const { return repairedEvents_; }
    void reset();

    static bool isValidUtf8(std::string_view text);
    // `text` with every sequence that is not UTF-8 replaced by U+FFFD.
    static std::string repairUtf8(std::string_view text);

private:
    bool next(std::size_t& pos, std::size_t& begin, std::size_t& length);
    void consume(std::size_t pos);

    struct Search {
        std::size_t searchedTo = 0;           // no occurrence starts before this (from the last position)
        std::optional<std::size_t> foundAt;   // first occurrence at or after searchedTo's start
    };
    std::string buffer_;
    Search searches_[3];
    std::size_t maxBuffer_;
    std::size_t repairedEvents_ = 0;
};

class Request;

class EventSource : public std::enable_shared_from_this<EventSource> {
public:
    using EventHandler = std::function<void(std::optional<std::string> id, std::optional<std::string> event,
                                            std::optional<std::string> data)>;
    using CompletionHandler = std::function<void(std::optional<int> status, std::optional<bool> reconnect,
                                                 std::optional<std::string> error)>;

    // The completion's error when events came faster than the main queue
    // took them, one event outgrew the parser or the answer its request's
    // size limit: the stream was ended at its bound, as an answer is cut at
    // its size.
    static constexpr std::string_view overflowError = "event stream buffer overflow";
    // What the events waiting for the main queue may cost (their fields and
    // their own size) before the stream is ended.
    static constexpr std::size_t maxBacklog = EventStreamParser::defaultMaxBuffer;

    // Absent when the request has no usable URL.
    static std::shared_ptr<EventSource> make(URLRequest request);
    ~EventSource();

    QUrl url() const;
    std::optional<std::string> lastEventId() const;
    std::int64_t retryTime() const;
    std::map<std::string, std::string> headers() const;
    EventSourceState readyState() const;

    void connect(std::optional<std::string> lastEventId = std::nullopt);
    void disconnect();

    void onOpen(std::function<void()> callback);
    void onComplete(CompletionHandler callback);
    void onMessage(EventHandler callback);
    void addEventListener(const std::string& event, EventHandler handler);
    void removeEventListener(const std::string& event);
    std::vector<std::string> events() const;

    // Replaces the request that the next connect sends.
    void setRequest(URLRequest request);

private:
    friend class Request; // a streamed request connects once its token is in hand
    explicit EventSource(URLRequest request);
    void received(const QByteArray& bytes, std::uint64_t generation);
    void responded(std::uint64_t generation);
    void finished(const TransferResult& result, std::uint64_t generation);
    void dispatch(const WebsocketsEvent& event);

    mutable std::mutex lock_;
    URLRequest request_;
    std::map<std::string, std::string> headers_;
    std::optional<std::string> lastEventId_;
    std::int64_t retryTime_ = 3000;
    EventSourceState readyState_ = EventSourceState::closed;
    std::function<void()> onOpenCallback_;
    CompletionHandler onComplete_;
    EventHandler onMessageCallback_;
    std::map<std::string, EventHandler> eventListeners_;
    std::unique_ptr<EventStreamParser> parser_; // network thread once connected
    std::shared_ptr<TransferHandle> transfer_;
    std::uint64_t generation_ = 0; // bumped by connect and disconnect
};

} // namespace velmora::cloud
