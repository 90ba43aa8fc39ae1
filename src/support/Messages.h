#pragma once
// Every text the engine shows or logs, and the few that the windows and the
// tools share with it, in one table written in UTF-8 so that a message seen
// on the screen or in the log can be found with grep. The engine works in
// Windows-1250: the table is converted once, at first use.
//
// A text with parameters names them %1 ... %9; Message(id, {...}) puts the
// values in, byte for byte, without looking into them again.

#include <initializer_list>
#include <string>
#include <string_view>

namespace krk {

enum class TMessage : int {
    // Shared by the engine, the windows and the tools.
    AreYouSure,
    QuitQuestion,
    InvalidStartStep,
    InvalidEndStep,

    // Files and languages.
    CorruptFile,
    FolderNotCreated,
    FontCharset,

    // Start of the program.
    UnknownSwitch,
    StrayArgument,
    DefinitionWithoutValue,
    SwitchValueUnconvertible,
    SwitchValueMissing,
    SwitchValueInvalid,
    ArgumentsReadAs,
    ProjectFileMissing,
    IniFileMissing,
    DisplayLost,
    ExitCodeLine,
    RunStarted,
    RunLogMoved,
    RunLogElsewhere,
    RunLogOnStandardError,

    // Rehearsal on a copy of the database.
    RehearsalPassed,
    RehearsalNoDatabase,
    RehearsalOnCopy,
    RehearsalCopyFailed,
    RehearsalCopyMade,
    RehearsalMessagePrefix,
    RehearsalStopped,
    RehearsalCopyKept,
    RehearsalCopyDropped,
    RehearsalCopyNotDropped,
    RehearsalLeftoverRemoved,
    RehearsalLeftoverNotRemoved,
    RehearsalLeftoverWhole,
    RehearsalExitCode,

    // Step history.
    RunDatabaseFromScripts,
    RunDatabase,
    AutoStartNoHistory,
    AutoStartMismatch,
    AutoStartAllApplied,
    AutoStartFirst,
    AutoStartSkipped,
    AutoStartChanged,
    AutoStartFailed,
    AutoStartInterrupted,
    AutoStartStopped,
    StepChangedAfterApply,
    StrictChanged,
    HistoryNote,
    HistoryDatabaseUnavailable,
    HistoryLocked,
    HistoryNotWritten,
    HistoryStepWithoutDatabase,
    MarkApplied,
    MarkChanged,
    MarkFailed,
    MarkInterrupted,
    MarkStopped,
    HistoryUnavailable,
    HistoryUnwritable,
    HistoryRowNotCompleted,
    HistoryLockedBy,
    LockHolderText,
    HistoryNoHistory,
    HistoryMatched,
    HistoryFoundByKeys,
    HistoryAlreadyApplied,
    StrictAlreadyApplied,

    // Running the steps.
    StepMissing,
    ScriptEntryMissing,
    StepAnalysing,
    StepExecuting,
    StepStarted,
    StepSucceeded,
    StepUncommitted,
    ReconnectRollback,
    CommittedToLine,
    CommittedToInputLine,
    NothingCommitted,
    CheckStringLine,
    CheckStringError,
    ParamStringLine,
    EndifWithoutOpening,
    ParseError,
    ExecuteError,
    SignalStop,
    SignalStopBeforeStep,
    SignalStopInStep,
    SignalStopAfterStep,
    RunFinished,
    NothingRun,
    CriticalError,
    RunFailedInStep,
    RunAborted,
    StepAborted,
    AbortRunQuestion,
    ExternalFileMissing,
    ExternalFileMissingInStep,
    DatabaseNotDeleted,
    DatabaseDeleted,
    NoCreatedDatabase,
    DeleteDatabaseQuestion,

    // Editing.
    ScriptLoading,
    ScriptSaving,
    EmptyProjectHint,
    SaveChangesQuestion,
    ProjectNotSaved,
    NothingFound,
    NothingReplaced,
    ReplacedCount,
    NothingToCursorEnd,
    NothingToCursorStart,
    SaveAsReplaceQuestion,
    ExternalFileNotOpened,
    ExternalFileAlreadyAdded,
    ExternalFileChangeQuestion,
    TemplateReplaceQuestion,
    FileNotLoaded,
    RemoveStepQuestion,
    StepNameEmpty,
    ErrorsInStep,
    ErrorsInStepAtLine,
    ErrorsInSteps,
    ErrorsInStepsAtLine,
    RunDespiteErrors,
    NoDefinitionToInsert,

    // Findings of the project's check, in both forms: the editor shows the
    // Polish one, the project tool prints the English one.
    FindingInInput,
    FindingOpenComment,
    FindingOpenString,
    FindingOpenToStepEnd,
    FindingOpenToFileEnd,
    FindingTermToStepEnd,
    FindingTermToFileEnd,
    FindingStepWithoutKey,
    FindingKeyRepeated,
    FindingVersionTagLower,
    FindingScriptEntryMissing,
    FindingInputLeavesTerm,
    FindingBlockWithoutEndif,
    FindingInputMissing,
    FindingInputNotBesideProject,
    FindingInputRelative,
    FindingNoConnection,
    FindingNoSureConnection,
    FindingReconnects,
    FindingEndifWithoutOpening,
    FindingDirectiveWithoutName,
    FindingDefinitionUnknown,
    FindingBlobLowerCase,
    FindingBlobMissing,
    FindingBlobMissingInOffBlock,
    FindingDashBeforeQuote,
    FindingDashBeforeTerminator,
    FindingEntryTooLarge,
    FindingDescriptionOrphan,
    FindingCommentOrphan,
    FindingExternalFileUnused,
    FindingEntriesDifferInCase,

    // Project files.
    BackupFolderNotCreated,
    DefinitionValueWithoutName,
    DefinitionValueNotInteger,
    ProjectFolderReadOnly,
    ProjectHeldElsewhere,
    ProjectFileNotFound,
    RenameDuringUpdate,
    Md5Unavailable,
    ZipNotArchive,
    ZipWrongPassword,
    ZipPasswordNeeded,
    ZipChecksum,
    ZipInconsistent,
    ZipRepeatedName,
    ZipSeekError,
    ZipReadError,
    ZipWriteError,
    ZipCloseError,
    ZipRenameError,
    ZipTempFileError,
    ZipOpenError,
    SystemNoSpace,
    SystemQuota,
    SystemNoPermission,
    SystemReadOnly,
    SystemNoFile,
    SystemInputOutput,
    EntryNameInvalid,
    ProjectNotOpened,
    ProjectRepeatedEntry,
    EmptyProjectNotCreated,
    ProjectNotWritten,
    ProjectChangedOnDisk,
    NoUpdateBegun,
    EntryNotAdded,
    EntryNotDeleted,
    EntryNotRenamed,
    EntryCommentNotWritten,
    EntryAttributesNotSet,
    EntryMethodUnsupported,
    EntryNotRead,
    EntryTooLarge,

    Count
};

// The Windows-1250 form.
const std::string& Message(TMessage id);
// The Windows-1250 form with %1 ... %9 replaced by the values given; the
// values are Windows-1250 too.
std::string Message(TMessage id, std::initializer_list<std::string_view> values);
// The text as written in the table, for the windows and the tools.
std::string_view MessageUtf8(TMessage id);
// The same with the values (UTF-8) put in.
std::string MessageUtf8(TMessage id, std::initializer_list<std::string_view> values);
// A finding's English form (UTF-8) with the values put in; for an entry
// without one, the Polish form.
std::string MessageEnglish(TMessage id, std::initializer_list<std::string_view> values);

} // namespace krk
