#pragma once
// The start-up settings: one table of the options that the command line
// ("/NAME value" or "/NAME") and the configuration file's SETUP section
// ("NAME=value") set, and the two sections that carry lists (PARAMS,
// DEFINES). Names are upper case; the readers compare upper-cased input.

#include <span>
#include <string>

namespace krk {

// How an option's value is read.
enum class TOptionKind {
    Text,      // as written
    Index,     // a number, -1 when it is not one
    Handle,    // a number, 0 when it is not one
    Flag,      // on the command line its presence (no value follows);
               // in the file a number other than 0
    ListEntry, // upper-cased and added to a list unless already there
    File,      // a configuration file read in place
};

// Where an option's value lands.
enum class TOptionTarget {
    DatabaseName,
    StartIndex,
    StartName,
    StopName,
    ProjectFileName,
    Parameters,
    Definitions,
    HostWindow,
    EditorUnlocked,
    LogSteps,
    LogStatements,
    Batch,
    Silent,
    ArchivePassword,
    MaxEntrySize,
    BackupsKept,
    History,
    Strict,
    ConfigurationFile,
    Rehearse,
    RehearsalFolder,
    KeepRehearsal,
    ThenRun,
    ArgumentEncoding,
    LogFile,
};

// Where an option may be given.
enum TOptionSource : unsigned {
    osCommandLine = 1, // "/NAME"
    osSetup = 2,       // NAME= in the configuration file's SETUP section
};

struct TStartupOption {
    const char* Name;
    TOptionKind Kind;
    TOptionTarget Target;
    unsigned Sources;
    // A file's path: its bytes open the file as given; every other value
    // is converted from the locale's encoding to Windows-1250.
    bool Path = false;
};

// The option of that (upper-case) name given there, or null: the readers
// skip what the table does not know.
const TStartupOption* FindStartupOption(const std::string& name, TOptionSource source);
// Every row of the table.
std::span<const TStartupOption> StartupOptions();

// The configuration file's list sections: every NAME=value line becomes an
// upper-case NAME=value entry. PARAMS replaces the parameters given before
// it; DEFINES adds to the definitions and merges them into the project.
struct TListSection {
    const char* Name;
    TOptionTarget Target;
    bool Replaces;
};
const TListSection* FindListSection(const std::string& name);

} // namespace krk
