#pragma once
// Firebird's own backup and restore through the services interface: the
// embedded engine's service manager for a local path, the server's for a
// "host:path" name. A local backup goes to a file; a server's backup comes
// to the client through the service's standard output and goes back
// through its standard input, so nothing but the restored copy is left on
// the server. Failures are EDatabaseError with the client's text.

#include "script/FbClient.h"

#include <cstdint>
#include <functional>
#include <string>

namespace krk {

// A database name split into the service manager that serves it and the
// name of the database file there.
struct TFbServiceTarget {
    std::string Manager; // "service_mgr" or "host[/port]:service_mgr"
    std::string Path;    // the file as the manager sees it
    bool Remote = false;
};

// "host:path" and "host/port:path" name a server; "C:\x.fdb" (one letter
// before the colon) and a plain path are local.
TFbServiceTarget ServiceTargetOf(const std::string& databaseName);

// The same file on the same manager under another name: the server's
// prefix kept, the path replaced.
std::string WithPath(const TFbServiceTarget& target, const std::string& path);

struct TFbLogin {
    std::string User;
    std::string Password;
};

class TFbServices {
public:
    // Output lines of the services (verbose output when Verbose is on).
    std::function<void(const std::string&)> OnLine;
    bool Verbose = false;

    // database to backupFile; for a remote database backupFile is a local
    // file the backup is streamed into. The backup collects no garbage: it
    // only reads the database.
    void Backup(const std::string& database, const std::string& backupFile, const TFbLogin& login);
    // backupFile to a new database (never replaces an existing file).
    void Restore(const std::string& backupFile, const std::string& database, const TFbLogin& login);
};

} // namespace krk
