#pragma once
// The size of a text view's laid-out content.
#include <QSizeF>

class QTextEdit;

namespace velmora {

// Completes the layout first; the zero size for a missing view, document or layout.
QSizeF contentSize(const QTextEdit* view);

} // namespace velmora
