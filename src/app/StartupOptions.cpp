/*
 * Holds the fixed table of start-up options and the table of list sections, and answers lookups on
 * them by name. Each option row says how its value is read, where it lands, which sources may give
 * it (a bit set of TOptionSource) and whether it is a path. Lookups walk the rows in order and
 * compare names exactly, so callers pass names already upper-cased.
 */
#include "app/StartupOptions.h"

namespace krk {

namespace {

// Both bits set: such an option is found whether it comes from the command line or from the SETUP
// section.
constexpr unsigned kBoth = osCommandLine | osSetup;

// Every name occurs once, so the first matching row is the only one. Rows without a fifth value
// get Path = false and have their values converted; the path rows are INI, DATABASENAME,
// SCRIPTNAME, LOGFILE, REHEARSALDIR and ARGENCODING. A source bit missing from Sources hides the
// row from that source: a /ARCHIVEPASSWORD on the command line finds no row and is skipped.
const TStartupOption kOptions[] = {
    {"INI", TOptionKind::File, TOptionTarget::ConfigurationFile, osCommandLine, true},
    {"DATABASENAME", TOptionKind::Text, TOptionTarget::DatabaseName, kBoth, true},
    {"STEPSTART", TOptionKind::Index, TOptionTarget::StartIndex, kBoth},
    {"STEPNAMESTART", TOptionKind::Text, TOptionTarget::StartName, kBoth},
    {"STEPNAMESTOP", TOptionKind::Text, TOptionTarget::StopName, kBoth},
    {"SCRIPTNAME", TOptionKind::Text, TOptionTarget::ProjectFileName, kBoth, true},
    {"PARAM", TOptionKind::ListEntry, TOptionTarget::Parameters, osCommandLine},
    {"DEFINE", TOptionKind::ListEntry, TOptionTarget::Definitions, osCommandLine},
    {"HWND", TOptionKind::Handle, TOptionTarget::HostWindow, kBoth},
    {"EDITORUNLOCKED", TOptionKind::Flag, TOptionTarget::EditorUnlocked, kBoth},
    {"LOG", TOptionKind::Flag, TOptionTarget::LogSteps, kBoth},
    {"LOGFILE", TOptionKind::Text, TOptionTarget::LogFile, osCommandLine, true},
    {"LOGMAX", TOptionKind::Flag, TOptionTarget::LogStatements, kBoth},
    {"AUTORUN", TOptionKind::Flag, TOptionTarget::Batch, kBoth},
    {"SILENT", TOptionKind::Flag, TOptionTarget::Silent, kBoth},
    {"HISTORY", TOptionKind::Flag, TOptionTarget::History, kBoth},
    {"STRICT", TOptionKind::Flag, TOptionTarget::Strict, kBoth},
    // A password does not belong on a command line that others can list.
    {"ARCHIVEPASSWORD", TOptionKind::Text, TOptionTarget::ArchivePassword, osSetup},
    {"MAXENTRYSIZE", TOptionKind::Text, TOptionTarget::MaxEntrySize, osSetup},
    {"REHEARSE", TOptionKind::Flag, TOptionTarget::Rehearse, kBoth},
    {"REHEARSALDIR", TOptionKind::Text, TOptionTarget::RehearsalFolder, kBoth, true},
    {"KEEPREHEARSAL", TOptionKind::Flag, TOptionTarget::KeepRehearsal, kBoth},
    {"THENRUN", TOptionKind::Flag, TOptionTarget::ThenRun, kBoth},
    {"BACKUPS", TOptionKind::Text, TOptionTarget::BackupsKept, osSetup},
    // The encoding of the other values, where the locale does not say it.
    {"ARGENCODING", TOptionKind::Text, TOptionTarget::ArgumentEncoding, osCommandLine, true},
};

// FindListSection compares these names exactly as well, so section names must reach it
// upper-cased.
const TListSection kListSections[] = {
    {"PARAMS", TOptionTarget::Parameters, true},
    {"DEFINES", TOptionTarget::Definitions, false},
};

} // namespace

// A row matches only when its Sources shares a bit with source and its name equals name byte for
// byte: "LOG" is found and "log" is not. The result is null when no row matches.
const TStartupOption* FindStartupOption(const std::string& name, TOptionSource source)
{
    for (const auto& option : kOptions)
        if ((option.Sources & source) && name == option.Name)
            return &option;
    return nullptr;
}

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const TStartupOption> StartupOptions()
{
    return kOptions;
}

const TListSection* FindListSection(const std::string& name)
{
    for (const auto& section : kListSections)
        if (name == section.Name)
            return &section;
    return nullptr;
}

} // namespace krk
