#include "Velmora/ask/VmTextFieldQuery.h"

#include <QString>

namespace velmora::app {

VmTextFieldQuery VmTextFieldQuery::build(const std::vector<ReferenceTextInput>& entries) {
    VmTextFieldQuery q;
    int n = 0;
    for (const auto& entry : entries) {
        if (!entry.isReference()) {
            q.text += " " + entry.query;
            q.referenceText += " " + entry.query;
            q.originalInput.emplace_back(TextPiece{entry.query});
        } else if (entry.reference) {
            q.text += " " + entry.reference->name;
            q.referenceText += " reference_" + std::to_string(n);
            q.references.push_back(entry.referenceJSON(n));
            q.originalInput.emplace_back(ReferencePiece{entry.reference->icon, entry.reference->name});
            ++n;
        }
    }
    return q;
}

VmTextFieldQuery VmTextFieldQuery::plain(std::string text) {
    VmTextFieldQuery q;
    q.text = text;
    q.referenceText = text;
    q.originalInput.emplace_back(TextPiece{std::move(text)});
    return q;
}

bool hasQueryContent(std::string_view text) {
    return !QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().isEmpty();
}

} // namespace velmora::app
