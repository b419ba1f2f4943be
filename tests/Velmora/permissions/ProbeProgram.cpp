#include "PermissionsTestSupport.h"

#include <fstream>
#include <sys/stat.h>

namespace velmora::test {

std::filesystem::path ProbeProgram::builtProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "Velmora" / "velmora";
}

std::filesystem::path writeProbeScript(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::trunc);
        out << "#!/bin/sh\n" << body << "\n";
    }
    ::chmod(path.c_str(), 0700);
    return path;
}

std::string probeReport(bool accessibility, bool screenRecording, bool fullDiskAccess, bool microphone, bool plugin) {
    auto line = [](const char* name, bool granted) { return std::string(name) + ": " + (granted ? "YES" : "NO") + "\n"; };
    return line("accessibility", accessibility) + line("screenRecording", screenRecording) +
           line("fullDiskAccess", fullDiskAccess) + line("microphone", microphone) + line("plugin", plugin);
}

} // namespace velmora::test

namespace {

// Every test of the application runs the probe against the built program,
// never against the test executable (which would run its own tests again).
const bool probeProgramSet = [] {
    velmora::app::PermissionsChecker::setProbeExecutable(velmora::test::ProbeProgram::builtProgram());
    return true;
}();

} // namespace
