#include "Velmora/permissions/LearnVelmoraTutorial.h"

#include <array>

#include "Velmora/ui/controls/LocalizedStrings.h"

namespace velmora::app {

namespace learn_velmora_tutorial {
namespace {

using MD = telemetry::MDValues;
using TName = LearnVelmoraTutorial::Name;

struct TutorialRow {
    TName name;
    std::string_view raw;
    std::string_view id;
    MD source;
};

constexpr std::array<TutorialRow, 14> tutorials = {{
    {TName::ask_velmora, "ask_velmora", "A1", MD::ask_velmora_a_question},
    {TName::ask_velmora_reference, "ask_velmora_reference", "A2", MD::use_at_sign},
    {TName::hash_hash, "hash_hash", "A3", MD::use_hash_hash},
    {TName::highlighter, "highlighter", "A4", MD::use_highlighter},
    {TName::move_dot, "move_dot", "D1", MD::move_dot},
    {TName::hide_dot, "hide_dot", "D2", MD::hide_dot},
    {TName::open_dot, "open_dot", "D3", MD::open_dot},
    {TName::sync_calendar, "sync_calendar", "B1", MD::calendar_sync},
    {TName::join_slack, "join_slack", "B2", MD::join_community},
    {TName::privacy_faq, "privacy_faq", "B3", MD::visit_FAQ},
    {TName::auto_transcribe, "auto_transcribe", "M1", MD::transcribe_meeting},
    {TName::manual_transcribe, "manual_transcribe", "M4", MD::transcribe_any_audio},
    {TName::speaker_label, "speaker_label", "M3", MD::label_speaker},
    {TName::open_meeting, "open_meeting", "M2", MD::open_meeting},
}};

constexpr std::array<TName, 14> names = {
    TName::ask_velmora,   TName::ask_velmora_reference, TName::hash_hash,       TName::highlighter,
    TName::move_dot,      TName::hide_dot,              TName::open_dot,        TName::sync_calendar,
    TName::join_slack,    TName::privacy_faq,           TName::auto_transcribe, TName::manual_transcribe,
    TName::speaker_label, TName::open_meeting};

const TutorialRow& row(TName name) { return tutorials[static_cast<std::size_t>(name)]; }

using Error = LearnVelmoraDecodingError;

Error keyNotFound(std::string key) {
    return {Error::Kind::keyNotFound, {key}, "No value associated with key \"" + key + "\"."};
}
Error typeMismatch(std::string key, std::string_view expected) {
    return {Error::Kind::typeMismatch, {key}, "Expected to decode " + std::string(expected) + " but found something else."};
}

// A required text member.
std::expected<std::string, Error> requiredText(const JSON& json, const std::string& key) {
    const JSON value = json[key];
    if (!value.exists()) return std::unexpected(keyNotFound(key));
    if (value.type() != JSON::Type::string) return std::unexpected(typeMismatch(key, "String"));
    return value.stringValue();
}

// An address made of a text member; nothing when it is no valid absolute address.
std::optional<QUrl> urlOf(const JSON& value) {
    if (value.type() != JSON::Type::string) return std::nullopt;
    const auto text = value.stringValue();
    if (text.empty()) return std::nullopt;
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    return url;
}

} // namespace
} // namespace learn_velmora_tutorial

std::string LearnVelmoraDecodingError::text() const {
    const char* kinds[] = {"typeMismatch", "valueNotFound", "keyNotFound"};
    std::string path;
    for (const auto& key : codingPath) path += (path.empty() ? "" : ".") + key;
    return std::string(kinds[static_cast<int>(kind)]) + " at [" + path + "]: " + description;
}

std::span<const learn_velmora_tutorial::TName> LearnVelmoraTutorial::allNames() { return learn_velmora_tutorial::names; }
std::string_view LearnVelmoraTutorial::rawValue(Name name) { return learn_velmora_tutorial::row(name).raw; }
std::string_view LearnVelmoraTutorial::tutorialId(Name name) { return learn_velmora_tutorial::row(name).id; }
telemetry::MDValues LearnVelmoraTutorial::telemetrySource(Name name) { return learn_velmora_tutorial::row(name).source; }

std::optional<learn_velmora_tutorial::TName> LearnVelmoraTutorial::nameFromTutorialId(std::string_view id) {
    for (const auto& r : learn_velmora_tutorial::tutorials) {
        if (r.id == id) return r.name;
    }
    return std::nullopt;
}

LearnVelmoraTutorial::LearnVelmoraTutorial(std::string id, Name name, std::string title, std::string details,
                                           std::optional<QUrl> video, bool completed)
    : id(std::move(id)), name(name), title(std::move(title)), details(std::move(details)), video(std::move(video)),
      buttonTitle(LocalizedStrings::markAsCompleted()), completed(completed) {}

std::expected<std::shared_ptr<LearnVelmoraTutorial>, learn_velmora_tutorial::Error> LearnVelmoraTutorial::decode(const JSON& json) {
    if (json.type() != JSON::Type::dictionary) {
        return std::unexpected(learn_velmora_tutorial::Error{learn_velmora_tutorial::Error::Kind::typeMismatch, {}, "Expected to decode Dictionary but found something else."});
    }
    auto id = learn_velmora_tutorial::requiredText(json, "id");
    if (!id) return std::unexpected(id.error());
    const auto name = nameFromTutorialId(*id);
    if (!name) return std::unexpected(learn_velmora_tutorial::Error{learn_velmora_tutorial::Error::Kind::valueNotFound, {"name"}, "could not convert id " + *id + " to valid type"});
    auto title = learn_velmora_tutorial::requiredText(json, "title");
    if (!title) return std::unexpected(title.error());
    const JSON completed = json["completed"];
    if (!completed.exists()) return std::unexpected(learn_velmora_tutorial::keyNotFound("completed"));
    if (completed.type() != JSON::Type::boolean) return std::unexpected(learn_velmora_tutorial::typeMismatch("completed", "Bool"));
    auto details = learn_velmora_tutorial::requiredText(json, "details");
    if (!details) return std::unexpected(details.error());
    return std::make_shared<LearnVelmoraTutorial>(std::move(*id), *name, std::move(*title), std::move(*details),
                                                  learn_velmora_tutorial::urlOf(json["video"]), completed.boolValue());
}

LearnVelmoraCategory::Name LearnVelmoraCategory::Name::fromType(const std::string& type) {
    if (type == "Basics") return {Kind::settings, {}};
    if (type == "Velmora Dot") return {Kind::velmora_dot, {}};
    if (type == "Meetings") return {Kind::meetings, {}};
    if (type == "Ask Velmora") return {Kind::ask_velmora, {}};
    return {Kind::unknown, type};
}

int LearnVelmoraCategory::Name::sortRank() const {
    switch (kind) {
    case Kind::ask_velmora: return 0;
    case Kind::velmora_dot: return 1;
    case Kind::meetings: return 2;
    case Kind::settings: return 3;
    case Kind::unknown: return 4;
    }
    return 4;
}

telemetry::MDValues LearnVelmoraCategory::Name::telemetrySection() const {
    switch (kind) {
    case Kind::ask_velmora: return learn_velmora_tutorial::MD::ask_velmora;
    case Kind::velmora_dot: return learn_velmora_tutorial::MD::velmora_dot;
    case Kind::meetings: return learn_velmora_tutorial::MD::meetings;
    case Kind::settings: return learn_velmora_tutorial::MD::settings;
    case Kind::unknown: return learn_velmora_tutorial::MD::unknown;
    }
    return learn_velmora_tutorial::MD::unknown;
}

LearnVelmoraCategory::LearnVelmoraCategory(std::string id, std::optional<std::string> description, Name name, QUrl icon,
                                           std::vector<std::shared_ptr<LearnVelmoraTutorial>> tutorials)
    : id(std::move(id)), description(std::move(description)), name(std::move(name)), icon(std::move(icon)),
      tutorials(std::move(tutorials)) {}

std::expected<std::shared_ptr<LearnVelmoraCategory>, learn_velmora_tutorial::Error> LearnVelmoraCategory::decode(const JSON& json) {
    if (json.type() != JSON::Type::dictionary) {
        return std::unexpected(learn_velmora_tutorial::Error{learn_velmora_tutorial::Error::Kind::typeMismatch, {}, "Expected to decode Dictionary but found something else."});
    }
    auto iconText = learn_velmora_tutorial::requiredText(json, "icon");
    if (!iconText) return std::unexpected(iconText.error());
    const auto icon = learn_velmora_tutorial::urlOf(json["icon"]);
    if (!icon) return std::unexpected(learn_velmora_tutorial::Error{learn_velmora_tutorial::Error::Kind::typeMismatch, {}, "icon url not valid"});
    auto type = learn_velmora_tutorial::requiredText(json, "type");
    if (!type) return std::unexpected(type.error());
    const JSON list = json["tutorials"];
    if (!list.exists()) return std::unexpected(learn_velmora_tutorial::keyNotFound("tutorials"));
    if (list.type() != JSON::Type::array) return std::unexpected(learn_velmora_tutorial::typeMismatch("tutorials", "Array<Any>"));
    std::vector<std::shared_ptr<LearnVelmoraTutorial>> tutorials;
    std::size_t index = 0;
    for (const auto& element : list.arrayValue()) {
        auto tutorial = LearnVelmoraTutorial::decode(element);
        if (!tutorial) {
            auto error = tutorial.error();
            error.codingPath.insert(error.codingPath.begin(), {"tutorials", "Index " + std::to_string(index)});
            return std::unexpected(std::move(error));
        }
        tutorials.push_back(std::move(*tutorial));
        ++index;
    }
    std::optional<std::string> description;
    if (const JSON d = json["description"]; d.type() == JSON::Type::string) description = d.stringValue();
    auto name = Name::fromType(*type);
    return std::make_shared<LearnVelmoraCategory>(std::move(*type), std::move(description), std::move(name), *icon,
                                                  std::move(tutorials));
}

} // namespace velmora::app
