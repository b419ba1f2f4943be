#pragma once
// One message of an Ask chat: the user's question (UserMessage) or the
// assistant's answer (VelmoraResponseMessage). Messages are shared objects:
// the thread's list and the views hold the same message, and whoever made an
// answer keeps updating it while it streams. Identified and compared by `id`.
// The text is published at every assignment; change it on the main thread.
//
//   auto answer = std::make_shared<VelmoraResponseMessage>("", {}, VelmoraResponseMessage::RequestState::started);
//   answer->text.sink(DispatchQueue::main(), [](const std::string& t) { ... });
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QDateTime>

#include "Velmora/app/AskDecoding.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class AskVelmoraMessage {
public:
    // The author; the raw value is the JSON "role".
    enum class From { velmora, user, onboarding, assistant };
    static std::string_view rawValue(From from);
    static std::optional<From> fromRaw(std::string_view text);

    // Whose message it is in a shared thread; the default is the user's.
    struct Owner {
        std::string name;
        bool isMe = true;
        bool operator==(const Owner&) const = default;
    };

    const std::string id;
    CurrentValueSubject<std::string> text;
    const QDateTime date;
    const From from;
    const Owner owner;

    virtual ~AskVelmoraMessage() = default;

    // "MMMM d, yyyy, h:mm a" in the user's locale and time zone.
    std::string formattedDate() const;
    // Replaces the text as it is (untrimmed); observers hear even an equal text.
    void setText(const std::string& newText) { text.send(newText); }
    // {"from": role, "text", "date": RFC 3339 in the local zone}.
    JSON toJSON() const;

    bool operator==(const AskVelmoraMessage& other) const { return id == other.id; }

    AskVelmoraMessage(const AskVelmoraMessage&) = delete;
    AskVelmoraMessage& operator=(const AskVelmoraMessage&) = delete;

protected:
    // The common members of a message object: "id", "text", "role", "date"
    // (RFC 3339, whole seconds) and "owner" (the key must be there; a value
    // that is no {"name", "is_me"} object gives the default owner).
    struct Fields {
        std::string id;
        std::string text;
        QDateTime date;
        From from = From::velmora;
        Owner owner;
    };
    static std::expected<Fields, DecodingError> decodeFields(const JSON& object);

    // A message made on this side: a new id, the text trimmed, the current time.
    AskVelmoraMessage(std::string_view text, From from);
    explicit AskVelmoraMessage(Fields fields);
};

using AskVelmoraMessagePtr = std::shared_ptr<AskVelmoraMessage>;

} // namespace velmora::app
