#pragma once
// What a query field with inline references hands its host: the line as the
// user sees it, the same line with every reference replaced by a placeholder
// ("reference_0", "reference_1", ...), the reference objects that resolve
// those placeholders, and the pieces from which the line is drawn again.
//
//   VmTextFieldQuery q = VmTextFieldQuery::build(entries);
//   Cloud::postMessageThread(id, q.referenceText, q.references, false);   // q.text is shown
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Velmora/ask/ReferenceTextInput.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {

struct VmTextFieldQuery {
    struct TextPiece {
        std::string text;
    };
    struct ReferencePiece {
        NSImage icon;
        std::string name;
    };
    using OriginalInput = std::variant<TextPiece, ReferencePiece>;

    std::string text;          // every piece after one blank; a chip by its name
    std::string referenceText; // the same with each chip as "reference_<n>"
    std::vector<JSON> references; // {"id", "type", "name": "reference_<n>"} per chip, in line order
    std::vector<OriginalInput> originalInput;

    // The query of a line of entries. A reference entry whose search is still
    // open (no reference chosen) adds nothing; an empty line gives an empty query.
    static VmTextFieldQuery build(const std::vector<ReferenceTextInput>& entries);
    // A question of plain text: the text in both strings, one text piece.
    static VmTextFieldQuery plain(std::string text);
};

// True when the text holds a character that is neither whitespace nor a line break.
bool hasQueryContent(std::string_view text);

} // namespace velmora::app
