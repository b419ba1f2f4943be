#include "Velmora/shell/DeepLinker.h"

#include <QUrl>
#include <array>
#include <filesystem>
#include <regex>

#include "Velmora/app/OutsideLinks.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/Velmora.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/accounts/UserSessionDataStore.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/OutsideText.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/AppleScript.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/capture/LinkText.h"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

using State = MainViewModel::State;
using HomeState = MainViewModel::HomeState;

constexpr std::array<DeepLinkHost, 9> allHosts = {DeepLinkHost::entity, DeepLinkHost::snapshot, DeepLinkHost::open,
                                                  DeepLinkHost::mtg,    DeepLinkHost::otp,      DeepLinkHost::authorized,
                                                  DeepLinkHost::identityProvider, DeepLinkHost::memory, DeepLinkHost::thread};

// Snapshot downloads and the lookups that block run here, never on the main or network thread.
DispatchQueue& linkQueue() {
    static auto* queue = new DispatchQueue(".DeepLinker");
    return *queue;
}

// The host exactly as written: the URL type lowers the case of hosts, and a
// host in other letters is not ours.
std::optional<std::string> rawHost(std::string_view link) {
    const auto scheme = link.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    std::string_view authority = link.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    if (!authority.starts_with('[')) {
        if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) authority = authority.substr(0, colon);
    }
    if (authority.empty()) return std::nullopt;
    return QUrl::fromPercentEncoding(QByteArray(authority.data(), qsizetype(authority.size()))).toStdString();
}

// The first query item of that name; absent when there is none or it has no "=" (no value).
std::optional<std::string> queryItem(std::string_view link, std::string_view name) {
    auto q = link.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view query = link.substr(q + 1);
    query = query.substr(0, query.find('#'));
    while (true) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        const auto eq = item.find('=');
        const auto decode = [](std::string_view s) { return QUrl::fromPercentEncoding(QByteArray(s.data(), qsizetype(s.size()))).toStdString(); };
        if (decode(item.substr(0, eq)) == name) {
            if (eq == std::string_view::npos) return std::nullopt;
            return decode(item.substr(eq + 1));
        }
        if (amp == std::string_view::npos) return std::nullopt;
        query = query.substr(amp + 1);
    }
}

std::string identityProviderHost() {
    const auto auth0 = Cloud::shared().auth0();
    if (!auth0) return {};
    std::string domain = auth0->domain;
    if (const auto colon = domain.rfind(':'); colon != std::string::npos) domain = domain.substr(0, colon);
    return domain;
}

MainPresenter* presenter() {
    auto* app = Velmora::shared();
    return app ? &app->mainMaestro().presenter() : nullptr;
}

void show(const State& state) {
    if (auto* p = presenter()) p->show(state);
}

// Signed-in pages open only for a signed-in user: a link may outlive its session.
bool mayOpenSignedInPage(const std::string& link) {
    if (AuthRepository::shared().authState.value().isSignedIn()) return true;
    Log::warn("signedOutDeepLink", [&] { return "ignored a link to a signed-in page while signed out: " + outsideText(link); });
    return false;
}

} // namespace

std::string rawValue(DeepLinkHost host) {
    switch (host) {
    case DeepLinkHost::entity: return "entity";
    case DeepLinkHost::snapshot: return "snapshot";
    case DeepLinkHost::open: return "open";
    case DeepLinkHost::mtg: return "mtg";
    case DeepLinkHost::otp: return "otp";
    case DeepLinkHost::authorized: return "authorized";
    case DeepLinkHost::identityProvider: return identityProviderHost();
    case DeepLinkHost::memory: return "memory";
    case DeepLinkHost::thread: return "thread";
    }
    return {};
}

std::optional<DeepLinkHost> deepLinkHostFromRaw(std::string_view raw) {
    if (raw.empty()) return std::nullopt;
    for (auto host : allHosts) {
        if (rawValue(host) == raw) return host;
    }
    return std::nullopt;
}

DeepLinker& DeepLinker::shared() {
    static auto* linker = new DeepLinker();
    return *linker;
}

void DeepLinker::registerForEvents() {
    auto& linker = shared();
    platform::AppleEventManager::shared()->setEventHandler(
        [&linker](const platform::AppleEvent& event, platform::AppleEvent& reply) { linker.handleDeepLink(event, reply); },
        platform::kInternetEventClass, platform::kAEGetURL);
}

void DeepLinker::handleDeepLink(const platform::AppleEvent& event, platform::AppleEvent&) {
    if (!event.directObject) {
        Log::warn("missingDescriptor", [&] { return "received event without descriptor: " + event.description(); });
        return;
    }
    const auto& text = event.directObject->stringValue;
    if (!text || !QUrl(QString::fromStdString(*text), QUrl::StrictMode).isValid() || text->empty()) {
        Log::warn("missingUrlInEvent", [&] { return "received event without valid url: " + event.description(); });
        return;
    }
    handle(*text);
}

