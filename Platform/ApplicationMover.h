#pragma once
// What moving the application into an Applications folder needs of the
// desktop: where the running bundle lies, the Applications folders, copying
// and trashing bundles (with an administrator's rights when a folder is not
// writable), relaunching the moved copy and ending this process. Paths are
// passed as arguments, never put into command text.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

namespace velmora::platform {

class ApplicationMover {
public:
    struct AuthorizedCopy {
        bool cancelled = false; // the user dismissed the password prompt
        bool succeeded = false;
    };

    virtual ~ApplicationMover() = default;

    virtual std::filesystem::path bundlePath() const = 0;
    virtual bool isInApplicationDirectory() const = 0;
    // The Applications folders of every domain that exist, links resolved, in the desktop's order.
    virtual std::vector<std::filesystem::path> applicationDirectories() const = 0;
    // Entries of a folder; 0 when it cannot be read.
    virtual std::size_t numberOfEntries(const std::filesystem::path& folder) const = 0;
    virtual bool exists(const std::filesystem::path& path) const = 0;
    virtual bool isWritable(const std::filesystem::path& path) const = 0;
    // The bundles of the running applications.
    virtual std::vector<std::filesystem::path> runningApplicationBundles() const = 0;
    virtual void openApplication(const std::filesystem::path& bundle) = 0;
    virtual bool moveToTrash(const std::filesystem::path& path) = 0;
    virtual bool copyBundle(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Replaces `to` by a copy of `from`; the desktop asks for an administrator's password.
    virtual AuthorizedCopy copyWithAdministratorRights(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual bool removeBundle(const std::filesystem::path& bundle) = 0;
    // Opens `bundle` once this process has ended; false when that cannot be arranged.
    virtual bool relaunchAfterExit(const std::filesystem::path& bundle) = 0;
    // Ends the process at once, or through the application's normal termination.
    virtual void exitProcess(int status) = 0;
    virtual void terminate() = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<ApplicationMover> shared();
    static void install(std::shared_ptr<ApplicationMover> mover);
};

} // namespace velmora::platform
