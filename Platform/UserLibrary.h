#pragma once
// Where the current user's other applications keep their data (their
// "Library" under the home folder, the Application Support folder), and the
// release of the running system, which decides how some of that data is laid
// out.
#include <compare>
#include <filesystem>
#include <memory>

namespace velmora::platform {

struct SystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    auto operator<=>(const SystemVersion&) const = default;
};

class UserLibrary {
public:
    virtual ~UserLibrary() = default;

    // The current user's home folder, absolute.
    virtual std::filesystem::path homeDirectory() const = 0;
    // The current user's Application Support folder, absolute.
    virtual std::filesystem::path applicationSupportDirectory() const = 0;
    // The running system's product version.
    virtual SystemVersion systemVersion() const = 0;

    bool isSystemAtLeast(int major, int minor = 0) const { return systemVersion() >= SystemVersion{major, minor, 0}; }

    // The simulated desktop's unless another is installed.
    static std::shared_ptr<UserLibrary> shared();
    static void install(std::shared_ptr<UserLibrary> library);
};

} // namespace velmora::platform
