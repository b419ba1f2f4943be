#pragma once
// Whether a regular expression finds a match anywhere in a text.
#include <QRegularExpression>
#include <QString>

namespace velmora {

inline bool matches(const QRegularExpression& expression, const QString& text) { return expression.match(text).hasMatch(); }

} // namespace velmora
