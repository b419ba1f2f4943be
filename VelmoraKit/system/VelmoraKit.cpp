#include "VelmoraKit/system/VelmoraKit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include <cerrno>

#include <sys/random.h>

#include <QDir>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include "Platform/Bundle.h"
#include "Platform/Gmp.h"
#include "Platform/LaunchArguments.h"
#include "Platform/Launcher.h"
#include "Platform/ProcessIdentity.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora {
namespace {

bool hasLaunchWord(std::string_view word) {
    const auto args = platform::LaunchArguments::current();
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == word; });
}

std::string threadMessage(int line, std::string_view function, std::string_view file, std::string_view tail) {
    std::string m = "Expected ";
    m += std::to_string(line);
    m += " line in ";
    m += function;
    m += " in ";
    m += file;
    m += tail;
    return m;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool VelmoraKit::didAppJustRestartAfterLoggingOut() { return hasLaunchWord(LOGGED_OUT_FLAG); }

bool VelmoraKit::startAppQuietly() { return hasLaunchWord(QUIET_START); }

void VelmoraKit::restart(bool withLoggedOutFlag, bool quiet) {
    // Only fixed words and our own bundle identifier go into the shell text.
    std::vector<std::string> words{"sleep 2;", "/usr/bin/open", "-b", platform::Bundle::identifier()};
    if (withLoggedOutFlag || quiet) words.emplace_back("--args");
    if (withLoggedOutFlag) words.emplace_back(LOGGED_OUT_FLAG);
    if (quiet) words.emplace_back(QUIET_START);
    std::string command;
    for (const auto& w : words) {
        if (!command.empty()) command += ' ';
        command += w;
    }
    platform::Launcher::shared()->startDetached("/bin/sh", {"-c", command});
    Log::info("restarting");
    std::exit(0);
}

namespace {

// Up to 128 bits without GMP, in pieces of ten digits (62^10 fits 64 bits),
// since identifiers are encoded by the thousand.
std::string base62Of(unsigned __int128 value) {
    constexpr std::uint64_t kTenDigits = 839299365868340224ull; // 62^10
    char reversed[30];
    std::size_t n = 0;
    while (value >> 64) {
        const unsigned __int128 rest = value / kTenDigits;
        auto digits = static_cast<std::uint64_t>(value - rest * kTenDigits);
        value = rest;
        for (int i = 0; i < 10; ++i) {
            reversed[n++] = VelmoraKit::Util::alphabet[digits % 62];
            digits /= 62;
        }
    }
    // The top piece: its digits up to the leading one.
    auto top = static_cast<std::uint64_t>(value);
    do {
        reversed[n++] = VelmoraKit::Util::alphabet[top % 62];
        top /= 62;
    } while (top != 0);
    while (n > 1 && reversed[n - 1] == '0') --n;
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
    return text;
}

} // namespace

std::string VelmoraKit::Util::encodeBase62FromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= 16) {
        unsigned __int128 value = 0;
        for (std::uint8_t b : bytes) value = (value << 8) | b;
        return base62Of(value);
    }
    const platform::Gmp* gmp = platform::Gmp::get();
    if (!gmp) {
        Log::error("gmpUnavailable", [] { return "GMP could not be loaded: " + platform::Gmp::unavailableReason(); });
        return {};
    }
    mpz_t value;
    gmp->__gmpz_init(value);
    gmp->__gmpz_import(value, bytes.size(), 1, 1, 1, 0, bytes.data());
    // GMP's digits for bases 37..62 are exactly our alphabet.
    std::string text(gmp->__gmpz_sizeinbase(value, 62) + 2, '\0');
    gmp->__gmpz_get_str(text.data(), 62, value);
    gmp->__gmpz_clear(value);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

