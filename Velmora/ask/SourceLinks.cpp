#include "Velmora/ask/SourceLinks.h"

namespace velmora::app {

SourceLinkOutcome sourceLinkOutcome(const QUrl& link) { return judgeOutsideLink(link).outcome; }

SourceLinkOutcome openSourceLink(const QUrl& link) { return openOutsideLink(link, "refusedSourceLink"); }

} // namespace velmora::app
