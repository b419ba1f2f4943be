#include "VelmoraKit/cloud/EventSource.h"

#include <simdjson.h>

#include <charconv>
#include <iterator>

#include <QString>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::cloud {

namespace {

constexpr std::string_view delimiters[3] = {"\r\n\r\n", "\n\n", "\r\r"};

// Length of the line ending that starts at `i`, or 0.
std::size_t lineEndAt(std::string_view t, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C) return 1;
    if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(t[i + 2]) == 0xA8 || static_cast<unsigned char>(t[i + 2]) == 0xA9)) {
        return 3;
    }
    return 0;
}

// Length of the blank (space, tab or a Unicode space separator) at the start / end of `t`, or 0.
std::size_t blankAtStart(std::string_view t) {
    if (t.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    if (b(0) == ' ' || b(0) == '\t') return 1;
    if (t.size() >= 2 && b(0) == 0xC2 && b(1) == 0xA0) return 2;
    if (t.size() >= 3) {
        if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                 // U+1680
        if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xAF)) return 3; // U+2000-200A, U+202F
        if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                 // U+205F
        if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                 // U+3000
    }
    return 0;
}

std::size_t blankAtEnd(std::string_view t) {
    for (std::size_t n : {std::size_t(1), std::size_t(2), std::size_t(3)}) {
        if (t.size() >= n && blankAtStart(t.substr(t.size() - n)) == n) return n;
    }
    return 0;
}

std::string_view trim(std::string_view t) {
    while (std::size_t n = blankAtStart(t)) t.remove_prefix(n);
    while (std::size_t n = blankAtEnd(t)) t.remove_suffix(n);
    return t;
}

} // namespace

// ---- parsing ----

bool EventStreamParser::isValidUtf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

std::string EventStreamParser::repairUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

void EventStreamParser::reset() {
    buffer_.clear();
    for (auto& s : searches_) s = Search{};
}

bool EventStreamParser::next(std::size_t& pos, std::size_t& begin, std::size_t& length) {
    const std::string_view buffer(buffer_);
    for (int d = 0; d < 3; ++d) {
        Search& s = searches_[d];
        const std::string_view delimiter = delimiters[d];
        if (s.foundAt && *s.foundAt < pos) s.foundAt.reset();
        if (!s.foundAt) {
            const std::size_t start = std::max(pos, s.searchedTo);
            const std::size_t at = buffer.find(delimiter, start);
            if (at != std::string_view::npos) {
                s.foundAt = at;
            } else {
                // A delimiter may still begin in the last few bytes once more arrive.
                const std::size_t tail = buffer.size() >= delimiter.size() - 1 ? buffer.size() - (delimiter.size() - 1) : 0;
                s.searchedTo = std::max(start, tail);
            }
        }
        if (s.foundAt) {
            begin = pos;
            length = *s.foundAt - pos;
            pos = *s.foundAt + delimiter.size();
            s.foundAt.reset();
            s.searchedTo = pos;
            return true;
        }
    }
    return false;
}

void EventStreamParser::consume(std::size_t pos) {
    if (pos == 0) return;
    buffer_.erase(0, pos);
    for (auto& s : searches_) {
        s.searchedTo = s.searchedTo > pos ? s.searchedTo - pos : 0;
        if (s.foundAt) {
            if (*s.foundAt >= pos) {
                *s.foundAt -= pos;
            } else {
                s.foundAt.reset();
            }
        }
    }
}

