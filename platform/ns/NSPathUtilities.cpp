#include "platform/ns/NSPathUtilities.h"

#include <cstdlib>

namespace KelpaPlatform {

namespace {

// Read at each call: the environment may change before a folder is first used.
std::string xdgFolder(const char* variable, const char* underHome) {
    const char* given = std::getenv(variable);
    if (given && given[0] == '/') return given;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + underHome;
    return "";
}

}  // namespace

std::string userConfigFolder() { return xdgFolder("XDG_CONFIG_HOME", "/.config"); }

std::string userDataFolder() { return xdgFolder("XDG_DATA_HOME", "/.local/share"); }

}  // namespace KelpaPlatform
