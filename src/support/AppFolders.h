#pragma once
// Where the program writes its own files: the program folder when it can,
// otherwise a per-user state folder.

#include <string>

namespace krk {

bool IsFolderWritable(const std::string& folder);
// $XDG_STATE_HOME/krokownik/, or ~/.local/state/krokownik/ when the
// variable is unset or not absolute; ends in "/".
std::string FallbackAppDataDir();
// The program folder (SystemTools->AppDir, or the running program's folder
// before the system tools exist) when it is writable, else the fallback
// folder, created when missing. Ends in "/".
std::string WritableAppDataDir();
std::string WritableAppDataDir(const std::string& appDir);

} // namespace krk
