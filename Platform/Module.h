#pragma once
// Libraries that the first window does not need live in modules of the
// program's own, loaded with their first user instead of with the program.
// A module exports one extern "C" function that returns its interface for the
// life of the process; it is looked for beside the program, else where the
// build made it, and once loaded it is never unloaded.
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velmora::platform {

namespace module_detail {

// The function `entry` of the module at `file`, loaded now, or why there is
// none; `what` names the module in the reason. Not cached.
std::expected<void*, std::string> open(const std::string& file, const char* entry, const std::string& what);

// `name` beside the program when it is there, else `built`.
std::string locate(const std::string& name, const std::string& built);

} // namespace module_detail

// One module whose entry is `Interface* entry()`. Safe from any thread; the
// first call for a file loads it, later calls give the same answer.
template <typename Interface>
class Module {
public:
    struct Description {
        const char* what;  // "the media module"
        const char* name;  // its file's name, looked for beside the program
        const char* built; // where the build made it
        const char* entry; // the extern "C" function's name
        const char* none;  // why, when the entry gives nothing: "gave no players"
    };

    explicit Module(Description d) : description_(d) {}

    // The module at its location: by default beside the program, else the
    // one the build made.
    std::expected<Interface*, std::string> shared() {
        std::optional<std::string> location;
        {
            std::lock_guard guard(lock_);
            location = location_;
            if (!location && !byDefault_) byDefault_ = module_detail::locate(description_.name, description_.built);
            if (!location) location = byDefault_;
        }
        return load(*location);
    }

    // Tests name another file; the next shared() loads from there.
    void setLocation(std::optional<std::string> file) {
        std::lock_guard guard(lock_);
        location_ = std::move(file);
    }

    std::expected<Interface*, std::string> load(const std::string& file) {
        std::lock_guard guard(lock_);
        auto found = loaded_.find(file);
        if (found == loaded_.end()) {
            found = loaded_.emplace(file, loadFile(file)).first;
        }
        return found->second;
    }

private:
    std::expected<Interface*, std::string> loadFile(const std::string& file) const {
        auto entry = module_detail::open(file, description_.entry, description_.what);
        if (!entry) return std::unexpected(std::move(entry.error()));
        Interface* object = reinterpret_cast<Interface* (*)()>(*entry)();
        if (!object) return std::unexpected(std::string(description_.what) + " at " + file + " " + description_.none);
        return object;
    }

    const Description description_;
    std::mutex lock_;
    std::optional<std::string> location_, byDefault_;
    // By file; a module that loaded stays loaded, and so does the answer.
    std::map<std::string, std::expected<Interface*, std::string>> loaded_;
};

} // namespace velmora::platform