WebsocketsEvent WebsocketsEvent::parse(std::string_view text) {
    // Only these four names are kept; a repeated name appends on a new line.
    std::optional<std::string> fields[4];
    auto slot = [](std::string_view name) -> int {
        if (name == "id") return 0;
        if (name == "event") return 1;
        if (name == "data") return 2;
        if (name == "retry") return 3;
        return -1;
    };
    auto field = [&](std::string_view line) {
        while (!line.empty() && line.front() == ':') line.remove_prefix(1);
        if (line.empty()) return;
        const std::size_t colon = line.find(':');
        const int index = slot(trim(line.substr(0, colon)));
        if (index < 0) return;
        std::optional<std::string_view> value;
        if (colon != std::string_view::npos && colon + 1 < line.size()) value = trim(line.substr(colon + 1));
        auto& target = fields[index];
        if (!value && index == 1) {
            target = std::string();
            return;
        }
        const std::string_view v = value.value_or(std::string_view());
        if (target) {
            *target += '\n';
            *target += v;
        } else {
            target = std::string(v);
        }
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = lineEndAt(text, i)) {
            field(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    field(text.substr(start));
    return WebsocketsEvent{fields[0].value_or(""), fields[1].value_or(""), fields[2].value_or(""), fields[3].value_or("")};
}

std::optional<std::int64_t> WebsocketsEvent::retryTime() const {
    std::string_view t = trim(time);
    if (t.empty()) return std::nullopt;
    if (t.front() == '+') t.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
    return value;
}

// ---- the client ----

std::shared_ptr<EventSource> EventSource::make(URLRequest request) {
    if (!request.url.isValid() || request.url.isEmpty()) return nullptr;
    return std::shared_ptr<EventSource>(new EventSource(std::move(request)));
}

EventSource::EventSource(URLRequest request) : request_(std::move(request)) {
    for (const auto& [name, value] : request_.headers) headers_[name.toStdString()] = value.toStdString();
}

EventSource::~EventSource() {
    if (transfer_) transfer_->cancel();
}

QUrl EventSource::url() const {
    std::lock_guard guard(lock_);
    return request_.url;
}
std::optional<std::string> EventSource::lastEventId() const {
    std::lock_guard guard(lock_);
    return lastEventId_;
}
std::int64_t EventSource::retryTime() const {
    std::lock_guard guard(lock_);
    return retryTime_;
}
std::map<std::string, std::string> EventSource::headers() const {
    std::lock_guard guard(lock_);
    return headers_;
}
EventSourceState EventSource::readyState() const {
    std::lock_guard guard(lock_);
    return readyState_;
}

void EventSource::setRequest(URLRequest request) {
    std::lock_guard guard(lock_);
    request_ = std::move(request);
    headers_.clear();
    for (const auto& [name, value] : request_.headers) headers_[name.toStdString()] = value.toStdString();
}

void EventSource::connect(std::optional<std::string> lastEventId) {
    std::shared_ptr<TransferHandle> previous;
    Transfer transfer;
    std::uint64_t generation;
    {
        std::lock_guard guard(lock_);
        previous = std::move(transfer_);
        readyState_ = EventSourceState::connecting;
        generation = ++generation_;
        transfer.request = request_;
    }
    if (previous) previous->cancel();
    if (lastEventId) transfer.request.setHeader("Last-Event-Id", QByteArray::fromStdString(*lastEventId));
    transfer.request.setHeader("Accept", "text/event-stream");
    transfer.request.setHeader("Cache-Control", "no-cache");
    transfer.request.timeoutMs = 0; // a slow answer stays open for as long as the server sends it
    transfer.session = SessionKind::stream;
    std::weak_ptr<EventSource> weak = weak_from_this();
    auto parser = std::make_shared<EventStreamParser>();
    // Events wait here for the main queue: one block takes all that came
    // meanwhile, and a flood the main thread does not keep up with ends the
    // stream instead of piling up.
    struct Pending {
        std::mutex lock;
        std::vector<WebsocketsEvent> events;
        std::size_t bytes = 0; // what the waiting events cost
        bool posted = false;
    };
    auto pending = std::make_shared<Pending>();
    transfer.onResponse = [weak, generation](int) {
        if (auto self = weak.lock()) self->responded(generation);
    };
    const QString path = transfer.request.url.path();
    transfer.onData = [weak, generation, parser, pending, path](const QByteArray& bytes) {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard guard(self->lock_);
            if (generation != self->generation_ || self->readyState_ != EventSourceState::open) return;
        }
        std::size_t backlog = 0;
        {
            std::lock_guard guard(pending->lock);
            backlog = pending->bytes;
        }
        // Each event is counted as it is cut, with what it holds and its own
        // size (an event of no field still costs that), and the first one
        // past the backlog ends the stream: the rest of the piece is not parsed.
        std::vector<WebsocketsEvent> events;
        std::size_t added = 0;
        const std::size_t repairedBefore = parser->repairedEvents();
        const bool fits = parser->append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                         [&](std::string_view text) {
                                             if (!text.empty() && text.front() == ':') return true; // a comment block
                                             WebsocketsEvent e = WebsocketsEvent::parse(text);
                                             const std::size_t cost = sizeof(WebsocketsEvent) + e.id.size() + e.event.size() +
                                                                      e.data.size() + e.time.size();
                                             if (backlog + added + cost > maxBacklog) return false;
                                             added += cost;
                                             events.push_back(std::move(e));
                                             return true;
                                         });
        if (repairedBefore == 0 && parser->repairedEvents() > 0) {
            // Once per stream: a proxy that splits characters splits many.
            Log::warn("repairedStreamEvent", [&] {
                return "an event of " + path.toStdString() + " was not valid UTF-8; what did not decode was replaced";
            });
        }
        bool post = false;
        if (!events.empty()) {
            std::lock_guard guard(pending->lock);
            pending->bytes += added;
            if (pending->events.empty()) {
                pending->events = std::move(events);
            } else {
                std::move(events.begin(), events.end(), std::back_inserter(pending->events));
            }
            if (!pending->posted) post = pending->posted = true;
        }
        if (post) {
            DispatchQueue::main().async([weak, generation, pending] {
                std::vector<WebsocketsEvent> taken;
                {
                    std::lock_guard guard(pending->lock);
                    taken.swap(pending->events);
                    pending->bytes = 0;
                    pending->posted = false;
                }
                auto self = weak.lock();
                if (!self) return;
                for (const auto& e : taken) {
                    {
                        std::lock_guard guard(self->lock_);
                        if (generation != self->generation_) return; // disconnected meanwhile
                    }
                    self->dispatch(e);
                }
            });
        }
        if (!fits) {
            TransferResult overflow;
            overflow.error = std::string(overflowError);
            self->finished(overflow, generation);
            self->disconnect();
        }
    };
    transfer.onFinished = [weak, generation](TransferResult result) {
        if (auto self = weak.lock()) self->finished(result, generation);
    };
    auto handle = Network::shared().start(std::move(transfer));
    std::lock_guard guard(lock_);
    if (generation == generation_) {
        transfer_ = std::move(handle);
    } else {
        handle->cancel();
    }
}

