#pragma once
// The backend of the `local` stack as a running program sees it: fake
// servers for the backend, the identity provider (with one test account),
// the analytics endpoint and Google's sign-in for calendars, giving default
// answers to every call the program makes while it runs: the probe and
// hello, the user record and its feature access, the blocklist, the
// time-zone update, the uploads, the text operations, the meetings and the
// consent and token exchange of a calendar being added. Questions,
// summaries and the text operations are answered from what it holds, by
// plain word matching.
//
// It holds everything in memory, or, given a state file, keeps what it
// receives there (meetings, threads, renames, speaker names, invitations,
// sign-ins), so that a stack started again on the file answers as this one
// left off; a new file starts from the seed.
//
//   LocalStack stack;                                        // ephemeral ports (tests)
//   LocalStack stack({8765, 8766, 8767, 8768}, "velmora-local-client", "build/run/stack.sqlite3");   // `make run`
#include <QByteArray>
#include <QJsonObject>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "support/FakeBackend.h"
#include "support/FakeGoogle.h"
#include "support/FakeIdentityProvider.h"
#include "support/StackState.h"
#include "support/MemoryBackend.h"
#include "support/MeetingBackend.h"
#include "support/ThreadBackend.h"
#include "support/UploadBackend.h"
#include "support/ZidozerivBackend.h"

namespace velmora::test {

class LocalStack {
    // Declared first: outlives every server and backend that writes to it.
    std::unique_ptr<StackState> state_;
    std::string stateNotice_;

public:
    struct Ports {
        quint16 backend = 0;
        quint16 identityProvider = 0;
        quint16 analytics = 0;
        quint16 google = 0;
    };

    static constexpr const char* testEmail = "ada@velmora.app";
    static constexpr const char* testPassword = "Velmora-local-1";
    static constexpr const char* testUserId = "u-ada";

    // Ephemeral ports, the test client.
    LocalStack();
    // Without `stateFile`, in memory only.
    LocalStack(Ports ports, std::string clientId, const std::filesystem::path& stateFile = {});
    ~LocalStack();

    FakeBackend backend;
    // Blobs, snapshots, events, moments and recordings, each answered with a new id.
    UploadBackend uploads{backend};
    // A few Ask threads; questions are answered in chunks, with citations.
    ThreadBackend threads{backend};
    // Memory search over a few pages, files and meetings, with filters and screenshots.
    MemoryBackend memory{backend};
    // The text operations: the highlighter's list, summaries and generated text, streamed.
    ZidozerivBackend zidozeriv{backend};
    // Two recorded meetings, and every recording uploaded while the stack runs.
    MeetingBackend meetings{backend};
    FakeBackend identityServer;
    FakeIdentityProvider identityProvider;
    FakeBackend analytics;
    // Google's authorization page and token endpoint, on a server of their own.
    FakeBackend googleServer;
    FakeGoogle google{googleServer};

    // False when a named port was taken.
    bool listening() const;
    // Where what it receives is kept (null: in memory only), and what
    // happened to a state file that could not be read ("" when nothing did).
    StackState* state() const { return state_.get(); }
    const std::string& stateNotice() const { return stateNotice_; }
    // The test account's time zone as the backend keeps it (null at first).
    std::optional<std::string> storedTimezone() const;

    // config.yaml of a program pointed at these servers (Google's endpoints
    // included), with its log and application folders under `root`.
    std::string configYaml(const std::filesystem::path& root) const;

private:
    QByteArray userRecord() const;
    void seedThreads();
    void seedMemory();
    void seedMeetings();
    // Every change from now on kept in state_, or what it kept loaded.
    void keepInState();
    // The answer to a question asked in `thread`, from what the stack holds.
    ThreadBackend::Answer answer(const ThreadBackend::Thread& thread, const QJsonObject& question) const;

    mutable std::mutex lock_;
    std::optional<std::string> timezone_;
    std::string clientId_;
};

} // namespace velmora::test
