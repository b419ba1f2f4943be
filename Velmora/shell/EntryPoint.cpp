#include "Velmora/shell/EntryPoint.h"

#include <cstring>
#include <iostream>

#include "Velmora/permissions/PermissionsChecker.h"
#include "Velmora/shell/Launch.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::app {

namespace {

constexpr const char* permissionSwitch = "-checkPermissions";

// A fresh probe process has heard from no extension, so the report reads the
// flag kept once an extension has registered.
bool extensionInstalled() {
    return VelmoraDefaults::shared()->boolValue(rawValue(VelmoraDefaults::Keys::extension_installed));
}

bool probe(Permission permission) {
    if (permission == Permission::plugin) return extensionInstalled();
    return PermissionsChecker::isGranted(permission);
}

} // namespace

bool wantsPermissionReport(std::span<char* const> arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] && std::strcmp(arguments[i], permissionSwitch) == 0) return true;
    }
    return false;
}

void printPermissionLine(Permission permission, std::ostream& out) {
    out << rawValue(permission) << ": " << (probe(permission) ? "YES" : "NO") << '\n';
}

void printPermissionReport(std::ostream& out) {
    for (auto permission : allPermissions()) printPermissionLine(permission, out);
    out.flush();
}

int runApplication(int argc, char** argv) {
    if (wantsPermissionReport(std::span<char* const>(argv, argc))) {
        printPermissionReport(std::cout);
        return 0;
    }
    return launch(argc, argv);
}

} // namespace velmora::app
