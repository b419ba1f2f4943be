#pragma once
// Rich-text helpers on Qt text documents, whose character formats play the
// part of attributed-string runs.
#include <optional>

#include <QColor>
#include <QFont>
#include <QTextDocument>

namespace velmora {

// Gives every run that carries font properties the family and point size of
// `font`, keeping the run's own bold and italic, and, when `color` is given,
// that foreground colour. Runs without font properties are left as they are.
// One undo step; one call at a time per document.
void setFontFace(QTextDocument& text, const QFont& font, std::optional<QColor> color = std::nullopt);

} // namespace velmora
