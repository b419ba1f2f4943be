#pragma once
// The line of a query field as an ordered list of entries: pieces of typed
// text and references to memory items (chips), the rule that turns a typed
// "@" into a reference entry, and the JSON object under which a reference
// travels to the backend next to the question.
//
//   ReferenceTextInput entry(ReferenceTextInput::TextType::stringText, "hello @");
//   auto pieces = entry.splitReferences();   // "hello", then a reference entry "@"
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {

class MemoryItem;

// A memory item chosen as a reference; one instance is shared by the entry
// that shows it and the model that made it. Equal by `id` alone.
class GeneralReference {
public:
    std::string id;               // the memory item's id
    std::string type;             // "transcript" for a transcription, "snapshot" otherwise
    std::string name;             // the item's title as plain text; the chip's text
    NSImage icon;                 // the icon of the item's application
    std::shared_ptr<MemoryItem> memoryItem;
    std::string forReferenceId;   // the query-field entry it was chosen for

    bool operator==(const GeneralReference& other) const { return id == other.id; }
};

struct ReferenceTextInput {
    enum class TextType { stringText, stringReference };

    std::string id;   // a new base-62 identifier for every entry
    TextType key = TextType::stringText;
    std::string query;
    std::shared_ptr<GeneralReference> reference;

    // The text is the reference's name when one is given; otherwise "@" for a
    // reference entry (the given text is ignored) or the given text.
    ReferenceTextInput(TextType key, std::string query, std::shared_ptr<GeneralReference> reference = nullptr);

    bool isReference() const { return key == TextType::stringReference; }

    // The entries that replace this text entry when its text holds " @" (or
    // is exactly "@"): non-empty pieces of text with a new reference entry
    // "@" after every piece but the last. None when nothing is to be split,
    // and never for a reference entry.
    std::optional<std::vector<ReferenceTextInput>> splitReferences() const;

    // {"id", "type", "name": "reference_<index>"} with a reference; {} without.
    JSON referenceJSON(int index) const;

    static std::string newId();
};

} // namespace velmora::app
