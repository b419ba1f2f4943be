#pragma once
// Starts programs that outlive the caller (the relaunch shell). The program and
// its arguments are passed as a list; nothing here builds shell text.
#include <memory>
#include <string>
#include <vector>

namespace velmora::platform {

class Launcher {
public:
    virtual ~Launcher() = default;

    // Starts `program` with `arguments`, detached, without waiting for it.
    // False when it could not be started.
    virtual bool startDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;

    // The launcher in use: a real process launcher unless another is installed.
    static std::shared_ptr<Launcher> shared();
    // Installs another launcher (the simulated one in tests); null restores the real one.
    static void install(std::shared_ptr<Launcher> launcher);
};

} // namespace velmora::platform
