#pragma once
// Sits between a query field and its reference search: remembers which entry
// of the field waits for a reference (`idReference`, written by the field) and
// turns the memory item the user picked into a reference the field inserts
// as a chip. Each host of a query field makes one. Main thread only.
//
//   model.idReference = entry.id;                         // the field, before the search opens
//   model.setReference(item);                             // the search's selection
//   model.reference.sink(...)                             // the field makes the chip, then sends nullptr
#include <memory>
#include <string>

#include "Velmora/ask/ReferenceTextInput.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class MemoryItem;

class ReferenceTextFieldViewModel {
public:
    std::string idReference;
    CurrentValueSubject<std::shared_ptr<GeneralReference>> reference{nullptr};

    // Publishes a new reference: the item's id; "transcript" for a
    // transcription, "snapshot" otherwise; its title as plain text (without
    // the search's <b> and <u> marks); its application's icon; the item; and
    // the current idReference.
    void setReference(const std::shared_ptr<MemoryItem>& item);
};

} // namespace velmora::app
