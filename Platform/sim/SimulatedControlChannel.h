#pragma once
// Drives the simulated desktop of a running program from outside: a local
// socket owned by the user (in a folder only the user can enter, never a
// network port) that takes one JSON object per line and answers each with one
// line: {"ok": true, ...} or {"ok": false, "error": "..."}.
//
//   {"event": "load", "path": "/abs/scenario.json"}      a scenario (see SimulatedScenario)
//   {"event": "activate", "bundleIdentifier": "..."}      any scenario event
//   {"query": "state"}                                    frontmost application, applications, windows
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace velmora::platform::sim {

class SimulatedControlChannel : public QObject {
public:
    // $VELMORA_CONTROL_SOCKET, else "control" in the channel's folder of the
    // user's runtime folder (see channelFolder), as the program chose them: a
    // folder it refused is passed by for the private one it used instead.
    // Makes nothing.
    static std::string defaultSocketPath();
    // The same for the program that listens there: a private folder is made
    // in place of a refused one, and `refused` tells why (empty when none was).
    static std::string listeningSocketPath(std::string* refused = nullptr);
    // The runtime folder to use when the desktop names none: "runtime-<user>"
    // in the temporary folder when it is the user's own and private, else a
    // private one beside it ("runtime-<user>-XXXXXX", the first of the user's
    // own there or a new one: another user may have made that name first).
    // Empty when no folder can be made. `refused` tells why the named one was not used.
    static std::string fallbackRuntimeFolder(std::string* refused = nullptr);
    // The folder of the control socket in `runtime`: "velmora-<uid>" while it
    // is not there or is the user's own and closed to others; else a private
    // one beside it ("velmora-<uid>-XXXXXX", the first of the user's own
    // there, or with `make` a new one). `refused` tells why the named one was not used.
    static std::string channelFolder(const std::string& runtime, bool make, std::string* refused = nullptr);
    // Whether a folder with these details may hold the user's sockets.
    static bool isPrivateFolder(const struct stat& details, uid_t user);
    // Whether the program at the other end of a connected local socket runs
    // as `user`: a socket another user put in the way is not spoken to.
    static bool peerIsUser(int fd, uid_t user);
    // Listens on the main thread's event loop. Refuses a folder that is not
    // the user's own or that others may enter, and a path where another
    // program answers or that holds something other than a socket; a socket
    // no program answers any more is replaced. The channel removes its socket
    // file as it goes, unless another has taken the path meanwhile.
    static std::expected<std::unique_ptr<SimulatedControlChannel>, std::string> start(const std::string& socketPath = defaultSocketPath());
    ~SimulatedControlChannel() override;

    // One request and its answer.
    static QJsonObject handle(const QJsonObject& request);
    // Adds `key` to the state query's answer, as `part` gives it then (on the main thread).
    static void addStatePart(const std::string& key, std::function<QJsonValue()> part);

    const std::string& socketPath() const { return path_; }

    // Where a dropped client or a failing socket is reported, under a key
    // (the platform layer has no log of its own).
    using ProblemHandler = std::function<void(const std::string& key, const std::string& message)>;
    void setProblemHandler(ProblemHandler handler) { problems_ = std::move(handler); }

private:
    struct Client;
    SimulatedControlChannel();
    void acceptClients();
    void readFrom(Client& client);
    void answerLines(Client& client);
    void flush(Client& client);
    void drop(Client& client, const char* key, const std::string& why);
    void sweep();
    void report(const char* key, const std::string& message) const;

    int listener_ = -1;
    QSocketNotifier* accepting_ = nullptr;
    std::vector<std::unique_ptr<Client>> clients_;
    bool sweepQueued_ = false;
    ProblemHandler problems_;
    std::string path_;
    std::optional<std::pair<dev_t, ino_t>> socketFile_; // the file this channel made
};

} // namespace velmora::platform::sim