void DeepLinker::handle(const std::string& link) {
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    if (!url.isValid()) {
        Log::error("failURLComponents", [&] { return "failed to get URL components from url: " + link; });
        return;
    }
    const auto hostText = rawHost(link);
    const auto host = hostText ? deepLinkHostFromRaw(*hostText) : std::nullopt;
    if (!host) {
        Log::error("failDeepLinkHost", [&] { return "failed to get valid host from url: " + hostText.value_or("(nil)"); });
        return;
    }
    const std::string path = url.path().toStdString();
    const std::string absolute = url.toString(QUrl::FullyEncoded).toStdString();
    switch (*host) {
    case DeepLinkHost::entity:
        if (path.empty()) Log::error("missingPathId", [&] { return "entity deep link missing path: " + absolute; });
        return;
    case DeepLinkHost::snapshot:
        if (path.empty()) {
            Log::error("missingPathId", [&] { return "entity deep link missing path: " + absolute; });
            return;
        }
        openSnapshot(path.substr(1));
        return;
    case DeepLinkHost::open: {
        const auto note = path.starts_with("/applenotes/") ? noteIdentifier(std::string_view(path).substr(12)) : std::nullopt;
        if (!note) {
            Log::error("invalidOpenCommand", [&] { return "received invalid open command: " + absolute; });
            return;
        }
        // The identifier matched a pattern without quotes or backslashes: it cannot end the script's text.
        AppleScript::execute("tell application \"Notes\"\nset selectedNoteName to name of note id \"" + *note +
                             "\"\nshow note selectedNoteName\nend tell");
        return;
    }
    case DeepLinkHost::mtg: {
        const auto tid = queryItem(link, "tid");
        if (!tid) {
            Log::error("invalidMeetingId", [&] { return "received invalid meeting id " + absolute; });
            return;
        }
        if (mayOpenSignedInPage(absolute)) show(State::landing(HomeState::meeting(*tid)));
        return;
    }
    case DeepLinkHost::otp: {
        const auto code = queryItem(link, "code");
        static const std::regex sixDigits("[0-9]{6}");
        if (!code || !std::regex_match(*code, sixDigits)) {
            // Any page can open such links: the line names the link once, cut, and
            // a flood of them adds a bounded number of lines.
            static LogRateLimit invalidCodeLines(20, std::chrono::minutes(1));
            std::size_t heldBack = 0;
            if (invalidCodeLines.admit(&heldBack)) {
                Log::error("invalidOTPCode", [&] {
                    std::string text = "received invalid otp code " + outsideText(absolute);
                    if (heldBack > 0) text += " (" + std::to_string(heldBack) + " such lines held back)";
                    return text;
                });
            }
            return;
        }
        // A code completes only a sign-in this device started: a page cannot sign the user into another account.
        if (!AuthRepository::shared().loginLinkOperation()) {
            Log::error("unexpectedOTPCode", "received a login code while no sign-in waits for one");
            return;
        }
        Telemetry::recordV2(telemetry::Command::auth_verification_button_clicked, {});
        if (auto* app = Velmora::shared()) app->mainMaestro().handleLoginLink(*code);
        return;
    }
    case DeepLinkHost::authorized:
        return;
    case DeepLinkHost::identityProvider: {
        const auto message = queryItem(link, "message");
        if (!message || message->find("email was verified") == std::string::npos) {
            Log::error("invalidAuth0callback", [&] { return "expected a link verification callback but received something else " + absolute; });
            return;
        }
        // Only a sign-up of this device that waits for its address to be verified goes on.
        linkQueue().async([] {
            bool waiting = AuthRepository::shared().loginLinkOperation().has_value();
            if (!waiting) {
                auto stored = KeychainUserSessionDataStore().read().wait(std::chrono::seconds(30));
                waiting = stored && *stored && **stored && (**stored)->session.verified != true;
            }
            DispatchQueue::main().async([waiting] {
                if (!waiting) {
                    Log::error("unexpectedVerification", "received an e-mail verification while no sign-up waits for one");
                    return;
                }
                Telemetry::recordV2(telemetry::Command::auth_verification_button_clicked, {});
                if (auto* app = Velmora::shared()) app->mainMaestro().handleEmailVerification();
            });
        });
        return;
    }
    case DeepLinkHost::memory:
        if (mayOpenSignedInPage(absolute)) show(State::landing(HomeState::memory(true)));
        return;
    case DeepLinkHost::thread: {
        const auto id = queryItem(link, "id");
        if (!id) {
            Log::error("invalidThreadId", [&] { return "received invalid thread id " + absolute; });
            return;
        }
        if (mayOpenSignedInPage(absolute)) openThread(*id);
        return;
    }
    }
}

