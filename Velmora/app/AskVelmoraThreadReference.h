#pragma once
// A memory item used as a source of an Ask thread (AskVelmoraThread::Reference),
// as the backend lists a thread's references and as a draft hands them to
// the Ask panel; equal over all five fields.
#include <expected>
#include <string>

#include <QUrl>

#include "Velmora/app/AskDecoding.h"
#include "Velmora/app/MemoryItem.h"
#include "VelmoraKit/core/JSON.h"

namespace velmora::app {

struct AskVelmoraThreadReference {
    std::string id;
    std::string name;
    std::string application;
    MemoryItem::Kind type = MemoryItem::Kind::file;
    QUrl deepLink; // "deepLink"; a decoded reference without a usable link has "file:"
    bool operator==(const AskVelmoraThreadReference&) const = default;

    static std::expected<AskVelmoraThreadReference, DecodingError> decode(const JSON& object);
};

} // namespace velmora::app
