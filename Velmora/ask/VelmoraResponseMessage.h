#pragma once
// An answer of the assistant in an Ask thread: a chat message with the
// sources it cites and how far its stream has come. An answer made for a new
// question starts empty in `started` and is filled by the chat view model as
// the stream's events arrive; an answer decoded with its thread is `ended`.
// Read and change it on the main thread; views observe the three subjects.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QDateTime>
#include <QUrl>

#include "Velmora/ask/AskVelmoraMessage.h"

namespace velmora::app {

// One item of the user's memory that an answer cites. Equal by `id` alone.
struct VelmoraResponseSource {
    struct Snapshot {};
    struct Transcript {};
    struct CalendarEvent {
        std::string provider;
    };
    // The JSON "type": "snapshot", "transcript" or "calendar_event" (with "provider").
    using Type = std::variant<Snapshot, Transcript, CalendarEvent>;

    std::string id;
    Type type;
    std::string title;
    std::optional<QDateTime> date;    // absent when "date" is no backend timestamp
    std::string application;          // bundle identifier of the item's application
    std::optional<std::string> iconBlobId;
    std::optional<std::string> screenshotBlobId;
    QUrl deepLink;
    std::string referenceId;          // what the answer's citation links carry

    bool isTranscript() const { return std::holds_alternative<Transcript>(type); }
    bool isCalendarEvent() const { return std::holds_alternative<CalendarEvent>(type); }
    bool operator==(const VelmoraResponseSource& other) const { return id == other.id; }

    static std::expected<VelmoraResponseSource, DecodingError> decode(const JSON& object);
};

class VelmoraResponseMessage : public AskVelmoraMessage {
public:
    enum class RequestState { started, streaming, ended };

    CurrentValueSubject<std::vector<VelmoraResponseSource>> sources;
    CurrentValueSubject<RequestState> requestState;
    // Why the answer ended before its stream did (cut at its size limit, the
    // stream went quiet or ran too long), shown under its text; empty otherwise.
    CurrentValueSubject<std::string> notice{""};

    // An answer of author `velmora` with a new id; of sources with the same
    // title only the first is kept.
    VelmoraResponseMessage(std::string_view text, std::vector<VelmoraResponseSource> sources, RequestState state);

    // A thread's message object: its "sources" (required; every element must
    // decode), then the members every message has. The answer is `ended`; a
    // text longer than a streamed answer may grow is cut at that bound (at a
    // character's end), and its notice says so.
    static std::expected<std::shared_ptr<VelmoraResponseMessage>, DecodingError> decode(const JSON& object);

private:
    VelmoraResponseMessage(Fields fields, std::vector<VelmoraResponseSource> sources);
};

} // namespace velmora::app
