#pragma once
// The process's entry point. With the switch "-checkPermissions" the process
// prints one line per permission and exits with status 0, starting nothing
// else; otherwise it starts the application and runs its event loop.
#include <iosfwd>
#include <span>

#include "Velmora/permissions/Permission.h"

namespace velmora::app {

// Returns the process's exit status.
int runApplication(int argc, char** argv);

// True when an argument after the program path is exactly "-checkPermissions".
bool wantsPermissionReport(std::span<char* const> arguments);
// "<name>: YES" or "<name>: NO" and a line feed, for one permission.
void printPermissionLine(Permission permission, std::ostream& out);
// The five lines, in the order of the permissions.
void printPermissionReport(std::ostream& out);

} // namespace velmora::app
