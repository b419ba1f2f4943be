#include "Platform/sim/SimulatedProtectedFiles.h"

#include <fstream>
#include <sstream>

#include "Platform/PermissionStore.h"
#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

namespace {

std::map<std::filesystem::path, std::string> defaultSystemFiles() {
    return {
        {SimulatedProtectedFiles::timeMachinePreferences,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>AutoBackup</key><false/></dict></plist>\n"},
        {SimulatedProtectedFiles::systemPrivacyDatabase, std::string("SQLite format 3\0", 16)},
    };
}

} // namespace

SimulatedProtectedFiles::SimulatedProtectedFiles() : systemFiles_(defaultSystemFiles()) {}

std::shared_ptr<SimulatedProtectedFiles> SimulatedProtectedFiles::install() {
    auto files = std::make_shared<SimulatedProtectedFiles>();
    ProtectedFiles::install(files);
    std::weak_ptr<SimulatedProtectedFiles> weak = files;
    SimulatedDesktop::shared().registerFacility("protectedFiles", [weak] {
        if (auto f = weak.lock()) f->reset();
    });
    return files;
}

std::shared_ptr<SimulatedProtectedFiles> SimulatedProtectedFiles::current() {
    if (auto f = std::dynamic_pointer_cast<SimulatedProtectedFiles>(ProtectedFiles::shared())) return f;
    return install();
}

bool SimulatedProtectedFiles::withheld() const {
    return !PermissionStore::shared()->isGranted(PrivacyService::fullDiskAccess);
}

std::optional<std::string> SimulatedProtectedFiles::read(const std::filesystem::path& path) const {
    {
        std::lock_guard guard(lock_);
        accessed_.push_back(path);
        if (withheld()) return std::nullopt;
        if (auto it = systemFiles_.find(path); it != systemFiles_.end()) return it->second;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return contents.str();
}

std::optional<std::filesystem::path> SimulatedProtectedFiles::databaseLocation(const std::filesystem::path& path) const {
    std::lock_guard guard(lock_);
    accessed_.push_back(path);
    if (withheld()) return std::nullopt;
    return path;
}

void SimulatedProtectedFiles::setSystemFile(const std::filesystem::path& path, std::optional<std::string> contents) {
    std::lock_guard guard(lock_);
    if (contents) {
        systemFiles_[path] = std::move(*contents);
    } else {
        systemFiles_.erase(path);
    }
}

std::vector<std::filesystem::path> SimulatedProtectedFiles::accessed() const {
    std::lock_guard guard(lock_);
    return accessed_;
}

void SimulatedProtectedFiles::reset() {
    std::lock_guard guard(lock_);
    systemFiles_ = defaultSystemFiles();
    accessed_.clear();
}

} // namespace velmora::platform::sim
