#pragma once
// Links the desktop hands to the application (its URL-open event). By the
// link's host it opens a meeting page, memory or an Ask thread, opens a
// captured document or note, or finishes a sign-in step.
//
// What a link may make the application do is bounded: a note is named only
// by a strict identifier, a snapshot's link opens by the rule for links from
// outside (OutsideLinks.h) and its document only as a document, in place or
// copied into the application's own download folder, and sign-in steps are
// taken only while this device waits for one.
#include <optional>
#include <string>
#include <string_view>

#include "Platform/AppleEventManager.h"

namespace velmora::app {

// The hosts a deep link may name, compared exactly (letter case counts).
enum class DeepLinkHost { entity, snapshot, open, mtg, otp, authorized, identityProvider, memory, thread };

// The host's text; the identity provider's is the host of the active stack's provider.
std::string rawValue(DeepLinkHost host);
std::optional<DeepLinkHost> deepLinkHostFromRaw(std::string_view raw);

class DeepLinker {
public:
    // Made once, never released.
    static DeepLinker& shared();
    // Makes the shared linker the receiver of the desktop's URL-open events.
    static void registerForEvents();

    // One URL-open event; the reply is not written.
    void handleDeepLink(const platform::AppleEvent& event, platform::AppleEvent& reply);
    // The link's text, as the event carries it.
    void handle(const std::string& link);

    // Whether a downloaded file may be opened for a snapshot link: a
    // document (isOpenableDocument) inside `folder`.
    static bool mayOpenFile(const std::string& path, const std::string& folder);
    // A file name taken from a link for the download: its last component,
    // unless that is empty, hidden or a way out of the folder.
    static std::optional<std::string> safeFileName(std::string_view lastComponent);
    // "x-coredata://<UUID>/ICNote/p<digits>" from the path after "/applenotes/".
    static std::optional<std::string> noteIdentifier(std::string_view path);

    DeepLinker(const DeepLinker&) = delete;
    DeepLinker& operator=(const DeepLinker&) = delete;

private:
    DeepLinker() = default;
    void openSnapshot(const std::string& id);
    void openThread(const std::string& id);
};

} // namespace velmora::app
