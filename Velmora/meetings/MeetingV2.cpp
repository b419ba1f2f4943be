#include "Velmora/meetings/MeetingV2.h"

#include <array>
#include <utility>

#include "VelmoraKit/core/DateHelpers.h"

namespace velmora::app {

namespace {

using Error = MeetingV2::DecodingError;
using Kind = Error::Kind;

constexpr std::array<std::string_view, 7> stateNames{"unstarted",  "transcribing",    "transcribed", "summarizing",
                                                     "summarized", "speech_analyzed", "error"};

std::string_view typeName(JSON::Type type) {
    switch (type) {
    case JSON::Type::number: return "a number";
    case JSON::Type::string: return "a string";
    case JSON::Type::boolean: return "a boolean";
    case JSON::Type::array: return "an array";
    case JSON::Type::dictionary: return "an object";
    case JSON::Type::null: return "null";
    case JSON::Type::unknown: break;
    }
    return "an unknown value";
}

// A required member of the given kind, or the error that names it.
std::expected<JSON, Error> required(const JSON& object, std::string_view key, JSON::Type expected,
                                    std::string_view expectedName) {
    const JSON value = object[key];
    const std::vector<std::string> path{std::string(key)};
    if (!value.exists()) return std::unexpected(Error{Kind::keyNotFound, path, "No value associated with key " + std::string(key)});
    if (value.isNull())
        return std::unexpected(Error{Kind::valueNotFound, path, "Expected " + std::string(expectedName) + " but found null"});
    if (value.type() != expected)
        return std::unexpected(Error{Kind::typeMismatch, path,
                                     "Expected " + std::string(expectedName) + " but found " + std::string(typeName(value.type()))});
    return value;
}

std::optional<std::string> optionalText(const JSON& object, std::string_view key) { return object[key].string(); }

// A map whose every value is a string, or nothing at all.
std::optional<std::map<std::string, std::string>> textMap(const JSON& object, std::string_view key) {
    auto members = object[key].dictionary();
    if (!members) return std::nullopt;
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : *members) {
        auto text = v.string();
        if (!text) return std::nullopt;
        out.emplace(k, std::move(*text));
    }
    return out;
}

std::vector<std::string> textList(const JSON& object, std::string_view key) {
    auto elements = object[key].array();
    if (!elements) return {};
    std::vector<std::string> out;
    out.reserve(elements->size());
    for (const auto& e : *elements) {
        auto text = e.string();
        if (!text) return {};
        out.push_back(std::move(*text));
    }
    return out;
}

std::optional<std::vector<MeetingV2::Attendant>> attendants(const JSON& object) {
    auto elements = object["attendees"].array();
    if (!elements) return std::nullopt;
    std::vector<MeetingV2::Attendant> out;
    out.reserve(elements->size());
    for (const auto& e : *elements) {
        if (e.type() != JSON::Type::dictionary) return std::nullopt;
        auto id = e["id"].string();
        auto email = e["email"].string();
        if (!id || !email) return std::nullopt;
        MeetingV2::Attendant a{std::move(*id), std::move(*email), std::nullopt};
        const JSON name = e["name"];
        if (name.exists() && !name.isNull()) {
            a.name = name.string();
            if (!a.name) return std::nullopt;
        }
        out.push_back(std::move(a));
    }
    return out;
}

std::expected<QDateTime, Error> date(const JSON& object, std::string_view key, std::string description) {
    auto value = required(object, key, JSON::Type::string, "a string");
    if (!value) return std::unexpected(value.error());
    auto parsed = createDate(value->stringView());
    if (!parsed) return std::unexpected(Error{Kind::typeMismatch, {std::string(key)}, std::move(description)});
    return *parsed;
}

} // namespace

std::optional<MeetingV2::State> MeetingV2::stateFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < stateNames.size(); ++i) {
        if (stateNames[i] == raw) return static_cast<State>(i);
    }
    return std::nullopt;
}

std::string_view MeetingV2::rawValue(State state) { return stateNames[static_cast<std::size_t>(state)]; }

std::string MeetingV2::DecodingError::text() const {
    static constexpr std::array<std::string_view, 4> kinds{"keyNotFound", "valueNotFound", "typeMismatch", "dataCorrupted"};
    std::string path;
    for (const auto& p : codingPath) path += (path.empty() ? "" : ".") + p;
    return std::string(kinds[static_cast<std::size_t>(kind)]) + " at " + (path.empty() ? "the top" : path) + ": " + description;
}

std::expected<MeetingV2, MeetingV2::DecodingError> MeetingV2::decode(const JSON& json) {
    if (json.type() != JSON::Type::dictionary)
        return std::unexpected(Error{Kind::typeMismatch, {}, "Expected an object but found " + std::string(typeName(json.type()))});
    MeetingV2 m;
    auto id = required(json, "id", JSON::Type::string, "a string");
    if (!id) return std::unexpected(id.error());
    m.id = *id->string();
    auto title = required(json, "title", JSON::Type::string, "a string");
    if (!title) return std::unexpected(title.error());
    m.title = *title->string();
    auto manual = required(json, "manual", JSON::Type::boolean, "a boolean");
    if (!manual) return std::unexpected(manual.error());
    m.manual = *manual->boolean();
    auto state = required(json, "state", JSON::Type::string, "a string");
    if (!state) return std::unexpected(state.error());
    auto stateCase = stateFromRaw(state->stringView());
    if (!stateCase)
        return std::unexpected(Error{Kind::dataCorrupted,
                                     {"state"},
                                     "Cannot initialize State from invalid String value " + std::string(state->stringView())});
    m.state = *stateCase;
    if (auto platform = json["platform"].string()) m.platform = MeetingPlatform::fromRaw(*platform).value_or(MeetingPlatform::all);

    auto started = date(json, "started_at", "failed to parse started at into Date");
    if (!started) return std::unexpected(started.error());
    m.startedAt = *started;
    auto ended = date(json, "ended_at", "failed to parse ended at into Date");
    if (!ended) return std::unexpected(ended.error());
    m.endedAt = *ended;

    m.audioId = optionalText(json, "audio_id");
    m.summaryId = optionalText(json, "summary_id");
    m.sourceId = optionalText(json, "source_id");
    m.notesId = optionalText(json, "notes_id");
    m.calendarEventId = optionalText(json, "calendar_event_id");
    m.userSpeakers = textMap(json, "user_speakers");
    m.systemSpeakers = textMap(json, "system_speakers");
    m.speakerLabels = textList(json, "speaker_labels");
    m.attendees = attendants(json);
    return m;
}

} // namespace velmora::app
