#pragma once
// The user's privacy configuration: web addresses, files, folders and
// applications that must not be captured, kept in "blocklist.json" and
// synchronised with the backend. Every capture path asks it whether an
// address, application, record, snapshot or event may be kept.
//
// The state belongs to the signed-in user: a change of user empties it (and
// a sign-out removes the file), so one user's list never filters or reaches
// another's account. Network calls never run under the lock the filters take.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDateTime>
#include <QUrl>

namespace zudevoz {

class DOR;
class Snapshot;
class Event;

class Blocklist {
public:
    static constexpr const char* USER_BLOCKED_CATEGORY = "user_blocked";
    // Applications that are never snapshotted.
    static const std::vector<std::string>& SNAPSHOT_BLOCKLIST();

    static void add(const QUrl& url);
    // (Named `delete` in the settings screens.)
    static void remove(const QUrl& url);
    // Sorted by text, descending.
    static std::vector<QUrl> read();
    // Two-way synchronisation with the backend; blocks, so call it off the main thread.
    static void sync();
    static void updateBlockedCategories();
    static std::map<std::string, bool> getBlocklistCategories();

    static bool keep(const QUrl& url);
    static bool keepBundleIdentifier(const std::string& bundleIdentifier);
    static bool keep(const DOR& dor);
    static bool keep(const Snapshot& snapshot);
    static bool keep(const Event& event);
    static std::optional<std::string> getBlockedCategory(const QUrl& url);

    // How an event's record ids are found (the registry installs it), so an
    // event about a blocked record is dropped whatever its metadata says.
    using DORLookup = std::function<std::shared_ptr<DOR>(const std::string& dorId)>;
    static void setDORLookup(DORLookup lookup);

    // Waits for uploads already handed on (tests, shutdown).
    static void waitForUploads();
    // Tests: forget the shared instance so the next use loads it again.
    static void resetForTesting();

    struct State;
};

} // namespace zudevoz
