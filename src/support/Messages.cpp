/*
 * Holds every message text in one constexpr table of UTF-8 rows, indexed by the numeric value of
 * TMessage, so each lookup is a plain array access. Two static_asserts stop the build unless the
 * table has exactly one row per enumerator, in the enum's order. Message() serves Windows-1250
 * copies that Converted() builds once, on its first call, and keeps for the rest of the program.
 * MessageUtf8() and MessageEnglish() read the table directly. All three forms that take values
 * share Filled(), which puts the values in for %1 ... %9 in a single pass over the format.
 */
#include "support/Messages.h"

#include "support/Text.h"

#include <array>
#include <cstddef>

namespace krk {

namespace {

// One row of the table. Lookups go by the row's position, not by searching for its id, so the
// row's place in kEntries is what matters.
struct TEntry {
    // Read only by InEnumOrder, where it proves at compile time that each row sits at the index of
    // its own enumerator.
    TMessage Id;
    // The text as written in the source, in UTF-8. It is the Polish form for every row that has an
    // English one.
    std::string_view Text;
    // The project tool's form of a finding of the check; empty for the rest.
    std::string_view English = {};
};

using enum TMessage;

// The rows must appear in exactly the order of TMessage, because every function below uses the
// enumerator's value as the index. A new message therefore needs its enumerator and its row at the
// same place in both lists; otherwise one of the static_asserts below fails. Only the finding rows
// fill English; every other row leaves it empty.
constexpr TEntry kEntries[] = {
    {AreYouSure, "Ar Ju Siur?"},
    {QuitQuestion, "Czy zakończyć pracę z programem?"},
    {InvalidStartStep, "Nieprawidłowy początkowy krok aktualizacji"},
    {InvalidEndStep, "Nieprawidłowy końcowy krok aktualizacji"},

    {CorruptFile, "Błąd w czasie odczytu pliku.\r\nPrawdopodobnie plik jest uszkodzony.\r\n%1"},
    {FolderNotCreated, "Próba utworzenia katalogu %1 nie powiodła się"},
    {FontCharset, "Niewłaściwy charset dla czcionki %1"},

    {UnknownSwitch, "Nieznany przełącznik wiersza poleceń: %1"},
    {StrayArgument, "Argument wiersza poleceń \"%1\" nie jest wartością żadnego przełącznika"},
    {DefinitionWithoutValue, "Ostrzeżenie: /DEFINE %1 bez \"=\": definicja %2 jest wyłączona (włącza ją %2=1)"},
    {SwitchValueUnconvertible, "Wartość przełącznika %1 zawiera znak, którego nie ma w kodowaniu Windows-1250"},
    {SwitchValueMissing, "Przełącznik wiersza poleceń %1 wymaga wartości"},
    {SwitchValueInvalid, "Niepoprawna wartość przełącznika wiersza poleceń %1: %2"},
    {ArgumentsReadAs, "Ustawienia regionalne nie podają kodowania: wartości wiersza poleceń odczytano jako %1 "
                      "(przełącznik /ARGENCODING podaje je wprost)"},
    {ProjectFileMissing, "Plik skryptu %1 nie istnieje!"},
    {IniFileMissing, "Plik konfiguracyjny .ini \"%1\" nie istnieje"},
    {DisplayLost, "Utracono połączenie z ekranem: aktualizacja przerwana"},
    {ExitCodeLine, "Exit code: %1"},
    {RunStarted, "Uruchomienie (PID %1):"},
    {RunLogMoved, "krokownik: cannot write the run log \"%1\" (%2); the log continues in \"%3\"\n"},
    {RunLogElsewhere, "krokownik: the run log is \"%1\"\n"},
    {RunLogOnStandardError, "Cannot write the run log \"%1\" (%2); the log continues on standard error\r\n"},

    {RehearsalPassed, "Próba zakończona pomyślnie: aktualizacja bazy danych %1"},
    {RehearsalNoDatabase, "Próba: kroki nie nazywają bazy danych, nie ma czego skopiować"},
    {RehearsalOnCopy, "Próba na kopii bazy danych %1"},
    {RehearsalCopyFailed, "Próba: nie można skopiować bazy danych %1\r\n%2"},
    {RehearsalCopyMade, "Próba: kopia %1, kopia zapasowa %2 s, odtworzenie %3 s"},
    {RehearsalMessagePrefix, "Próba na kopii bazy: "},
    {RehearsalStopped,
     "Próba zatrzymana przed krokiem \"%1\": krok łączy się z bazą danych %2, której próba nie skopiowała"},
    {RehearsalCopyKept, "Próba: kopia zachowana: %1"},
    {RehearsalCopyDropped, "Próba: kopia usunięta"},
    {RehearsalCopyNotDropped, "Próba: nie można usunąć kopii %1\r\n%2"},
    {RehearsalLeftoverRemoved, "Próba: usunięto pozostałość przerwanej próby %1"},
    {RehearsalLeftoverNotRemoved, "Próba: nie można usunąć pozostałości przerwanej próby %1: %2"},
    {RehearsalLeftoverWhole, "Próba: pozostała cała kopia przerwanej lub zachowanej próby %1 (nie usunięta)"},
    {RehearsalExitCode, "Próba: kod wyjścia %1"},

    {RunDatabaseFromScripts, "Baza danych: nazwy z poleceń CONNECT i CREATE DATABASE skryptów"},
    {RunDatabase, "Baza danych: %1"},
    {AutoStartNoHistory, "STEPNAMESTART=AUTO: brak historii kroków (żaden krok nie nazywa bazy, a DATABASENAME "
                         "nie podano, albo historii nie da się odczytać)"},
    {AutoStartMismatch, "STEPNAMESTART=AUTO: historia kroków w bazie nie zgadza się z projektem"},
    {AutoStartAllApplied, "STEPNAMESTART=AUTO: wszystkie kroki projektu są zastosowane"},
    {AutoStartFirst, "STEPNAMESTART=AUTO: pierwszy krok \"%1\""},
    {AutoStartSkipped, "Krok \"%1\": nie zastosowany, a późniejsze kroki tak"},
    {AutoStartChanged, "Krok \"%1\": zmieniony po zastosowaniu"},
    {AutoStartFailed, "Krok \"%1\": nieudany (kod wyjścia %2, zatwierdzony do linii %3)"},
    {AutoStartInterrupted, "Krok \"%1\": przerwany (zatwierdzony do linii %2)"},
    {AutoStartStopped, "Krok \"%1\": zatrzymany (zatwierdzony do linii %2)"},
    {StepChangedAfterApply, "Krok \"%1\" zmieniony po zastosowaniu"},
    {StrictChanged, "STRICT: zastosowane kroki zmieniono, żaden krok nie zostanie wykonany"},
    {HistoryNote, "Historia kroków: %1"},
    {HistoryDatabaseUnavailable,
     "Historia kroków: baza %1 niedostępna przed uruchomieniem, historia jest pusta (%2)"},
    {HistoryLocked, "Inne uruchomienie stosuje kroki w bazie %1: to uruchomienie odrzucone"},
    {HistoryNotWritten, "nie można zapisać historii w bazie %1: %2"},
    {HistoryStepWithoutDatabase, "Historia kroków: krok \"%1\" nie łączy się z żadną bazą, więc nie jest "
                                 "zapisywany (tak jak każdy taki krok)"},
    {MarkApplied, "Zastosowany %1 przez %2@%3 (%4)"},
    {MarkChanged, "Zmieniony po zastosowaniu %1 przez %2@%3 (%4)"},
    {MarkFailed, "Nieudany %1 przez %2@%3 (%4): kod wyjścia %5, zatwierdzony do wiersza %6"},
    {MarkInterrupted, "Przerwany (rozpoczęty %1 przez %2@%3 (%4))"},
    {MarkStopped, "Zatrzymany %1 przez %2@%3 (%4)"},
    {HistoryUnavailable, "Historia kroków: nie można odczytać historii z bazy %1: %2; żaden krok nie zostanie wykonany"},
    {HistoryUnwritable, "Historia kroków: nie można zapisywać historii w bazie %1: %2; żaden krok nie zostanie wykonany"},
    {HistoryRowNotCompleted, "Historia kroków: krok \"%1\" wykonany (%2), ale nie zapisany w historii bazy %3: %4; "
                             "aktualizacja zatrzymana"},
    {HistoryLockedBy, "Inne uruchomienie (%2) stosuje kroki w bazie %1: to uruchomienie odrzucone"},
    {LockHolderText, "PID %1, %2@%3, od %4"},
    {HistoryNoHistory, "STEPNAMESTART=AUTO: baza %1 ma własne obiekty, ale nie ma historii kroków tego projektu; "
                       "najpierw zapisz jej stan: krokownik-project baseline ... --through OSTATNI_ZNACZNIK"},
    {HistoryMatched, "Historia kroków projektu %1 (wiersze zapisane jako: %2)"},
    {HistoryFoundByKeys, "Historia kroków: wiersze zapisane jako %1 rozpoznane po kluczach kroków"},
    {HistoryAlreadyApplied, "Krok \"%1\" jest już zastosowany (%2): zostanie wykonany ponownie"},
    {StrictAlreadyApplied, "STRICT: kroki z zakresu są już zastosowane, żaden krok nie zostanie wykonany"},

    {StepMissing, "Krok %1 nie istnieje"},
    {ScriptEntryMissing, "Brak wpisu %1 w projekcie %2"},
    {StepAnalysing, "Proszę czekać. Trwa analiza skryptu \"%1\""},
    {StepExecuting, "Wykonywanie skryptu \"%1\". Krok %2 z %3"},
    {StepStarted, "Wykonywanie skryptu \"%1\""},
    {StepSucceeded, "Wykonywanie skryptu \"%1\" ukończone pomyślnie"},
    {StepUncommitted, "Krok \"%1\" zakończył się bez COMMIT: niezatwierdzone zmiany zostały wycofane"},
    {ReconnectRollback, "Krok \"%1\": %2 w linii %3 otwiera nowe połączenie bez COMMIT: niezatwierdzone zmiany "
                        "zostały wycofane"},
    {CommittedToLine, "zatwierdzone do linii %1, reszta zmian kroku wycofana"},
    {CommittedToInputLine, "zatwierdzone do linii %1 (INPUT %2, linia %3), reszta zmian kroku wycofana"},
    {NothingCommitted, "nic nie zatwierdzono, zmiany kroku wycofane"},
    {CheckStringLine, "CheckString : %1"},
    {CheckStringError, "Błąd CheckString : %1"},
    {ParamStringLine, "ParamString (Name, Value) %1, %2"},
    {EndifWithoutOpening,
     "błędne zakończenie definicji warunkowej lub ifchecka - brak instrukcji otwierającej dla $ENDIF"},
    {ParseError, "Parse error w linii %1 (%2)\r\nError : \r\n\"%3\"\r\nSQL : \r\n\"%4\""},
    {ExecuteError, "Execute error w linii %1 (%2)\r\nError : \r\n\"%3\"\r\nSQL : \r\n\"%4\""},
    {SignalStop, "Aktualizacja przerwana sygnałem %1"},
    {SignalStopBeforeStep, "Aktualizacja przerwana sygnałem %1 przed krokiem \"%2\""},
    {SignalStopInStep, "Krok \"%1\" przerwany sygnałem %2: %3"},
    {SignalStopAfterStep, "Aktualizacja przerwana sygnałem %1 po kroku \"%2\""},
    {RunFinished, "Aktualizacja zakończona. Czas aktualizacji : %1 min. %2 sek."},
    {NothingRun, "Nie wykonano żadnego kroku: projekt nie ma kroków do wykonania."},
    {CriticalError, "Krytyczny błąd wykonania skryptu. Czas wykonywania : %1 min. %2 sek."},
    {RunFailedInStep, "Aktualizacja nie powiodła się w kroku \"%1\". Wykonano kroków: %2."},
    {RunAborted, "Aktualizacja przerwana. Wykonano kroków: %1."},
    {StepAborted, "Aktualizacja przerwana w kroku \"%1\": %2. Wykonano kroków: %3."},
    {AbortRunQuestion, "Trwa aktualizacja. Przerwać ją? Wykonywany krok zostanie wycofany do ostatniego COMMIT."},
    {ExternalFileMissing, "Plik zewnętrzny o nazwie %1 nie istnieje!"},
    {ExternalFileMissingInStep, "Plik zewnętrzny o nazwie %1 nie istnieje! Krok \"%2\" (%3)"},
    {DatabaseNotDeleted, "Nieudana próba usunięcia pliku %1"},
    {DatabaseDeleted, "Baza usunięta"},
    {NoCreatedDatabase,
     "Żadna baza danych nie została utworzona przez aktualizację w tej sesji edytora; nic nie usunięto."},
    {DeleteDatabaseQuestion, "Usunąć bazę %1 ?"},

    {ScriptLoading, "Proszę czekać. Trwa ładowanie skryptu."},
    {ScriptSaving, "Proszę czekać. Trwa zapis skryptu."},
    {EmptyProjectHint, "Projekt nie ma kroków: \"Dodaj krok\" dodaje pierwszy."},
    {SaveChangesQuestion, "Zapisać zmiany w projekcie %1?"},
    {ProjectNotSaved, "projekt nie zapisany"},
    {NothingFound, "Nie ma nic takiego jak \"%1\"!"},
    {NothingReplaced, "Nie ma nic takiego jak \"%1\" więc nie mogę tego zamienić na \"%2\"!"},
    {ReplacedCount, "Zamieniono wystąpień: %1."},
    {NothingToCursorEnd,
     "Nie ma nic takiego jak \"%1\" od kursora do końca tekstu; przed kursorem wystąpień: %2."},
    {NothingToCursorStart,
     "Nie ma nic takiego jak \"%1\" od kursora do początku tekstu; za kursorem wystąpień: %2."},
    {SaveAsReplaceQuestion, "Plik \"%1\" już istnieje. Czy zastąpić go bieżącym projektem?"},
    {ExternalFileNotOpened, "Bad news : nie udało się otworzyć pliku. Komunikat : \r\n%1"},
    {ExternalFileAlreadyAdded, "Taki plik już dodano do projektu. Chcesz go zastąpić?"},
    {ExternalFileChangeQuestion,
     "Chcesz zamienić plik \"%1\" innym plikiem. Bieżący plik zostanie wysłany co najbliższego DEV NULL"},
    {TemplateReplaceQuestion, "Szablon \"%1\" już istnieje. Zastąpić go?"},
    {FileNotLoaded, "Błąd przy wczytywaniu pliku"},
    {RemoveStepQuestion, "Usunąć krok \"%1\"?"},
    {StepNameEmpty, "Krok musi mieć nazwę: zostaje dotychczasowa."},
    {ErrorsInStep, "Liczba błędów w kroku \"%1\": %2."},
    {ErrorsInStepAtLine, "Liczba błędów w kroku \"%1\": %2 (pierwszy w wierszu %3)."},
    {ErrorsInSteps, "Liczba błędów w uruchamianych krokach: %1 (kroki z błędami: %2, pierwszy w kroku \"%3\")."},
    {ErrorsInStepsAtLine,
     "Liczba błędów w uruchamianych krokach: %1 (kroki z błędami: %2, pierwszy w kroku \"%3\", wiersz %4)."},
    {RunDespiteErrors, "Czy mimo to uruchomić?"},
    {NoDefinitionToInsert, "Projekt nie ma definicji warunkowych. Dodaje się je w oknie \"Właściwości projektu\" "
                           "(Ctrl+P), na karcie \"Definicje warunkowe\"."},

    // %1 of most findings: where in an INPUT file, or nothing.
    {FindingInInput, "w pliku INPUT %1 (linia %2): ", "in the INPUT file %1 (line %2): "},
    {FindingOpenComment, "nie zamknięto komentarza blokowego (\"/*\")",
     "inside a block comment (\"/*\") that is never closed"},
    {FindingOpenString, "nie zamknięto napisu (%1)", "inside a string (%1) that is never closed"},
    {FindingOpenToStepEnd, "%1instrukcja sięga do końca kroku, bo %2: %3",
     "%1the statement runs to the end of the step %2: %3"},
    {FindingOpenToFileEnd, "%1instrukcja sięga do końca pliku, bo %2: %3",
     "%1the statement runs to the end of the file %2: %3"},
    {FindingTermToStepEnd,
     "%1SET TERM %2 nadal obowiązuje: instrukcje zakończone \";\" aż do końca kroku tworzą jedną instrukcję: %3",
     "%1SET TERM %2 is still in force: the statements ended by \";\" run to the end of the step as one "
     "statement: %3"},
    {FindingTermToFileEnd,
     "%1SET TERM %2 nadal obowiązuje: instrukcje zakończone \";\" aż do końca pliku tworzą jedną instrukcję: %3",
     "%1SET TERM %2 is still in force: the statements ended by \";\" run to the end of the file as one "
     "statement: %3"},
    {FindingStepWithoutKey, "krok nie ma klucza", "the step has no key"},
    {FindingKeyRepeated, "klucz %1 jest też kluczem kroku %2", "the key %1 is also the key of step %2"},
    {FindingVersionTagLower, "znacznik wersji %1 jest niższy niż %2 kroku %3",
     "the version tag %1 is lower than %2 of step %3"},
    {FindingScriptEntryMissing, "projekt nie ma wpisu skryptu \"%1\"", "the project holds no script entry \"%1\""},
    {FindingInputLeavesTerm, "plik INPUT \"%1\" zostawia SET TERM %2 w mocy do końca kroku",
     "the INPUT file \"%1\" leaves SET TERM %2 in force for the rest of the step"},
    {FindingBlockWithoutEndif, "%1 bez $ENDIF", "%1 without $ENDIF"},
    {FindingInputMissing, "plik INPUT \"%1\" nie istnieje", "the INPUT file \"%1\" does not exist"},
    {FindingInputNotBesideProject, "pliku INPUT \"%1\" nie ma w folderze projektu",
     "the INPUT file \"%1\" does not exist beside the project"},
    {FindingInputRelative,
     "plik INPUT \"%1\" ma nazwę względną wobec folderu, w którym zaczyna się uruchomienie wsadowe: zostanie "
     "znaleziony tylko wtedy, gdy jest to folder projektu",
     "the INPUT file \"%1\" is named relative to the folder the batch starts in: it is found only when the batch "
     "starts in the project's folder"},
    {FindingNoConnection,
     "%1instrukcja wymaga bazy danych, a w tym kroku nie poprzedza jej ani CONNECT, ani CREATE DATABASE: %2",
     "%1the statement needs a database, and no CONNECT or CREATE DATABASE comes before it in this step: %2"},
    {FindingNoSureConnection,
     "%1instrukcja wymaga bazy danych, a CONNECT lub CREATE DATABASE przed nią w tym kroku stoi w bloku, który "
     "może być wyłączony: %2",
     "%1the statement needs a database, and no CONNECT or CREATE DATABASE surely comes before it in this step: %2"},
    {FindingReconnects, "%1 łączy się ponownie i wycofuje zmiany wprowadzone od linii %2: wstaw przed nim COMMIT",
     "%1 connects again and rolls back the changes made since line %2: put a COMMIT before it"},
    {FindingEndifWithoutOpening, "%1$ENDIF bez otwierającego $IFDEF, $IFNDEF, $IFCHECK lub $IFNCHECK",
     "%1$ENDIF without an opening $IFDEF, $IFNDEF, $IFCHECK or $IFNCHECK"},
    {FindingDirectiveWithoutName, "%1%2 nie podaje nazwy definicji", "%1%2 names no definition"},
    {FindingDefinitionUnknown, "%1definicji %2 nie ma w projekcie",
     "%1the definition %2 is not defined in the project"},
    {FindingBlobLowerCase,
     "%1\":BLOB\" trzeba pisać wielkimi literami: inaczej żaden plik zewnętrzny nie zostanie odczytany, a serwer "
     "dostanie nazwę w cudzysłowie: %2",
     "%1\":BLOB\" must be written in capitals: the executor reads no external file for it and the server gets the "
     "quoted name: %2"},
    {FindingBlobMissing, "%1:BLOB \"%2\" wskazuje plik zewnętrzny, którego nie ma w projekcie",
     "%1:BLOB \"%2\" names an external file that the project does not hold"},
    {FindingBlobMissingInOffBlock,
     "%1:BLOB \"%2\" wskazuje plik zewnętrzny, którego nie ma w projekcie (w bloku wyłączonym przy definicjach "
     "projektu)",
     "%1:BLOB \"%2\" names an external file that the project does not hold (in a block that is off with the "
     "project's definitions)"},
    {FindingDashBeforeQuote, "\"--\" nie zaczyna tu komentarza: cudzysłów za nim się liczy",
     "\"--\" starts no comment here: the quote after it counts"},
    {FindingDashBeforeTerminator, "\"--\" nie zaczyna tu komentarza: terminator \"%1\" w tej linii kończy instrukcję",
     "\"--\" starts no comment here: the terminator \"%1\" in this line ends a statement"},
    {FindingEntryTooLarge, "wpis \"%1\" ma %2 bajtów, więcej niż odczyta uruchomienie wsadowe (%3)",
     "the entry \"%1\" has %2 bytes, more than the batch reads (%3)"},
    {FindingDescriptionOrphan, "wpis opisu \"%1\" nie należy do żadnego kroku",
     "the description entry \"%1\" belongs to no step"},
    {FindingCommentOrphan, "wpis komentarza \"%1\" nie należy do żadnego kroku",
     "the comment entry \"%1\" belongs to no step"},
    // %2: " (the file's source)" or nothing.
    {FindingExternalFileUnused, "plik zewnętrzny \"%1\"%2 nie jest wskazany przez żaden :BLOB",
     "the external file \"%1\"%2 is named by no :BLOB"},
    {FindingEntriesDifferInCase,
     "wpisy \"%1\" i \"%2\" różnią się tylko wielkością liter: nazwa zapisana jeszcze inaczej znajdzie którykolwiek",
     "the entries \"%1\" and \"%2\" differ only in case: a lookup of a third spelling finds either"},

    {BackupFolderNotCreated, "Nie można utworzyć folderu %1: %2"},
    {DefinitionValueWithoutName, "Wartość %1 nie ma definicji warunkowej (wiersz %2 wpisu %3 projektu %4)"},
    {DefinitionValueNotInteger, "%1 nie jest liczbą całkowitą (wiersz %2 wpisu %3 projektu %4)"},
    {ProjectFolderReadOnly, "Projekt %1 otwarto tylko do odczytu: brak prawa zapisu pliku lub jego folderu. Zapis "
                            "poprosi o inną nazwę."},
    {ProjectHeldElsewhere, "Projekt %1 jest otwarty w innym edytorze (proces %2); otwarto go tylko do odczytu. "
                           "Zapis poprosi o inną nazwę."},
    {ProjectFileNotFound, "Nie można otworzyć projektu %1: plik nie istnieje"},
    {RenameDuringUpdate, "Nie można zmienić nazwy projektu w trakcie aktualizacji archiwum"},
    {Md5Unavailable, "MD5 niedostępne"},
    {ZipNotArchive, "plik nie jest archiwum ZIP"},
    {ZipWrongPassword, "archiwum ma inne hasło"},
    {ZipPasswordNeeded, "wpis wymaga hasła"},
    {ZipChecksum, "błąd sumy kontrolnej (uszkodzone dane lub inne hasło)"},
    {ZipInconsistent, "archiwum jest niespójne"},
    {ZipRepeatedName, "archiwum zawiera dwa wpisy o tej samej nazwie"},
    {ZipSeekError, "błąd przesunięcia w pliku"},
    {ZipReadError, "błąd odczytu pliku"},
    {ZipWriteError, "błąd zapisu pliku"},
    {ZipCloseError, "błąd zamknięcia pliku"},
    {ZipRenameError, "nie można zastąpić pliku nową wersją"},
    {ZipTempFileError, "nie można utworzyć pliku tymczasowego"},
    {ZipOpenError, "nie można otworzyć pliku"},
    {SystemNoSpace, "brak miejsca na dysku"},
    {SystemQuota, "przekroczony przydział miejsca na dysku"},
    {SystemNoPermission, "brak uprawnień"},
    {SystemReadOnly, "system plików tylko do odczytu"},
    {SystemNoFile, "plik nie istnieje"},
    {SystemInputOutput, "błąd wejścia-wyjścia"},
    {EntryNameInvalid, "Nieprawidłowa nazwa wpisu archiwum (%1 bajtów)"},
    {ProjectNotOpened, "Nie można otworzyć projektu %1: %2"},
    {ProjectRepeatedEntry, "Nie można otworzyć projektu %1: archiwum zawiera dwa wpisy o nazwie %2"},
    {EmptyProjectNotCreated, "Nie można utworzyć pustego projektu: %1"},
    {ProjectNotWritten, "Nie udało się zapisać projektu %1: %2"},
    {ProjectChangedOnDisk, "Projekt %1 zmienił się na dysku od ostatniego odczytu; nie zapisano zmian"},
    {NoUpdateBegun, "Brak rozpoczętej aktualizacji archiwum"},
    {EntryNotAdded, "Nie można dodać wpisu %1: %2"},
    {EntryNotDeleted, "Nie można usunąć wpisu %1: %2"},
    {EntryNotRenamed, "Nie można zmienić nazwy wpisu %1: %2"},
    {EntryCommentNotWritten, "Nie można zapisać komentarza wpisu %1: %2"},
    {EntryAttributesNotSet, "Nie można ustawić atrybutów wpisów: %1"},
    {EntryMethodUnsupported,
     "Nie można odczytać wpisu %1 projektu %2: nieobsługiwana metoda kompresji lub szyfrowania"},
    {EntryNotRead, "Nie można odczytać wpisu %1 projektu %2: %3"},
    {EntryTooLarge, "Wpis %1 projektu %2 jest za duży: ponad %3 bajtów po rozpakowaniu"},
};

// Count is the last enumerator, and the enum gives no explicit values, so its value equals the
// number of messages before it. It is also the size of both arrays.
constexpr std::size_t kCount = static_cast<std::size_t>(TMessage::Count);
// Catches a missing or extra row, but not two rows swapped with the same count; InEnumOrder
// catches that.
static_assert(std::size(kEntries) == kCount, "every message has one entry");

// Evaluated only by the static_assert below. It returns false at the first row whose Id differs
// from its position. For example, if the first two rows were swapped, row 0 would hold
// QuitQuestion, whose value is 1, and the build would stop.
constexpr bool InEnumOrder()
{
    for (std::size_t i = 0; i < kCount; ++i)
        if (static_cast<std::size_t>(kEntries[i].Id) != i)
            return false;
    return true;
}
static_assert(InEnumOrder(), "the entries follow the order of TMessage");

// Each entry is Utf8ToCp1250 applied to the row's Text, at the same index. The array is a
// function-local static, so the language initialises it once, on the first call, even if several
// threads make that first call at the same time. It is never changed afterwards, so the references
// that Message returns stay valid until the program ends.
const std::array<std::string, kCount>& Converted()
{
    // The lambda is called at once so that the array can be filled in a loop and still be declared
    // const.
    static const std::array<std::string, kCount> converted = [] {
        std::array<std::string, kCount> out;
        for (std::size_t i = 0; i < kCount; ++i)
            out[i] = Utf8ToCp1250(kEntries[i].Text);
        return out;
    }();
    return converted;
}

} // namespace

// Precondition: id must be a real message, not Count or a value cast from outside the enum,
// because the index is used without a range check. The first call pays for converting the whole
// table.
const std::string& Message(TMessage id)
{
    return Converted()[static_cast<std::size_t>(id)];
}

namespace {

// Walks the format once, left to right. A '%' followed by a digit from 1 to 9 whose value exists
// is replaced by that value, and both characters are consumed. Every other character is copied as
// it is. Since i moves only over the format, a value that itself contains "%2" is never scanned
// again. Example: "Krok %1 z %3" with the values {"a", "b"} gives "Krok a z %3", because %3 asks
// for a third value that was not given.
std::string Filled(std::string_view format, std::initializer_list<std::string_view> values)
{
    std::string out;
    // Only a starting capacity. The result may be longer or shorter than the format, depending on
    // the values.
    out.reserve(format.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // The i + 1 bound lets a '%' at the very end fall through and be copied. Only one digit is
        // read, so "%10" becomes the first value followed by "0". A "%%" copies the first '%',
        // then looks at the second one on its own.
        if (c == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
            // Zero-based index into values: '1' gives 0, '9' gives 8.
            const auto n = static_cast<std::size_t>(format[i + 1] - '1');
            // When fewer values were given than the placeholder asks for, the '%' and its digit
            // stay in the output literally, on this pass and the next.
            if (n < values.size()) {
                // std::initializer_list has no operator[], so the element is reached through its
                // begin pointer.
                out += values.begin()[n];
                // Skips the digit; together with the loop's ++i, the scan resumes just after the
                // placeholder.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

// Fills the cached Windows-1250 text. The values are copied byte for byte, so they must already be
// in Windows-1250. Each call builds a new string, unlike the overload without values, which
// returns the shared cached one.
std::string Message(TMessage id, std::initializer_list<std::string_view> values)
{
    return Filled(Message(id), values);
}

// A view into the constexpr table, which has static storage, so it stays valid for the whole
// program. No conversion takes place, and the Windows-1250 cache is not built by this call. It has
// the same precondition on id as Message.
std::string_view MessageUtf8(TMessage id)
{
    return kEntries[static_cast<std::size_t>(id)].Text;
}

// Fills the table's UTF-8 text, with no conversion of either the format or the values, so the
// values should be UTF-8 for the result to be consistent.
std::string MessageUtf8(TMessage id, std::initializer_list<std::string_view> values)
{
    return Filled(MessageUtf8(id), values);
}

// Falls back to the Polish Text wherever English is empty, which covers every row outside the
// findings. For example, FindingStepWithoutKey gives "the step has no key", while StepMissing with
// {"5"} gives the Polish "Krok 5 nie istnieje". Both results are UTF-8. Placeholders keep their
// numbers across the two forms, so one set of values fits either text.
std::string MessageEnglish(TMessage id, std::initializer_list<std::string_view> values)
{
    const TEntry& entry = kEntries[static_cast<std::size_t>(id)];
    // The choice is made per call and on the raw table, so this path never builds the Windows-1250
    // cache.
    return Filled(entry.English.empty() ? entry.Text : entry.English, values);
}

} // namespace krk
