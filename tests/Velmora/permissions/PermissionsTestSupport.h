#pragma once
// Probe programs for the permission tests: small shell scripts that stand in
// for the application's report mode (late, silent, recording their
// arguments), and the built program itself.
#include <filesystem>
#include <string>

#include "Velmora/permissions/PermissionsChecker.h"
#include "support/TempDir.h"

namespace velmora::test {

// An executable script at `path` (folders made) with `body` after "#!/bin/sh".
std::filesystem::path writeProbeScript(const std::filesystem::path& path, const std::string& body);

// "<name>: YES|NO" lines for the five permissions, in report order.
std::string probeReport(bool accessibility, bool screenRecording, bool fullDiskAccess, bool microphone, bool plugin);

// Points the probe at another program while it lives, then back at the built one.
class ProbeProgram {
public:
    explicit ProbeProgram(const std::filesystem::path& program) { app::PermissionsChecker::setProbeExecutable(program); }
    ~ProbeProgram() { app::PermissionsChecker::setProbeExecutable(builtProgram()); }
    ProbeProgram(const ProbeProgram&) = delete;
    ProbeProgram& operator=(const ProbeProgram&) = delete;

    static std::filesystem::path builtProgram();
};

} // namespace velmora::test
