#pragma once
// A child process that follows the system log and hands over what it writes,
// chunk by chunk, as it arrives. One object runs one child once; a reader
// that ended is replaced by a new object.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

class SystemLogStream {
public:
    struct Handlers {
        // Chunks of standard output and standard error, in order, one at a time.
        std::function<void(std::string_view chunk)> output;
        std::function<void(std::string_view chunk)> error;
        // The child ended, for any reason; `reason` is "exit" or "uncaughtSignal".
        std::function<void(int status, std::string reason)> terminated;
    };

    virtual ~SystemLogStream() = default;

    // Starts `program` with `arguments`, inheriting the environment. On
    // failure, the error's description; the handlers are then never called.
    virtual std::expected<void, std::string> launch(const std::string& program,
                                                     const std::vector<std::string>& arguments, Handlers handlers) = 0;
    // Asks the child to end; the terminated handler follows.
    virtual void terminate() = 0;
    // Stops delivering chunks (the terminated handler still runs).
    virtual void removeReadHandlers() = 0;
    virtual bool isRunning() const = 0;
    // 0 before launch.
    virtual std::int64_t processIdentifier() const = 0;
    virtual std::string program() const = 0;
    virtual std::vector<std::string> arguments() const = 0;

    // A new, unlaunched reader from the installed factory (the simulated
    // desktop's system log by default).
    static std::shared_ptr<SystemLogStream> make();
    static void installFactory(std::function<std::shared_ptr<SystemLogStream>()> factory);
};

} // namespace velmora::platform
