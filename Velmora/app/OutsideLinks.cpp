#include "Velmora/app/OutsideLinks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>
#include <sys/stat.h>

#include "Platform/Workspace.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/app/Navigator.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/OutsideText.h"
#include "Zudevoz/capture/LinkText.h"

namespace velmora::app {

namespace fs = std::filesystem;

namespace outside_links {
namespace {

constexpr std::string_view kOwnScheme = "velmora";

// The schemes of the links the sensors record: web pages, Mail's messages,
// Messages' conversations and the pages of Slack and Notion.
constexpr std::array<std::string_view, 6> kCapturedSchemes{"http", "https", "message", "sms", "slack", "notion"};

// Documents that open in a viewer or an editor. Left out on purpose: web
// pages and images with scripts (.html, .svg), documents with macros, and
// every kind of program, installer, script, launcher, profile or link file
// (.app, .pkg, .deb, .sh, .command, .jar, .desktop, .terminal, .fileloc,
// .webloc, .mobileconfig, ...), which fall outside the list by themselves.
constexpr std::array<std::string_view, 54> kDocumentKinds{
    // text
    "txt", "text", "md", "markdown", "rtf", "csv", "tsv", "log", "json", "yaml", "yml", "srt", "vtt",
    // records of captured applications: a calendar event, a contact, a mail message
    "ics", "vcf", "abcdp", "eml", "emlx",
    // office documents
    "pdf", "doc", "docx", "odt", "ods", "odp", "xls", "xlsx", "ppt", "pptx", "pages", "numbers", "key", "epub",
    // pictures
    "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "heic", "heif", "webp",
    // sound and film
    "mp3", "m4a", "aac", "wav", "aif", "aiff", "flac", "ogg", "mp4", "m4v", "mov", "webm"};

QString localized(const char* key, const char* text, const std::vector<QString>& arguments = {}) {
    return LocalizedStrings::lookup("Localizable", key, arguments, text);
}

QString quotedName(const fs::path& file) { return QString::fromStdString(file.filename().string()); }

LinkVerdict refused(std::string reason, QString userText) {
    LinkVerdict v;
    v.outcome = LinkOutcome::refused;
    v.reason = std::move(reason);
    v.userText = std::move(userText);
    return v;
}

LinkVerdict opens(LinkVerdict::Route route, QUrl target) {
    LinkVerdict v;
    v.outcome = LinkOutcome::opened;
    v.route = route;
    v.target = std::move(target);
    return v;
}

// Line breaks and other control characters, as written or escaped: no link
// the sensors record holds one, and they forge arguments and log lines.
bool holdsControlCharacters(const QUrl& link) {
    const QString decoded = QUrl::fromPercentEncoding(link.toEncoded());
    return std::any_of(decoded.begin(), decoded.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

bool isExecutableByAnyone(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) != 0 || (st.st_mode & 0111) != 0;
}

LinkVerdict judgeFile(const QUrl& link) {
    if (!link.host().isEmpty() && link.host() != QLatin1String("localhost")) {
        return refused("a file on another machine", localized("outside_link_remote_file", "Velmora doesn't open files on other computers."));
    }
    const fs::path file = link.toLocalFile().toStdString();
    const QString name = quotedName(file);
    std::error_code ec;
    const fs::path resolved = fs::canonical(file, ec);
    if (ec) {
        return refused("a file that is not there", localized("outside_link_missing_file", "“%@” is no longer where it was captured.", {name}));
    }
    if (!fs::is_regular_file(resolved, ec)) {
        return refused("a folder or a file of another kind",
                       localized("outside_link_folder", "“%@” is a folder or an application, which Velmora doesn't open.", {name}));
    }
    if (!isOpenableDocument(file)) {
        return refused("a file that is no document", notADocumentText(name));
    }
    return opens(LinkVerdict::Route::document, QUrl::fromLocalFile(QString::fromStdString(resolved.string())));
}

// One alert at a time: a page sending links by the thousand gets one.
std::atomic<bool>& alertShown() {
    static std::atomic<bool> shown{false};
    return shown;
}

void tell(const QString& userText) {
    DispatchQueue::main().async([userText] {
        if (alertShown().exchange(true)) return;
        Alerts::ask({localized("outside_link_refused_title", "Velmora didn't open this item"), userText, {localized("OK", "OK")}, true},
                    [](int) { alertShown().store(false); });
    });
}

// The application's own link, to the navigator's deep-link handler (main thread).
void followOwnLink(const std::string& text) {
    if (auto* navigator = Navigator::shared()) navigator->openOwnLink(text);
}

} // namespace
} // namespace outside_links

QString notADocumentText(const QString& name) {
    return outside_links::localized("outside_link_program",
                                    "“%@” is not a document. Velmora never opens programs, installers, scripts or shortcuts to them.", {name});
}

bool isDocumentName(const fs::path& name) {
    std::string ext = name.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(outside_links::kDocumentKinds.begin(), outside_links::kDocumentKinds.end(), ext) != outside_links::kDocumentKinds.end();
}

bool isOpenableDocument(const fs::path& file) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(resolved, ec)) return false;
    // A link named "report.pdf" that leads to "install.sh" is judged by both names.
    return isDocumentName(file.filename()) && isDocumentName(resolved.filename()) && !outside_links::isExecutableByAnyone(resolved);
}

