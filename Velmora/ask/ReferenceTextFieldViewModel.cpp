#include "Velmora/ask/ReferenceTextFieldViewModel.h"

#include <QString>

#include "Velmora/app/MemoryItem.h"
#include "Velmora/ui/helpers/RichText.h"

namespace velmora::app {

void ReferenceTextFieldViewModel::setReference(const std::shared_ptr<MemoryItem>& item) {
    if (!item) return;
    auto chosen = std::make_shared<GeneralReference>();
    chosen->id = item->id;
    chosen->type = item->kind == MemoryItem::Kind::transcription ? "transcript" : "snapshot";
    chosen->name = RichTextView::plainText(QString::fromStdString(item->title)).toStdString();
    chosen->icon = item->appIcon();
    chosen->memoryItem = item;
    chosen->forReferenceId = idReference;
    reference.send(chosen);
}

} // namespace velmora::app
