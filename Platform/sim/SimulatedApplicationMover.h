#pragma once
// The application mover of the simulated desktop: the bundle lies in an
// Applications folder unless a test says otherwise, and every step it is
// asked to take is recorded instead of done.
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "Platform/ApplicationMover.h"

namespace velmora::platform::sim {

class SimulatedApplicationMover final : public ApplicationMover {
public:
    // Creates one and installs it as `ApplicationMover::shared()`.
    static std::shared_ptr<SimulatedApplicationMover> install();

    std::filesystem::path bundlePath() const override;
    bool isInApplicationDirectory() const override;
    std::vector<std::filesystem::path> applicationDirectories() const override;
    std::size_t numberOfEntries(const std::filesystem::path& folder) const override;
    bool exists(const std::filesystem::path& path) const override;
    bool isWritable(const std::filesystem::path& path) const override;
    std::vector<std::filesystem::path> runningApplicationBundles() const override;
    void openApplication(const std::filesystem::path& bundle) override;
    bool moveToTrash(const std::filesystem::path& path) override;
    bool copyBundle(const std::filesystem::path& from, const std::filesystem::path& to) override;
    AuthorizedCopy copyWithAdministratorRights(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool removeBundle(const std::filesystem::path& bundle) override;
    bool relaunchAfterExit(const std::filesystem::path& bundle) override;
    void exitProcess(int status) override;
    void terminate() override;

    // Test driving.
    struct Folder {
        std::filesystem::path path;
        std::size_t entries = 0;
    };
    void setBundle(std::filesystem::path bundle, bool inApplicationDirectory);
    void setApplicationDirectories(std::vector<Folder> folders);
    void setExisting(std::set<std::filesystem::path> paths);
    void setReadOnly(std::set<std::filesystem::path> paths);
    void setRunningBundles(std::vector<std::filesystem::path> bundles);
    // The answers of the next authorised copies, in order (then: succeeded).
    void answerAuthorizedCopies(std::deque<AuthorizedCopy> answers);
    void setFailing(std::string step);
    // Every step taken, e.g. "copy /a/Velmora.app -> /Applications/Velmora.app", "exit 0".
    std::vector<std::string> actions() const;

private:
    void record(std::string action);

    mutable std::mutex lock_;
    std::filesystem::path bundle_ = "/Applications/Velmora.app";
    bool inApplicationDirectory_ = true;
    std::vector<Folder> folders_;
    std::set<std::filesystem::path> existing_;
    std::set<std::filesystem::path> readOnly_;
    std::vector<std::filesystem::path> running_;
    std::deque<AuthorizedCopy> authorizedAnswers_;
    std::set<std::string> failing_;
    std::vector<std::string> actions_;
};

} // namespace velmora::platform::sim
