#pragma once
// Opening a thread's source in its application. Shared threads hold other
// people's sources, so a source opens by the rule for every link from
// outside (Velmora/app/OutsideLinks.h): a "./" link (no place of its own)
// does nothing, and what the rule refuses is logged and shown.
//
//   if (openSourceLink(item.deepLink) == SourceLinkOutcome::opened) ...
#include <QUrl>

#include "Velmora/app/OutsideLinks.h"

namespace velmora::app {

using SourceLinkOutcome = LinkOutcome;

// What opening `link` would do, without doing it.
SourceLinkOutcome sourceLinkOutcome(const QUrl& link);
// Opens the link when it may be opened.
SourceLinkOutcome openSourceLink(const QUrl& link);

} // namespace velmora::app
