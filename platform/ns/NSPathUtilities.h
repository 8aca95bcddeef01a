// The user's own folders, by the XDG base directory rules: a variable that
// is unset, empty or relative (which the rules call invalid) gives way to
// its default under $HOME. "" when HOME is no absolute path either.
#pragma once

#include <string>

namespace KelpaPlatform {

// $XDG_CONFIG_HOME, else $HOME/.config.
std::string userConfigFolder();
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string userDataFolder();

}  // namespace KelpaPlatform