void EventSource::disconnect() {
    std::shared_ptr<TransferHandle> transfer;
    {
        std::lock_guard guard(lock_);
        readyState_ = EventSourceState::closed;
        ++generation_;
        transfer = std::move(transfer_);
    }
    if (transfer) transfer->cancel();
}

void EventSource::onOpen(std::function<void()> callback) {
    std::lock_guard guard(lock_);
    onOpenCallback_ = std::move(callback);
}
void EventSource::onComplete(CompletionHandler callback) {
    std::lock_guard guard(lock_);
    onComplete_ = std::move(callback);
}
void EventSource::onMessage(EventHandler callback) {
    std::lock_guard guard(lock_);
    onMessageCallback_ = std::move(callback);
}
void EventSource::addEventListener(const std::string& event, EventHandler handler) {
    std::lock_guard guard(lock_);
    eventListeners_[event] = std::move(handler);
}
void EventSource::removeEventListener(const std::string& event) {
    std::lock_guard guard(lock_);
    eventListeners_.erase(event);
}
std::vector<std::string> EventSource::events() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> names;
    for (const auto& [name, handler] : eventListeners_) names.push_back(name);
    return names;
}

void EventSource::responded(std::uint64_t generation) {
    {
        std::lock_guard guard(lock_);
        if (generation != generation_) return;
        readyState_ = EventSourceState::open;
    }
    std::weak_ptr<EventSource> weak = weak_from_this();
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::function<void()> callback;
        {
            std::lock_guard guard(self->lock_);
            callback = self->onOpenCallback_;
        }
        if (callback) callback();
    });
}

