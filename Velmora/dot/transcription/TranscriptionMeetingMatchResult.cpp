#include "Velmora/dot/transcription/TranscriptionMeetingMatchResult.h"

#include <array>

#include <QString>

#include "VelmoraKit/core/DateHelpers.h"

namespace velmora::app {

namespace {

using decoding::Result;
using Attendee = TranscriptionMeetingMatchResult::Attendee;

constexpr std::array<std::string_view, 4> responseStatusNames = {"needsAction", "declined", "tentative", "accepted"};

// The member whose converted key is `key`; a later one of the same converted
// key wins, as when the decoder's dictionary is built.
std::optional<JSON> memberFor(const JSON& object, std::string_view key) {
    std::optional<JSON> found;
    object.forEachMember([&](std::string_view name, const JSON& value) {
        if (TranscriptionMeetingMatchResult::convertFromSnakeCase(name) == key) found = value;
    });
    return found;
}

Result<JSON> required(const JSON& object, std::string_view key) {
    if (object.type() != JSON::Type::dictionary) {
        return std::unexpected(DecodingError::typeMismatch("", "Expected to decode a dictionary but found another value"));
    }
    auto value = memberFor(object, key);
    if (!value) return std::unexpected(DecodingError::keyNotFound(key));
    if (value->isNull()) return std::unexpected(DecodingError::valueNotFound(key, "Expected a value but found null"));
    return *value;
}

Result<std::string> requiredString(const JSON& object, std::string_view key) {
    auto value = required(object, key);
    if (!value) return std::unexpected(value.error());
    if (value->type() != JSON::Type::string) {
        return std::unexpected(DecodingError::typeMismatch(key, "Expected to decode a string but found another value"));
    }
    return std::string(value->stringView());
}

// Absent or null: none; anything but a Boolean fails.
Result<std::optional<bool>> optionalBool(const JSON& object, std::string_view key) {
    auto value = memberFor(object, key);
    if (!value || value->isNull()) return std::optional<bool>();
    if (value->type() != JSON::Type::boolean) {
        return std::unexpected(DecodingError::typeMismatch(key, "Expected to decode a Boolean but found another value"));
    }
    return std::optional<bool>(value->boolValue());
}

} // namespace

std::string_view Attendee::rawValue(ResponseStatus status) { return responseStatusNames[static_cast<std::size_t>(status)]; }

std::optional<Attendee::ResponseStatus> Attendee::responseStatusFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < responseStatusNames.size(); ++i) {
        if (responseStatusNames[i] == raw) return static_cast<ResponseStatus>(i);
    }
    return std::nullopt;
}

std::string TranscriptionMeetingMatchResult::convertFromSnakeCase(std::string_view key) {
    // Leading and trailing underscores stay; only the inner ones join words.
    const auto first = key.find_first_not_of('_');
    if (first == std::string_view::npos) return std::string(key);
    const auto last = key.find_last_not_of('_');
    const std::string_view inner = key.substr(first, last - first + 1);
    std::vector<QString> words;
    for (std::size_t start = 0; start <= inner.size();) {
        const auto end = std::min(inner.find('_', start), inner.size());
        if (end > start) words.push_back(QString::fromUtf8(inner.data() + start, qsizetype(end - start)));
        start = end + 1;
    }
    if (words.size() <= 1) return std::string(key);
    QString joined = words.front().toLower();
    for (std::size_t i = 1; i < words.size(); ++i) {
        const QString& w = words[i];
        joined += w.left(1).toUpper() + w.mid(1).toLower();
    }
    return std::string(key.substr(0, first)) + joined.toStdString() + std::string(key.substr(last + 1));
}

Result<Attendee> Attendee::decode(const JSON& json) {
    Attendee attendee;
    auto email = requiredString(json, "email");
    if (!email) return std::unexpected(email.error());
    attendee.email = std::move(*email);
    auto self = optionalBool(json, "self");
    if (!self) return std::unexpected(self.error());
    attendee.self = *self;
    auto organizer = optionalBool(json, "organizer");
    if (!organizer) return std::unexpected(organizer.error());
    attendee.organizer = *organizer;
    auto status = requiredString(json, "responseStatus");
    if (!status) return std::unexpected(status.error());
    auto parsed = responseStatusFromRaw(*status);
    if (!parsed) {
        // The value stays out of the message: it is the attendee's answer.
        return std::unexpected(DecodingError::dataCorrupted("responseStatus", "Cannot initialize ResponseStatus from an invalid String value"));
    }
    attendee.responseStatus = *parsed;
    return attendee;
}

Result<TranscriptionMeetingMatchResult> TranscriptionMeetingMatchResult::decode(const JSON& json) {
    TranscriptionMeetingMatchResult result;
    auto id = requiredString(json, "id");
    if (!id) return std::unexpected(id.error());
    result.id = std::move(*id);
    auto title = requiredString(json, "title");
    if (!title) return std::unexpected(title.error());
    result.title = std::move(*title);

    auto attendees = required(json, "attendees");
    if (!attendees) return std::unexpected(attendees.error());
    if (attendees->type() != JSON::Type::array) {
        return std::unexpected(DecodingError::typeMismatch("attendees", "Expected to decode an array but found another value"));
    }
    const auto elements = decoding::elements(*attendees);
    result.attendees.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        auto attendee = Attendee::decode(elements[i]);
        if (!attendee) return std::unexpected(attendee.error().within("[" + std::to_string(i) + "]").within("attendees"));
        result.attendees.push_back(std::move(*attendee));
    }

    auto start = requiredString(json, "startAt");
    if (!start) return std::unexpected(start.error());
    auto date = createDate(*start);
    if (!date) return std::unexpected(DecodingError::typeMismatch("startAt", "could not decode date time " + *start));
    result.startAt = *date;
    return result;
}

Result<std::vector<TranscriptionMeetingMatchResult>> TranscriptionMeetingMatchResult::decodeList(const JSON& json) {
    if (json.type() != JSON::Type::array) {
        return std::unexpected(DecodingError::typeMismatch("", "Expected to decode an array but found a dictionary instead."));
    }
    std::vector<TranscriptionMeetingMatchResult> out;
    const auto elements = decoding::elements(json);
    out.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        auto record = decode(elements[i]);
        if (!record) return std::unexpected(record.error().within("[" + std::to_string(i) + "]"));
        out.push_back(std::move(*record));
    }
    return out;
}

} // namespace velmora::app
