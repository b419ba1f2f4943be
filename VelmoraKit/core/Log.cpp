// Placeholder writer until the logger lands: standard error only.
#include "VelmoraKit/core/Log.h"

#include <cstdio>

namespace velmora {

std::string FileId::resolve() const { return std::string(text_); }
std::optional<Log::Level> Log::levelFromRaw(int raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<Level>(raw);
}
std::string_view Log::levelName(Level level) {
    static constexpr std::string_view names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    return names[static_cast<int>(level)];
}
void Log::logText(Level level, std::string_view message, FileId, Key key) {
    std::fprintf(stderr, "%s %s%.*s\n", std::string(levelName(level)).c_str(),
                 key ? ("<" + std::string(*key) + "> ").c_str() : "", int(message.size()), message.data());
}
bool Log::configure() { return true; }
std::vector<std::string> Log::recentMessages() { return {}; }
bool Log::enabled(Level) { return true; }

} // namespace velmora
