#include "Velmora/meetings/MeetingSpeaker.h"

#include <array>

#include <QString>

#include "VelmoraKit/domain/Hashing.h"

namespace velmora::app {

namespace {

constexpr std::array<std::string_view, 3> typeNames{"confirmed", "unconfirmed", "unknown"};

MeetingSpeaker::SpeakerType typeFor(const std::optional<std::string>& user, const std::optional<std::string>& system) {
    if (user) return MeetingSpeaker::SpeakerType::confirmed;
    if (system) return MeetingSpeaker::SpeakerType::unconfirmed;
    return MeetingSpeaker::SpeakerType::unknown;
}

// Canonically composed, so that equivalent spellings compare alike; UTF-8
// bytes then order as their scalar values do.
std::string normalized(const std::string& text) {
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

} // namespace

std::string_view MeetingSpeaker::rawValue(SpeakerType type) { return typeNames[static_cast<std::size_t>(type)]; }

std::optional<MeetingSpeaker::SpeakerType> MeetingSpeaker::speakerTypeFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < typeNames.size(); ++i) {
        if (typeNames[i] == raw) return static_cast<SpeakerType>(i);
    }
    return std::nullopt;
}

MeetingSpeaker::MeetingSpeaker(std::string id, std::string label, std::optional<std::string> userProvidedLabel,
                               std::optional<std::string> systemProvidedLabel, std::optional<QUrl> image)
    : id(std::move(id)), label(std::move(label)), userProvidedLabel(std::move(userProvidedLabel)),
      systemProvidedLabel(std::move(systemProvidedLabel)), image(std::move(image)),
      type(typeFor(this->userProvidedLabel, this->systemProvidedLabel)) {}

std::vector<std::string_view> MeetingSpeaker::parts(std::string_view label) {
    const char separator = label.find(' ') != std::string_view::npos ? ' ' : '_';
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= label.size()) {
        const std::size_t end = std::min(label.find(separator, start), label.size());
        if (end > start) out.push_back(label.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string MeetingSpeaker::letter(std::string_view label) {
    const auto pieces = parts(label);
    return pieces.size() == 2 ? std::string(pieces[1]) : std::string(noLetter);
}

std::string MeetingSpeaker::letter() const { return letter(label); }

std::map<std::string, std::string> MeetingSpeaker::userSpeakersMap(const std::vector<MeetingSpeaker>& speakers) {
    std::map<std::string, std::string> out;
    for (const auto& s : speakers) {
        if (s.userProvidedLabel) out[s.letter()] = *s.userProvidedLabel;
    }
    return out;
}

std::string MeetingSpeaker::sortKey() const { return userProvidedLabel.value_or("") + systemProvidedLabel.value_or(""); }

bool operator<(const MeetingSpeaker& a, const MeetingSpeaker& b) { return normalized(a.sortKey()) < normalized(b.sortKey()); }

JSON MeetingSpeaker::toJSON() const {
    JSON json = JSON::makeDictionary({{"id", id}, {"label", label}});
    if (userProvidedLabel) json.set({"userProvidedLabel"}, *userProvidedLabel);
    if (systemProvidedLabel) json.set({"systemProvidedLabel"}, *systemProvidedLabel);
    if (image) json.set({"image"}, image->toString(QUrl::FullyEncoded).toStdString());
    json.set({"type"}, std::string(rawValue(type)));
    return json;
}

std::expected<MeetingSpeaker, JSONError> MeetingSpeaker::fromJSON(const JSON& json) {
    if (json.type() != JSON::Type::dictionary) return std::unexpected(JSONError::wrongType);
    auto text = [&](std::string_view key) -> std::expected<std::optional<std::string>, JSONError> {
        const JSON v = json[key];
        if (!v.exists() || v.isNull()) return std::nullopt;
        if (auto s = v.string()) return s;
        return std::unexpected(JSONError::wrongType);
    };
    auto id = json["id"].string();
    auto label = json["label"].string();
    auto typeText = json["type"].string();
    if (!id || !label || !typeText) return std::unexpected(json["id"].exists() && json["label"].exists() && json["type"].exists()
                                                               ? JSONError::wrongType
                                                               : JSONError::notExist);
    auto type = speakerTypeFromRaw(*typeText);
    auto user = text("userProvidedLabel");
    auto system = text("systemProvidedLabel");
    auto imageText = text("image");
    if (!type || !user || !system || !imageText) return std::unexpected(JSONError::wrongType);
    std::optional<QUrl> image;
    if (*imageText) {
        QUrl url(QString::fromStdString(**imageText), QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty()) return std::unexpected(JSONError::wrongType);
        image = std::move(url);
    }
    MeetingSpeaker s(std::move(*id), std::move(*label), std::move(*user), std::move(*system), std::move(image));
    s.type = *type;
    return s;
}

std::size_t hashValue(const MeetingSpeaker& s) {
    std::size_t seed = 0;
    hashText(seed, s.id);
    hashText(seed, s.label);
    for (const auto* name : {&s.userProvidedLabel, &s.systemProvidedLabel}) {
        hashCombine(seed, name->has_value());
        if (*name) hashText(seed, **name);
    }
    hashCombine(seed, s.image.has_value());
    if (s.image) hashCombine(seed, qHash(*s.image));
    hashCombine(seed, static_cast<std::size_t>(s.type));
    return seed;
}

} // namespace velmora::app