void DeepLinker::openThread(const std::string& id) {
    Log::debug([&] { return "opening Velmora to thread " + id; });
    if (auto profile = Profile::current().load()->value(); profile && !profile->hasFeatureAccess(Profile::Feature::threads)) {
        // The answer comes later; the thread opens without waiting for it.
        linkQueue().async([profile] { profile->updateFeatureAccess(); });
    }
    AskVelmoraThreadManager::shared().getThreads(id, false);
}

void DeepLinker::openSnapshot(const std::string& id) {
    Cloud::findSnapshot(id).callAsyncUncancellable([id](const Cloud::Request::Result& r) {
        if (!r) {
            Log::error("failDeepLinkSSFetch", [&] { return "failed to fetch snapshot with id " + id + ": " + r.error().description(); });
            return;
        }
        const JSON snapshot = (*r)["snapshot"];
        const QUrl target = zudevoz::linkFromText(snapshot["deep_link"].stringValue());
        if (!target.isValid() || target.isEmpty()) {
            Log::error("urlParsing", [&] { return "failed to parse deep link " + r->description(); });
            return;
        }
        // A snapshot naming a snapshot would have a page send the handler round in circles.
        if (target.scheme() == QLatin1String("velmora") && rawHost(zudevoz::linkText(target)) == rawValue(DeepLinkHost::snapshot)) {
            Log::error("refusedDeepLinkTarget", [&] { return "snapshot " + id + " links to another snapshot"; });
            return;
        }
        const std::string kind = snapshot["kind"].stringValue();
        const bool document = (kind == "file" || kind == "transcription") && (target.isLocalFile() || target.path().endsWith('/'));
        if (!document) {
            openOutsideLink(target, "refusedDeepLinkTarget");
            return;
        }
        const auto sourceId = snapshot["source_id"].string();
        linkQueue().async([id, target, sourceId] {
            const auto folder = System::tmpDirectory();
            const std::string path = target.path().toStdString();
            // The captured document itself, where it still is.
            if (target.isLocalFile() && isOpenableDocument(path)) {
                openOutsideLink(QUrl::fromLocalFile(QString::fromStdString(path)), "refusedDeepLinkFile");
                return;
            }
            // Only a document is fetched: a program, a launcher or a link file named by the link never is.
            std::string linkedName = path;
            while (linkedName.ends_with('/')) linkedName.pop_back();
            linkedName = fs::path(linkedName).filename().string();
            if (!isDocumentName(linkedName) || target.path().endsWith('/')) {
                refuseOutsideLink("refusedDeepLinkFile", "snapshot " + id + ": a file that is no document",
                                  notADocumentText(QString::fromStdString(outsideText(linkedName, 128))));
                return;
            }
            // Anything else is opened from a copy downloaded into the application's own folder.
            if (!sourceId) {
                Log::error("missingSourceId", [&] { return "snapshot " + id + " at " + path + " does not have a source id"; });
                return;
            }
            const auto downloaded = Cloud::downloadBLOB(*sourceId).call();
            if (!downloaded) {
                Log::error("failDownloadFileInEmail", [&] { return "downloading file " + *sourceId + " at " + path + " returned null url"; });
                return;
            }
            fs::path file = downloaded->toLocalFile().toStdString();
            if (const auto name = safeFileName(linkedName)) {
                std::error_code ec;
                const auto renamed = file.parent_path() / *name;
                fs::rename(file, renamed, ec);
                if (!ec) file = renamed;
            }
            if (!folder || !mayOpenFile(file.string(), folder->string())) {
                refuseOutsideLink("refusedDeepLinkFile", "snapshot " + id + ": a download that is no document or lies outside the download folder",
                                  notADocumentText(QString::fromStdString(outsideText(linkedName, 128))));
                return;
            }
            openOutsideLink(QUrl::fromLocalFile(QString::fromStdString(file.string())), "refusedDeepLinkFile");
        });
    });
}

bool DeepLinker::mayOpenFile(const std::string& path, const std::string& folder) {
    std::error_code ec;
    const auto file = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return false;
    const auto root = fs::weakly_canonical(fs::path(folder), ec);
    if (ec) return false;
    const auto relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return false;
    return isOpenableDocument(file);
}

std::optional<std::string> DeepLinker::safeFileName(std::string_view lastComponent) {
    if (lastComponent.empty() || lastComponent.starts_with('.') || lastComponent.find('/') != std::string_view::npos ||
        lastComponent.find('\\') != std::string_view::npos || lastComponent.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(lastComponent);
}

std::optional<std::string> DeepLinker::noteIdentifier(std::string_view path) {
    static const std::regex pattern("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}/ICNote/p[0-9]+");
    const std::string text(path);
    if (!std::regex_match(text, pattern)) return std::nullopt;
    return "x-coredata://" + text;
}

} // namespace velmora::app
