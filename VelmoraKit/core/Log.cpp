#include "VelmoraKit/core/Log.h"

#include <array>

#include "VelmoraKit/core/Logger.h"

namespace velmora {

namespace detail {
std::atomic<int> logThreshold{static_cast<int>(Log::Level::TRACE)};
} // namespace detail

namespace {

constexpr std::array<std::string_view, 7> modules = {
    "VelmoraKit", "Zudevoz", "Velmora", "ZevizizIvovivaz", "HalAudio", "Platform", "tests"};

bool isModule(std::string_view name) {
    for (auto m : modules) {
        if (m == name) return true;
    }
    return false;
}

// The repository root as this file was compiled, so that a parent folder that
// happens to share a module's name is never taken for the module.
std::string_view sourceRoot() {
    constexpr std::string_view self = __FILE__;
    constexpr std::string_view tail = "VelmoraKit/core/Log.cpp";
    if (self.size() > tail.size() && self.ends_with(tail)) return self.substr(0, self.size() - tail.size());
    return {};
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    while (!path.empty()) {
        const auto slash = path.find_first_of("/\\");
        const auto part = path.substr(0, slash);
        if (!part.empty()) out.push_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

} // namespace

std::string FileId::resolve() const {
    if (!fromSourcePath_) return std::string(text());
    std::string_view path = text();
    const auto root = sourceRoot();
    if (!root.empty() && path.starts_with(root)) path.remove_prefix(root.size());
    const auto parts = components(path);
    if (parts.empty()) return {};
    const std::string_view fileName = parts.back();
    std::optional<std::string_view> module;
    if (parts.size() > 1 && isModule(parts.front())) {
        module = parts.front();
    } else {
        // Not under the known root (a relative or relocated path): the innermost
        // module folder, or "tests" when that folder sits right inside it.
        for (std::size_t i = parts.size() - 1; i-- > 0;) {
            if (isModule(parts[i])) {
                module = (i > 0 && parts[i - 1] == "tests") ? parts[i - 1] : parts[i];
                break;
            }
        }
    }
    if (!module) return std::string(fileName);
    std::string out;
    out.reserve(module->size() + 1 + fileName.size());
    out.append(*module).append("/").append(fileName);
    return out;
}

std::optional<Log::Level> Log::levelFromRaw(int raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<Level>(raw);
}

std::string_view Log::levelName(Level level) {
    static constexpr std::string_view names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    return names[static_cast<int>(level)];
}

void FileId::resolveInto(std::string& out) const {
    if (!fromSourcePath_) {
        out.assign(text());
        return;
    }
    if (!cText_) {
        out = resolve();
        return;
    }
    // Source paths are the compiler's static texts: one per call site file.
    thread_local const char* lastPath = nullptr;
    thread_local std::string lastResolved;
    if (cText_ != lastPath) {
        lastResolved = resolve();
        lastPath = cText_;
    }
    out.assign(lastResolved);
}

void Log::logText(Level level, std::string_view message, FileId file, Key key) {
    Logger& logger = Logger::shared();
    // The writer may come back here on this thread (counting a warning runs the
    // statistics hook, which may log); only the outermost call may reuse the
    // buffer, an inner one would overwrite the file the outer call still reads.
    thread_local std::string resolved;
    thread_local int depth = 0;
    if (depth > 0) {
        std::string own;
        file.resolveInto(own);
        logger.log(level, message, own, key);
        return;
    }
    struct Enter {
        int& d;
        explicit Enter(int& d) : d(d) { ++d; }
        ~Enter() { --d; }
    } enter(depth);
    file.resolveInto(resolved);
    logger.log(level, message, resolved, key);
}

bool Log::configure() { return Logger::shared().configure(); }

std::vector<std::string> Log::recentMessages() { return Logger::shared().recentMessages(); }

} // namespace velmora
