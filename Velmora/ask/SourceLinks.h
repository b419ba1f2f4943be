#pragma once
// Opening a thread's source in its application. Shared threads hold other
// people's sources, so only web pages and existing, regular, non-executable
// local files are opened; a "./" link (no place of its own) does nothing and
// any other link is refused and logged by its scheme.
//
//   if (openSourceLink(item.deepLink)) ...
#include <QUrl>

namespace velmora::app {

enum class SourceLinkOutcome { opened, nothing, refused };

// What opening `link` would do, without doing it.
SourceLinkOutcome sourceLinkOutcome(const QUrl& link);
// Opens the link through the workspace when it may be opened.
SourceLinkOutcome openSourceLink(const QUrl& link);

} // namespace velmora::app
