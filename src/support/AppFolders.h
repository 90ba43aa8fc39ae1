#pragma once
// Where the program writes its own files: the program folder when it can and
// the program is not installed, otherwise a per-user state folder.

#include <string>

namespace krk {

bool IsFolderWritable(const std::string& folder);
// An installed program never writes beside itself, also where it could (as
// root): its folder is a system program folder (/usr/bin, /usr/local/bin,
// ...) or a bin folder with share/krokownik beside it, the layout that the
// installation gives under any prefix or staging folder.
bool IsInstalledProgramFolder(const std::string& appDir);
// $XDG_STATE_HOME/krokownik/, or ~/.local/state/krokownik/ when the
// variable is unset or not absolute; ends in "/".
std::string FallbackAppDataDir();
// The program folder (SystemTools->AppDir, or the running program's folder
// before the system tools exist) when it is writable and not installed, else
// the fallback folder, created when missing. Ends in "/".
std::string WritableAppDataDir();
std::string WritableAppDataDir(const std::string& appDir);
// Makes the folder with its parents; the fallback folder only inside a home
// that exists. False when it is not there afterwards.
bool MakeAppDataDir(const std::string& folder);
// The same choice without creating the fallback folder.
std::string AppDataDir(const std::string& appDir);

} // namespace krk
