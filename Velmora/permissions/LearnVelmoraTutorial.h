#pragma once
// The Learn checklist as the backend sends it: categories of short tutorials,
// each tutorial known by a two-character identifier ("A1" ... "M4") that the
// features completing it pass to the checklist.
//
// Records are shared objects: the checklist and the Learn views hold the same
// ones, and a confirmed completion sets `completed` in place (main thread).
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QUrl>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::app {

// Why a category or tutorial could not be read.
struct LearnVelmoraDecodingError {
    enum class Kind { typeMismatch, valueNotFound, keyNotFound };
    Kind kind;
    std::vector<std::string> codingPath;
    std::string description;
    // For the log: the kind, the path and the description.
    std::string text() const;
};

class LearnVelmoraTutorial {
public:
    // The fourteen tutorials. The raw value is the case name; tutorials are
    // looked up by identifier (nameFromTutorialId), never by raw value.
    enum class Name {
        ask_velmora,
        ask_velmora_reference,
        hash_hash,
        highlighter,
        move_dot,
        hide_dot,
        open_dot,
        sync_calendar,
        join_slack,
        privacy_faq,
        auto_transcribe,
        manual_transcribe,
        speaker_label,
        open_meeting,
    };
    static std::span<const Name> allNames();
    static std::string_view rawValue(Name name);
    // "A1" for ask_velmora ... "M2" for open_meeting.
    static std::string_view tutorialId(Name name);
    static telemetry::MDValues telemetrySource(Name name);
    // The tutorial an identifier names; nothing for any other text, case names included.
    static std::optional<Name> nameFromTutorialId(std::string_view id);

    LearnVelmoraTutorial(std::string id, Name name, std::string title, std::string details, std::optional<QUrl> video,
                         bool completed);

    const std::string id;
    const Name name;
    const std::string title;
    const std::string details;
    const std::optional<QUrl> video;
    // Always the localised "Mark as completed".
    const QString buttonTitle;
    bool completed;

    // Equal by identifier only.
    bool operator==(const LearnVelmoraTutorial& other) const { return id == other.id; }
    // Open tutorials before completed ones; nothing else orders them.
    static bool comesBefore(const LearnVelmoraTutorial& a, const LearnVelmoraTutorial& b) {
        return !a.completed && b.completed;
    }

    static std::expected<std::shared_ptr<LearnVelmoraTutorial>, LearnVelmoraDecodingError> decode(const JSON& json);
};

class LearnVelmoraCategory {
public:
    struct Name {
        enum class Kind { settings, velmora_dot, meetings, ask_velmora, unknown };
        Kind kind = Kind::unknown;
        std::string text; // the type text an unknown category carries

        // "Basics", "Velmora Dot", "Meetings", "Ask Velmora" exactly; anything else is unknown.
        static Name fromType(const std::string& type);
        // Ask Velmora 0, Velmora Dot 1, Meetings 2, Basics 3, unknown 4.
        int sortRank() const;
        telemetry::MDValues telemetrySection() const;
        bool operator==(const Name&) const = default;
    };

    LearnVelmoraCategory(std::string id, std::optional<std::string> description, Name name, QUrl icon,
                         std::vector<std::shared_ptr<LearnVelmoraTutorial>> tutorials);

    // The "type" text as received; also the category's identity.
    const std::string id;
    const std::optional<std::string> description;
    const Name name;
    const QUrl icon;
    std::vector<std::shared_ptr<LearnVelmoraTutorial>> tutorials;

    static std::expected<std::shared_ptr<LearnVelmoraCategory>, LearnVelmoraDecodingError> decode(const JSON& json);
};

using LearnVelmoraCategories = std::vector<std::shared_ptr<LearnVelmoraCategory>>;

} // namespace velmora::app
