#include "Velmora/ask/SourceLinks.h"

#include <QFileInfo>

#include "Platform/Workspace.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

SourceLinkOutcome sourceLinkOutcome(const QUrl& link) {
    if (link.toString() == QLatin1String("./") || link.isEmpty()) return SourceLinkOutcome::nothing;
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return SourceLinkOutcome::opened;
    if (scheme == QLatin1String("file") && link.isLocalFile()) {
        const QFileInfo file(link.toLocalFile());
        if (file.exists() && file.isFile() && !file.isExecutable()) return SourceLinkOutcome::opened;
    }
    return SourceLinkOutcome::refused;
}

SourceLinkOutcome openSourceLink(const QUrl& link) {
    const SourceLinkOutcome outcome = sourceLinkOutcome(link);
    if (outcome == SourceLinkOutcome::opened) {
        platform::Workspace::shared()->openURLWithDefaultApplication(link.toString(QUrl::FullyEncoded).toStdString());
    } else if (outcome == SourceLinkOutcome::refused) {
        Log::error("refusedSourceLink", [&] { return "refused a source link of scheme \"" + link.scheme().toLower().toStdString() + "\""; });
    }
    return outcome;
}

} // namespace velmora::app
