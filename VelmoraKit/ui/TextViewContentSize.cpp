#include "VelmoraKit/ui/TextViewContentSize.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextEdit>

namespace velmora {

QSizeF contentSize(const QTextEdit* view) {
    if (!view || !view->document()) return QSizeF(0, 0);
    QTextDocument* document = view->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    if (!layout) return QSizeF(0, 0);
    return layout->documentSize();
}

} // namespace velmora