// On the main queue.
void EventSource::dispatch(const WebsocketsEvent& event) {
    EventHandler listener, onMessage;
    {
        std::lock_guard guard(lock_);
        lastEventId_ = event.id;
        retryTime_ = event.retryTime().value_or(3000);
        if (event.id.empty() && event.event.empty() && event.data.empty() && !event.time.empty()) return;
        if (auto it = eventListeners_.find(event.event); it != eventListeners_.end()) listener = it->second;
        if (event.event == "message") onMessage = onMessageCallback_;
    }
    if (onMessage) onMessage(event.id, std::string("message"), event.data);
    if (listener) listener(event.id, event.event, event.data);
}

void EventSource::finished(const TransferResult& result, std::uint64_t generation) {
    {
        std::lock_guard guard(lock_);
        if (generation != generation_) return;
    }
    std::optional<int> status;
    std::optional<bool> reconnect;
    std::optional<std::string> error;
    if (result.status) {
        status = result.status;
        reconnect = *result.status >= 201 && *result.status <= 299;
    }
    // A connection that breaks after the response began is still a failure;
    // one the client ended at its size limit is a stream cut at its bound.
    if (result.tooLarge) {
        error = std::string(overflowError);
    } else if (result.error) {
        error = result.error;
    }
    std::weak_ptr<EventSource> weak = weak_from_this();
    DispatchQueue::main().async([weak, status, reconnect, error] {
        auto self = weak.lock();
        if (!self) return;
        CompletionHandler callback;
        {
            std::lock_guard guard(self->lock_);
            callback = self->onComplete_;
        }
        if (callback) callback(status, reconnect, error);
    });
}

// ---- streamed backend requests ----

std::shared_ptr<EventSource> Request::stream(StreamType type, std::function<void(JSON)> onEvent,
                                             std::function<void()> onComplete, std::function<void()> onOpen,
                                             std::function<void(std::string)> onError) {
    if (!params_) params_ = QueryItems{};
    (*params_)["stream"] = "true";
    // The URL is checked now; the token comes without blocking the caller.
    auto text = urlText();
    if (!text) {
        if (onError) onError(text.error().description());
        return nullptr;
    }
    URLRequest draft;
    draft.url = QUrl::fromEncoded(QByteArray::fromStdString(*text), QUrl::StrictMode);
    auto source = EventSource::make(draft);
    if (!source) {
        if (onError) onError(VelmoraError::invalidUrl().description());
        return nullptr;
    }
    const std::string eventName(rawValue(type));
    std::weak_ptr<EventSource> weak = source;
    source->onComplete([weak, onComplete, onError, eventName](std::optional<int> status, std::optional<bool>,
                                                              std::optional<std::string> error) {
        auto self = weak.lock();
        if (error) {
            if (onError) onError(*error);
        } else if (status && *status == 200) {
            if (onComplete) onComplete();
        } else {
            // Another status without an error: reported, and the source is
            // left as it is for its owner to disconnect.
            if (onError) onError(CloudError::unexpected("The event " + eventName + " is completed with an error").description());
            return;
        }
        if (self) self->disconnect();
    });
    if (onOpen) source->onOpen(onOpen);
    source->addEventListener(eventName, [onEvent, onError](std::optional<std::string>, std::optional<std::string>,
                                                           std::optional<std::string> data) {
        if (!data) {
            if (onError) onError(CloudError::couldNotParseJSON().description());
            return;
        }
        auto parsed = JSON::fromData(*data);
        if (!parsed || (parsed->type() != JSON::Type::dictionary && parsed->type() != JSON::Type::array)) {
            if (onError) onError(CloudError::couldNotParseJSON().description());
            return;
        }
        if (onEvent) onEvent(std::move(*parsed));
    });
    std::uint64_t generation;
    {
        std::lock_guard guard(source->lock_);
        source->readyState_ = EventSourceState::connecting;
        generation = source->generation_;
    }
    makeURLRequestAsync([weak, onError, generation](std::expected<URLRequest, CloudError> request) {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard guard(self->lock_);
            if (self->generation_ != generation) return; // disconnected meanwhile
        }
        if (!request) {
            const std::string text = request.error().description();
            DispatchQueue::main().async([onError, text] {
                if (onError) onError(text);
            });
            return;
        }
        self->setRequest(std::move(*request));
        self->connect();
    });
    return source;
}

} // namespace velmora::cloud
