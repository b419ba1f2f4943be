#pragma once
// Opening links that came from outside the program: memory results, thread
// sources and their citations, snapshots, the upload queue panel. Their text
// was written by the backend, by another user of a shared thread or by a web
// page, so one rule decides what they may make the desktop do:
// - the application's own links ("velmora://...") go to the deep-link handler;
// - the links of captured applications (web pages, Mail, Messages, Slack,
//   Notion) open in their application;
// - a local file opens only when it is a document of a known kind; programs,
//   installers, scripts, launchers, profiles and links to them never do,
//   whatever their mode;
// - anything else is refused: logged once under the caller's key and told to
//   the user.
//
//   if (openOutsideLink(item.deepLink, "refusedMemoryLink") == LinkOutcome::opened) ...
#include <filesystem>
#include <optional>
#include <string>

#include <QString>
#include <QUrl>

namespace velmora::app {

enum class LinkOutcome { opened, nothing, refused };

struct LinkVerdict {
    enum class Route { none, ownLink, application, document };
    LinkOutcome outcome = LinkOutcome::refused;
    Route route = Route::none;
    // What is opened: the link as its application reads it, or the resolved file.
    QUrl target;
    // Why a link is refused, for the log (names the kind of link, never its text).
    std::string reason;
    // The same, for the user.
    QString userText;
};

// What opening `link` would do, without doing it; a local file is looked at.
LinkVerdict judgeOutsideLink(const QUrl& link);

// Opens `link` when the rule lets it. A refusal is logged under `refusalKey`
// and shown. With `application` (a bundle identifier) an opened link goes to
// that application when it is installed. Any thread: the application's own
// links are handled on the main thread.
LinkOutcome openOutsideLink(const QUrl& link, const std::string& refusalKey, const std::optional<std::string>& application = std::nullopt);

// Logs and shows a refusal decided elsewhere (a snapshot whose file is not fetched).
void refuseOutsideLink(const std::string& refusalKey, const std::string& reason, const QString& userText);

// The user's text for a file that is refused for not being a document.
QString notADocumentText(const QString& name);

// A file name of a document kind that may open (by its extension, letter case ignored).
bool isDocumentName(const std::filesystem::path& name);
// An existing regular file, links followed, whose own name and whose
// target's name are document kinds and that nobody may execute.
bool isOpenableDocument(const std::filesystem::path& file);

} // namespace velmora::app
