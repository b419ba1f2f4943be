#pragma once
// Launch words, the relaunch, and small process-wide utilities: base-62
// identifiers, thread checks, the debugger test and temporary file names.
#include <cstdint>
#include <filesystem>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

class VelmoraKit {
public:
    VelmoraKit() = delete;

    static constexpr std::string_view LOGGED_OUT_FLAG = "logged_out";
    static constexpr std::string_view QUIET_START = "quiet_start";

    // True when some launch argument (the program path included) is exactly the word.
    static bool didAppJustRestartAfterLoggingOut();
    static bool startAppQuietly();

    // Replaces the running process by a fresh one: a detached shell waits two
    // seconds and opens the application again, passing the flags as launch words.
    // Does not return; the process ends with status 0.
    [[noreturn]] static void restart(bool withLoggedOutFlag, bool quiet);

    class Util {
    public:
        Util() = delete;

        static constexpr std::string_view alphabet =
            "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

        // The bytes as one unsigned big-endian integer, in base 62 ("0" for zero).
        // Past 16 bytes GMP does the division; without it the answer is "" (logged).
        static std::string encodeBase62FromBytes(std::span<const std::uint8_t> bytes);
        // Hexadecimal text (odd length gets a leading "0") as bytes, then as above.
        // Text with a non-hexadecimal character gives "".
        static std::string encodeBase62FromHex(std::string_view hex);
        // `count` random alphabet characters, read as ASCII bytes and encoded as
        // above; 12 gives 16 characters. A count below 1 is taken as 1.
        static std::string generateBase62(int count);

        // Each logs an error under "wrong_thread" when the caller is on the wrong
        // thread; none of them stops the program.
        static void assertMainThread(std::string_view file, std::string_view function, int line);
        static void assertMainThread(std::source_location loc = std::source_location::current());
        static void assertNotMainThread(std::string_view file, std::string_view function, int line);
        static void assertNotMainThread(std::source_location loc = std::source_location::current());
        // The thread's name is its QThread object name.
        static void assertThread(std::string_view name, std::string_view file, std::string_view function, int line);
        static void assertThread(std::string_view name, std::source_location loc = std::source_location::current());
        // Logs `message` as an error under `key` when the condition is false.
        // (Not named `assert`: that name is the C library's macro.)
        static void assertTrue(bool condition, std::string_view key, std::string_view message);

        static bool isMainThread();
        static bool runningInDebugger();
        // A fresh name in the temporary folder; the file is not created.
        static std::filesystem::path uniqueTempFilename();
    };
};

} // namespace velmora
