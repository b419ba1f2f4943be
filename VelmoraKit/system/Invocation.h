#pragma once
// Runs one program as a child process with an argument list (never through a
// shell built from text) and captures its standard output and error.
//
// Both streams are drained while the child runs, so a child that writes more
// than a pipe holds never blocks; the reads then take from what was drained.
//
//   Invocation inv("/usr/bin/mdls", {"-name", "kMDItemWhereFroms", path});
//   inv.run([&](const Invocation&) { done.release(); });
//   done.acquire();
//   auto text = inv.readOutput();
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

class Invocation {
public:
    static constexpr std::size_t readLimit = 1'048'576;

    enum class TerminationReason { exit, uncaughtSignal };
    using TerminationHandler = std::function<void(const Invocation&)>;

    Invocation(std::filesystem::path executable, std::vector<std::string> command);
    ~Invocation();
    Invocation(const Invocation&) = delete;
    Invocation& operator=(const Invocation&) = delete;

    // Launches and returns once the child has started (or failed to). The
    // handler runs on a thread of its own after the child has ended and both
    // streams are drained; it must not destroy this Invocation.
    void run(TerminationHandler terminationHandler = {});

    // Everything the child writes to standard output, once it has closed it;
    // absent when the bytes are not valid UTF-8.
    std::optional<std::string> readOutput();
    // Up to readLimit bytes of standard output: blocks until that many have
    // arrived or the output ended. Absent when not valid UTF-8.
    std::optional<std::string> readBytes();
    // Up to readLimit bytes of standard error, invalid sequences replaced.
    std::string getError();

    const std::filesystem::path& executable() const { return executable_; }
    const std::vector<std::string>& command() const { return command_; }
    // Valid in the termination handler and after it.
    int terminationStatus() const;
    TerminationReason terminationReason() const;
    std::int64_t processIdentifier() const;

private:
    struct Stream {
        std::string data;
        std::size_t readPosition = 0;
        bool ended = false;
    };
    void work(std::function<void(bool, std::string)> launched);
    // Waits until `s` holds `want` unread bytes or has ended; takes them.
    std::string take(Stream Invocation::* s, std::size_t want);

    std::filesystem::path executable_;
    std::vector<std::string> command_;
    TerminationHandler handler_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    Stream out_;
    Stream err_;
    bool launched_ = false;
    int status_ = 0;
    TerminationReason reason_ = TerminationReason::exit;
    std::int64_t pid_ = 0;
    bool stopRequested_ = false;
    std::thread worker_;
};

} // namespace velmora