LinkVerdict judgeOutsideLink(const QUrl& link) {
    using namespace outside_links;
    if (link.isEmpty() || link.toString() == QLatin1String("./")) {
        LinkVerdict v;
        v.outcome = LinkOutcome::nothing;
        return v;
    }
    if (!link.isValid()) return refused("an invalid link", localized("outside_link_invalid", "This link is not valid."));
    if (holdsControlCharacters(link)) {
        return refused("a link with control characters", localized("outside_link_invalid", "This link is not valid."));
    }
    const QString scheme = link.scheme().toLower();
    if (scheme.toStdString() == kOwnScheme) return opens(LinkVerdict::Route::ownLink, link);
    if (std::find(kCapturedSchemes.begin(), kCapturedSchemes.end(), scheme.toStdString()) != kCapturedSchemes.end()) {
        return opens(LinkVerdict::Route::application, link);
    }
    if (scheme == QLatin1String("file")) return judgeFile(link);
    return refused("a link of scheme \"" + outsideText(scheme.toStdString(), 32) + "\"",
                   localized("outside_link_scheme", "Velmora doesn't open links of the kind “%@”.", {scheme.left(32)}));
}

void refuseOutsideLink(const std::string& refusalKey, const std::string& reason, const QString& userText) {
    Log::error(refusalKey, [&] { return "refused " + reason; });
    outside_links::tell(userText);
}

LinkOutcome openOutsideLink(const QUrl& link, const std::string& refusalKey, const std::optional<std::string>& application) {
    const LinkVerdict verdict = judgeOutsideLink(link);
    if (verdict.outcome == LinkOutcome::refused) {
        refuseOutsideLink(refusalKey, verdict.reason, verdict.userText);
        return verdict.outcome;
    }
    if (verdict.outcome == LinkOutcome::nothing) return verdict.outcome;
    // Mail's message link leaves as Mail's own text.
    const std::string text = zudevoz::linkText(verdict.target);
    if (verdict.route == LinkVerdict::Route::ownLink) {
        // The handler shows pages: it runs on the main thread.
        if (DispatchQueue::isMainThread()) outside_links::followOwnLink(text);
        else DispatchQueue::main().async([text] { outside_links::followOwnLink(text); });
        return verdict.outcome;
    }
    auto workspace = platform::Workspace::shared();
    if (application) {
        if (auto app = workspace->urlForApplication(*application)) {
            workspace->openURL(text, *app);
            return verdict.outcome;
        }
    }
    workspace->openURLWithDefaultApplication(text);
    return verdict.outcome;
}

} // namespace velmora::app
