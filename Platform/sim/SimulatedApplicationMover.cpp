#include "Platform/sim/SimulatedApplicationMover.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedApplicationMover> SimulatedApplicationMover::install() {
    auto mover = std::make_shared<SimulatedApplicationMover>();
    ApplicationMover::install(mover);
    return mover;
}

void SimulatedApplicationMover::record(std::string action) {
    std::lock_guard guard(lock_);
    actions_.push_back(std::move(action));
}

std::filesystem::path SimulatedApplicationMover::bundlePath() const {
    std::lock_guard guard(lock_);
    return bundle_;
}

bool SimulatedApplicationMover::isInApplicationDirectory() const {
    std::lock_guard guard(lock_);
    return inApplicationDirectory_;
}

std::vector<std::filesystem::path> SimulatedApplicationMover::applicationDirectories() const {
    std::lock_guard guard(lock_);
    std::vector<std::filesystem::path> out;
    for (const auto& f : folders_) out.push_back(f.path);
    return out;
}

std::size_t SimulatedApplicationMover::numberOfEntries(const std::filesystem::path& folder) const {
    std::lock_guard guard(lock_);
    for (const auto& f : folders_) {
        if (f.path == folder) return f.entries;
    }
    return 0;
}

bool SimulatedApplicationMover::exists(const std::filesystem::path& path) const {
    std::lock_guard guard(lock_);
    return existing_.count(path) > 0;
}

bool SimulatedApplicationMover::isWritable(const std::filesystem::path& path) const {
    std::lock_guard guard(lock_);
    return readOnly_.count(path) == 0;
}

std::vector<std::filesystem::path> SimulatedApplicationMover::runningApplicationBundles() const {
    std::lock_guard guard(lock_);
    return running_;
}

void SimulatedApplicationMover::openApplication(const std::filesystem::path& bundle) { record("open " + bundle.string()); }

bool SimulatedApplicationMover::moveToTrash(const std::filesystem::path& path) {
    record("trash " + path.string());
    std::lock_guard guard(lock_);
    if (failing_.count("trash")) return false;
    existing_.erase(path);
    return true;
}

bool SimulatedApplicationMover::copyBundle(const std::filesystem::path& from, const std::filesystem::path& to) {
    record("copy " + from.string() + " -> " + to.string());
    std::lock_guard guard(lock_);
    if (failing_.count("copy")) return false;
    existing_.insert(to);
    return true;
}

ApplicationMover::AuthorizedCopy SimulatedApplicationMover::copyWithAdministratorRights(const std::filesystem::path& from,
                                                                                         const std::filesystem::path& to) {
    record("copy as administrator " + from.string() + " -> " + to.string());
    std::lock_guard guard(lock_);
    if (authorizedAnswers_.empty()) return {false, true};
    const auto answer = authorizedAnswers_.front();
    authorizedAnswers_.pop_front();
    return answer;
}

bool SimulatedApplicationMover::removeBundle(const std::filesystem::path& bundle) {
    record("remove " + bundle.string());
    return true;
}

bool SimulatedApplicationMover::relaunchAfterExit(const std::filesystem::path& bundle) {
    record("relaunch " + bundle.string());
    return true;
}

void SimulatedApplicationMover::exitProcess(int status) { record("exit " + std::to_string(status)); }
void SimulatedApplicationMover::terminate() { record("terminate"); }

void SimulatedApplicationMover::setBundle(std::filesystem::path bundle, bool inApplicationDirectory) {
    std::lock_guard guard(lock_);
    bundle_ = std::move(bundle);
    inApplicationDirectory_ = inApplicationDirectory;
}

void SimulatedApplicationMover::setApplicationDirectories(std::vector<Folder> folders) {
    std::lock_guard guard(lock_);
    folders_ = std::move(folders);
}

void SimulatedApplicationMover::setExisting(std::set<std::filesystem::path> paths) {
    std::lock_guard guard(lock_);
    existing_ = std::move(paths);
}

void SimulatedApplicationMover::setReadOnly(std::set<std::filesystem::path> paths) {
    std::lock_guard guard(lock_);
    readOnly_ = std::move(paths);
}

void SimulatedApplicationMover::setRunningBundles(std::vector<std::filesystem::path> bundles) {
    std::lock_guard guard(lock_);
    running_ = std::move(bundles);
}

void SimulatedApplicationMover::answerAuthorizedCopies(std::deque<AuthorizedCopy> answers) {
    std::lock_guard guard(lock_);
    authorizedAnswers_ = std::move(answers);
}

void SimulatedApplicationMover::setFailing(std::string step) {
    std::lock_guard guard(lock_);
    failing_.insert(std::move(step));
}

std::vector<std::string> SimulatedApplicationMover::actions() const {
    std::lock_guard guard(lock_);
    return actions_;
}

} // namespace velmora::platform::sim