std::string VelmoraKit::Util::encodeBase62FromHex(std::string_view hex) {
    std::string padded;
    if (hex.size() % 2 != 0) padded = "0";
    padded += hex;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(padded.size() / 2);
    for (std::size_t i = 0; i < padded.size(); i += 2) {
        const int hi = hexValue(padded[i]);
        const int lo = hexValue(padded[i + 1]);
        if (hi < 0 || lo < 0) return {};
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return encodeBase62FromBytes(bytes);
}

std::string VelmoraKit::Util::generateBase62(int count) {
    const auto n = static_cast<std::size_t>(std::max(count, 1));
    // The kernel's random source, read in blocks kept per thread: one call
    // serves many identifiers (a transcript decodes thousands of them).
    struct Pool {
        std::array<std::uint8_t, 4096> block{};
        std::size_t used = 4096;
    };
    thread_local Pool pool;
    Pool& p = pool; // one thread-local look-up per identifier
    std::array<std::uint8_t, 16> few;
    std::vector<std::uint8_t> many;
    std::uint8_t* chars = few.data();
    if (n > few.size()) {
        many.resize(n);
        chars = many.data();
    }
    // Reject bytes of 248 and above: 248 is the largest multiple of 62 that fits,
    // so the remainders are uniform.
    std::size_t made = 0;
    std::size_t used = p.used; // kept in a register: the byte stores below may alias the pool
    while (made < n) {
        if (used == p.block.size()) {
            std::size_t filled = 0;
            while (filled < p.block.size()) {
                const ssize_t got = ::getrandom(p.block.data() + filled, p.block.size() - filled, 0);
                if (got > 0) filled += static_cast<std::size_t>(got);
                else if (errno != EINTR) p.block[filled++] = static_cast<std::uint8_t>(QRandomGenerator::system()->generate());
            }
            used = 0;
        }
        const auto byte = p.block[used++];
        if (byte >= 248) continue;
        chars[made++] = static_cast<std::uint8_t>(alphabet[byte % 62]);
    }
    p.used = used;
    return encodeBase62FromBytes(std::span<const std::uint8_t>(chars, n));
}

bool VelmoraKit::Util::isMainThread() { return DispatchQueue::isMainThread(); }

void VelmoraKit::Util::assertMainThread(std::string_view file, std::string_view function, int line) {
    if (isMainThread()) return;
    Log::error("wrong_thread", [&] {
        return threadMessage(line, function, file, " to be running on main thread but it is not");
    });
}

void VelmoraKit::Util::assertMainThread(std::source_location loc) {
    assertMainThread(loc.file_name(), loc.function_name(), static_cast<int>(loc.line()));
}

void VelmoraKit::Util::assertNotMainThread(std::string_view file, std::string_view function, int line) {
    if (!isMainThread()) return;
    Log::error("wrong_thread", [&] {
        return threadMessage(line, function, file, " to not be running on main thread but it is not");
    });
}

void VelmoraKit::Util::assertNotMainThread(std::source_location loc) {
    assertNotMainThread(loc.file_name(), loc.function_name(), static_cast<int>(loc.line()));
}

void VelmoraKit::Util::assertThread(std::string_view name, std::string_view file, std::string_view function,
                                    int line) {
    const QString current = QThread::currentThread()->objectName();
    if (!current.isEmpty() && current.toStdString() == name) return;
    Log::error("wrong_thread", [&] {
        std::string tail = " to be running on ";
        tail += name;
        tail += " thread but it is not";
        return threadMessage(line, function, file, tail);
    });
}

void VelmoraKit::Util::assertThread(std::string_view name, std::source_location loc) {
    assertThread(name, loc.file_name(), loc.function_name(), static_cast<int>(loc.line()));
}

void VelmoraKit::Util::assertTrue(bool condition, std::string_view key, std::string_view message) {
    if (condition) return;
    Log::error(key, [&] { return std::string(message); });
}

bool VelmoraKit::Util::runningInDebugger() { return platform::ProcessIdentity::isTraced(); }

std::filesystem::path VelmoraKit::Util::uniqueTempFilename() {
    const auto name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    return std::filesystem::path(QDir::tempPath().toStdString()) / name;
}

} // namespace velmora
