#include "support/Messages.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace krk;

namespace {

struct TLiteral {
    TMessage Id;
    const char* Bytes;
};

// The Windows-1250 texts as the code spelt them before the table, byte for
// byte; a parameter stands where the code joined in a value.
const TLiteral kLiterals[] = {
    {TMessage::AreYouSure, "Ar Ju Siur?"},
    {TMessage::QuitQuestion, "Czy zako\xF1" "czy\xE6 prac\xEA z programem?"},
    {TMessage::InvalidStartStep, "Nieprawid\xB3owy pocz\xB9tkowy krok aktualizacji"},
    {TMessage::InvalidEndStep, "Nieprawid\xB3owy ko\xF1" "cowy krok aktualizacji"},

    {TMessage::CorruptFile, "B\xB3\xB9" "d w czasie odczytu pliku.\r\nPrawdopodobnie plik jest uszkodzony.\r\n" "%1"},
    {TMessage::FolderNotCreated, "Pr\xF3" "ba utworzenia katalogu " "%1" " nie powiod\xB3" "a si\xEA"},
    {TMessage::FontCharset, "Niew\xB3" "a\x9C" "ciwy charset dla czcionki " "%1"},

    {TMessage::SwitchValueMissing, "Prze\xB3\xB9" "cznik wiersza polece\xF1 %1 wymaga warto\x9C" "ci"},
    {TMessage::SwitchValueInvalid, "Niepoprawna warto\x9C\xE6 prze\xB3\xB9" "cznika wiersza polece\xF1 %1: %2"},
    {TMessage::ArgumentsReadAs, "Ustawienia regionalne nie podaj\xB9 kodowania: warto\x9C" "ci wiersza polece\xF1 odczytano jako %1 (prze\xB3\xB9" "cznik /ARGENCODING podaje je wprost)"},
    {TMessage::CommittedToInputLine, "zatwierdzone do linii %1 (INPUT %2, linia %3), reszta zmian kroku wycofana"},
    {TMessage::RunLogElsewhere, "krokownik: the run log is \"%1\"\n"},
    {TMessage::HistoryUnavailable, "Historia krok\xF3w: nie mo\xBFna odczyta\xE6 historii z bazy %1: %2; \xBF" "aden krok nie zostanie wykonany"},
    {TMessage::HistoryUnwritable, "Historia krok\xF3w: nie mo\xBFna zapisywa\xE6 historii w bazie %1: %2; \xBF" "aden krok nie zostanie wykonany"},
    {TMessage::HistoryRowNotCompleted, "Historia krok\xF3w: krok \"%1\" wykonany (%2), ale nie zapisany w historii bazy %3: %4; aktualizacja zatrzymana"},
    {TMessage::HistoryLockedBy, "Inne uruchomienie (%2) stosuje kroki w bazie %1: to uruchomienie odrzucone"},
    {TMessage::LockHolderText, "PID %1, %2@%3, od %4"},
    {TMessage::HistoryNoHistory, "STEPNAMESTART=AUTO: baza %1 ma w\xB3" "asne obiekty, ale nie ma historii krok\xF3w tego projektu; najpierw zapisz jej stan: krokownik-project baseline ... --through OSTATNI_ZNACZNIK"},
    {TMessage::HistoryMatched, "Historia krok\xF3w projektu %1 (wiersze zapisane jako: %2)"},
    {TMessage::HistoryFoundByKeys, "Historia krok\xF3w: wiersze zapisane jako %1 rozpoznane po kluczach krok\xF3w"},
    {TMessage::HistoryAlreadyApplied, "Krok \"%1\" jest ju\xBF zastosowany (%2): zostanie wykonany ponownie"},
    {TMessage::StrictAlreadyApplied, "STRICT: kroki z zakresu s\xB9 ju\xBF zastosowane, \xBF" "aden krok nie zostanie wykonany"},
    {TMessage::StepAborted, "Aktualizacja przerwana w kroku \"%1\": %2. Wykonano krok\xF3w: %3."},
    {TMessage::AbortRunQuestion, "Trwa aktualizacja. Przerwa\xE6 j\xB9? Wykonywany krok zostanie wycofany do ostatniego COMMIT."},
    {TMessage::UnknownSwitch, "Nieznany prze\xB3\xB9" "cznik wiersza polece\xF1: " "%1"},
    {TMessage::StrayArgument, "Argument wiersza polece\xF1 " "\"%1\"" " nie jest warto\x9C" "ci\xB9 \xBF" "adnego prze\xB3\xB9" "cznika"},
    {TMessage::DefinitionWithoutValue, "Ostrze\xBF" "enie: /DEFINE " "%1" " bez \"=\": definicja " "%2"
                                       " jest wy\xB3\xB9" "czona (w\xB3\xB9" "cza j\xB9 " "%2" "=1)"},
    {TMessage::SwitchValueUnconvertible, "Warto\x9C\xE6 prze\xB3\xB9" "cznika " "%1"
                                         " zawiera znak, kt\xF3rego nie ma w kodowaniu Windows-1250"},
    {TMessage::ProjectFileMissing, "Plik skryptu " "%1" " nie istnieje!"},
    {TMessage::IniFileMissing, "Plik konfiguracyjny .ini " "\"%1\"" " nie istnieje"},
    {TMessage::DisplayLost, "Utracono po\xB3\xB9" "czenie z ekranem: aktualizacja przerwana"},
    {TMessage::ExitCodeLine, "Exit code: " "%1"},
    {TMessage::RunStarted, "Uruchomienie (PID " "%1" "):"},
    {TMessage::RunLogMoved, "krokownik: cannot write the run log \"" "%1" "\" (" "%2" "); the log continues in \"" "%3" "\"\n"},
    {TMessage::RunLogOnStandardError, "Cannot write the run log \"" "%1" "\" (" "%2" "); the log continues on standard error\r\n"},

    {TMessage::RehearsalPassed, "Pr\xF3" "ba zako\xF1" "czona pomy\x9Clnie: aktualizacja bazy danych " "%1"},
    {TMessage::RehearsalNoDatabase, "Pr\xF3" "ba: " "kroki nie nazywaj\xB9 bazy danych, nie ma czego skopiowa\xE6"},
    {TMessage::RehearsalOnCopy, "Pr\xF3" "ba na kopii bazy danych " "%1"},
    {TMessage::RehearsalCopyFailed, "Pr\xF3" "ba: " "nie mo\xBFna skopiowa\xE6 bazy danych " "%1" "\r\n" "%2"},
    {TMessage::RehearsalCopyMade, "Pr\xF3" "ba: " "kopia " "%1" ", kopia zapasowa " "%2" " s, odtworzenie " "%3" " s"},
    {TMessage::RehearsalMessagePrefix, "Pr\xF3" "ba na kopii bazy: "},
    {TMessage::RehearsalStopped, "Pr\xF3" "ba zatrzymana przed krokiem \"" "%1" "\": krok \xB3\xB9" "czy si\xEA z baz\xB9 danych "
                                 "%2" ", kt\xF3rej pr\xF3" "ba nie skopiowa\xB3" "a"},
    {TMessage::RehearsalLeftoverRemoved, "Pr\xF3" "ba: usuni\xEAto pozosta\xB3o\x9C\xE6 przerwanej pr\xF3" "by %1"},
    {TMessage::RehearsalLeftoverNotRemoved, "Pr\xF3" "ba: nie mo\xBFna usun\xB9\xE6 pozosta\xB3o\x9C" "ci przerwanej pr\xF3" "by %1: %2"},
    {TMessage::RehearsalLeftoverWhole, "Pr\xF3" "ba: pozosta\xB3" "a ca\xB3" "a kopia przerwanej lub zachowanej pr\xF3" "by %1 (nie usuni\xEAta)"},
    {TMessage::RehearsalCopyKept, "Pr\xF3" "ba: " "kopia zachowana: " "%1"},
    {TMessage::RehearsalCopyDropped, "Pr\xF3" "ba: " "kopia usuni\xEAta"},
    {TMessage::RehearsalCopyNotDropped, "Pr\xF3" "ba: " "nie mo\xBFna usun\xB9\xE6 kopii " "%1" "\r\n" "%2"},
    {TMessage::RehearsalExitCode, "Pr\xF3" "ba: " "kod wyj\x9C" "cia " "%1"},

    {TMessage::RunDatabaseFromScripts, "Baza danych: nazwy z polece\xF1 CONNECT i CREATE DATABASE skrypt\xF3w"},
    {TMessage::RunDatabase, "Baza danych: " "%1"},
    {TMessage::AutoStartNoHistory, "STEPNAMESTART=AUTO: brak historii krok\xF3w (\xBF" "aden krok nie nazywa bazy, a DATABASENAME nie podano, "
                                   "albo historii nie da si\xEA odczyta\xE6)"},
    {TMessage::AutoStartMismatch, "STEPNAMESTART=AUTO: historia krok\xF3w w bazie nie zgadza si\xEA z projektem"},
    {TMessage::AutoStartAllApplied, "STEPNAMESTART=AUTO: wszystkie kroki projektu s\xB9 zastosowane"},
    {TMessage::AutoStartFirst, "STEPNAMESTART=AUTO: pierwszy krok \"" "%1" "\""},
    {TMessage::AutoStartSkipped, "Krok \"" "%1" "\": " "nie zastosowany, a p\xF3\x9Fniejsze kroki tak"},
    {TMessage::AutoStartChanged, "Krok \"" "%1" "\": " "zmieniony po zastosowaniu"},
    {TMessage::AutoStartFailed, "Krok \"" "%1" "\": " "nieudany (kod wyj\x9C" "cia " "%2" ", zatwierdzony do linii " "%3" ")"},
    {TMessage::AutoStartInterrupted, "Krok \"" "%1" "\": " "przerwany (zatwierdzony do linii " "%2" ")"},
    {TMessage::AutoStartStopped, "Krok \"" "%1" "\": " "zatrzymany (zatwierdzony do linii " "%2" ")"},
    {TMessage::StepChangedAfterApply, "Krok \"" "%1" "\" zmieniony po zastosowaniu"},
    {TMessage::StrictChanged, "STRICT: zastosowane kroki zmieniono, \xBF" "aden krok nie zostanie wykonany"},
    {TMessage::HistoryNote, "Historia krok\xF3w: " "%1"},
    {TMessage::HistoryDatabaseUnavailable, "Historia krok\xF3w: baza " "%1" " niedost\xEApna przed uruchomieniem, historia jest pusta ("
                                           "%2" ")"},
    {TMessage::HistoryLocked, "Inne uruchomienie stosuje kroki w bazie " "%1" ": to uruchomienie odrzucone"},
    {TMessage::HistoryNotRead, "nie mo\xBFna odczyta\xE6 historii z bazy " "%1" ": " "%2"},
    {TMessage::HistoryNotWritten, "nie mo\xBFna zapisa\xE6 historii w bazie " "%1" ": " "%2"},
    {TMessage::HistoryStepWithoutDatabase, "Historia krok\xF3w: krok \"" "%1"
                                           "\" nie \xB3\xB9" "czy si\xEA z \xBF" "adn\xB9 baz\xB9, wi\xEA" "c nie jest zapisywany (tak jak ka\xBF" "dy taki krok)"},
    {TMessage::MarkApplied, "Zastosowany " "%1" " przez " "%2" "@" "%3" " (" "%4" ")"},
    {TMessage::MarkChanged, "Zmieniony po zastosowaniu " "%1" " przez " "%2" "@" "%3" " (" "%4" ")"},
    {TMessage::MarkFailed, "Nieudany " "%1" " przez " "%2" "@" "%3" " (" "%4" ")" ": kod wyj\x9C" "cia " "%5"
                           ", zatwierdzony do wiersza " "%6"},
    {TMessage::MarkInterrupted, "Przerwany (rozpocz\xEAty " "%1" " przez " "%2" "@" "%3" " (" "%4" ")" ")"},
    {TMessage::MarkStopped, "Zatrzymany " "%1" " przez " "%2" "@" "%3" " (" "%4" ")"},

    {TMessage::StepMissing, "Krok " "%1" " nie istnieje"},
    {TMessage::ScriptEntryMissing, "Brak wpisu " "%1" " w projekcie " "%2"},
    {TMessage::StepAnalysing, "Prosz\xEA czeka\xE6. Trwa analiza skryptu \"" "%1" "\""},
    {TMessage::StepExecuting, "Wykonywanie skryptu \"" "%1" "\". Krok " "%2" " z " "%3"},
    {TMessage::StepStarted, "Wykonywanie skryptu \"" "%1" "\""},
    {TMessage::StepSucceeded, "Wykonywanie skryptu \"" "%1" "\" uko\xF1" "czone pomy\x9Clnie"},
    {TMessage::StepUncommitted, "Krok \"" "%1" "\" zako\xF1" "czy\xB3 si\xEA bez COMMIT: niezatwierdzone zmiany "
                                "zosta\xB3y wycofane"},
    {TMessage::ReconnectRollback, "Krok \"" "%1" "\": " "%2" " w linii " "%3"
                                  " otwiera nowe po\xB3\xB9" "czenie bez COMMIT: niezatwierdzone zmiany zosta\xB3y wycofane"},
    {TMessage::CommittedToLine, "zatwierdzone do linii " "%1" ", reszta zmian kroku wycofana"},
    {TMessage::NothingCommitted, "nic nie zatwierdzono, zmiany kroku wycofane"},
    {TMessage::CheckStringLine, "CheckString : " "%1"},
    {TMessage::CheckStringError, "B\xB3\xB9" "d CheckString : " "%1"},
    {TMessage::ParamStringLine, "ParamString (Name, Value) " "%1" ", " "%2"},
    // Written in UTF-8 before, converted where it was used.
    {TMessage::EndifWithoutOpening, "b\xB3\xEA" "dne zako\xF1" "czenie definicji warunkowej lub ifchecka - brak instrukcji otwieraj\xB9" "cej dla $ENDIF"},
    {TMessage::ParseError, "Parse error" " w linii " "%1" " (" "%2" ")\r\nError : \r\n\"" "%3" "\"\r\nSQL : \r\n\"" "%4" "\""},
    {TMessage::ExecuteError, "Execute error" " w linii " "%1" " (" "%2" ")\r\nError : \r\n\"" "%3" "\"\r\nSQL : \r\n\"" "%4" "\""},
    {TMessage::SignalStop, "Aktualizacja przerwana sygna\xB3" "em " "%1"},
    {TMessage::SignalStopBeforeStep, "Aktualizacja przerwana sygna\xB3" "em " "%1" " przed krokiem \"" "%2" "\""},
    {TMessage::SignalStopInStep, "Krok \"" "%1" "\" przerwany sygna\xB3" "em " "%2" ": " "%3"},
    {TMessage::SignalStopAfterStep, "Aktualizacja przerwana sygna\xB3" "em " "%1" " po kroku \"" "%2" "\""},
    {TMessage::RunFinished, "Aktualizacja zako\xF1" "czona. Czas aktualizacji : " "%1" " min. " "%2" " sek."},
    {TMessage::NothingRun, "Nie wykonano \xBF" "adnego kroku: projekt nie ma krok\xF3w do wykonania."},
    {TMessage::CriticalError, "Krytyczny b\xB3\xB9" "d wykonania skryptu. Czas wykonywania : " "%1" " min. " "%2" " sek."},
    {TMessage::RunFailedInStep, "Aktualizacja nie powiod\xB3" "a si\xEA w kroku \"" "%1" "\". Wykonano krok\xF3w: " "%2" "."},
    {TMessage::RunAborted, "Aktualizacja przerwana. Wykonano krok\xF3w: " "%1" "."},
    {TMessage::ExternalFileMissing, "Plik zewn\xEAtrzny o nazwie " "%1" " nie istnieje!"},
    {TMessage::ExternalFileMissingInStep, "Plik zewn\xEAtrzny o nazwie " "%1" " nie istnieje!" " Krok \"" "%2" "\" (" "%3" ")"},
    {TMessage::DatabaseNotDeleted, "Nieudana pr\xF3" "ba usuni\xEA" "cia pliku " "%1"},
    {TMessage::DatabaseDeleted, "Baza usuni\xEAta"},
    {TMessage::NoCreatedDatabase, "\xAF" "adna baza danych nie zosta\xB3" "a utworzona przez aktualizacj\xEA w tej sesji "
                                  "edytora; nic nie usuni\xEA" "to."},
    {TMessage::DeleteDatabaseQuestion, "Usun\xB9\xE6 baz\xEA " "%1" " ?"},

    {TMessage::ScriptLoading, "Prosz\xEA czeka\xE6. Trwa \xB3" "adowanie skryptu."},
    {TMessage::ScriptSaving, "Prosz\xEA czeka\xE6. Trwa zapis skryptu."},
    {TMessage::EmptyProjectHint, "Projekt nie ma krok\xF3w: \"Dodaj krok\" dodaje pierwszy."},
    {TMessage::SaveChangesQuestion, "Zapisa\xE6 zmiany w projekcie " "%1" "?"},
    {TMessage::ProjectNotSaved, "projekt nie zapisany"},
    {TMessage::NothingFound, "Nie ma nic takiego jak \"" "%1" "\"!"},
    {TMessage::NothingReplaced, "Nie ma nic takiego jak \"" "%1" "\" wi\xEA" "c nie mog\xEA tego zamieni\xE6 na \"" "%2" "\"!"},
    {TMessage::ReplacedCount, "Zamieniono wyst\xB9pie\xF1: " "%1" "."},
    {TMessage::NothingToCursorEnd, "Nie ma nic takiego jak \"" "%1" "\" od kursora do " "ko\xF1" "ca" " tekstu; " "przed"
                                   " kursorem wyst\xB9pie\xF1: " "%2" "."},
    {TMessage::NothingToCursorStart, "Nie ma nic takiego jak \"" "%1" "\" od kursora do " "pocz\xB9tku" " tekstu; " "za"
                                     " kursorem wyst\xB9pie\xF1: " "%2" "."},
    {TMessage::SaveAsReplaceQuestion, "Plik \"" "%1" "\" ju\xBF istnieje. Czy zast\xB9pi\xE6 go bie\xBF\xB9" "cym projektem?"},
    {TMessage::ExternalFileNotOpened, "Bad news : nie uda\xB3o si\xEA otworzy\xE6 pliku. Komunikat : " "\r\n" "%1"},
    {TMessage::ExternalFileAlreadyAdded, "Taki plik ju\xBF dodano do projektu. Chcesz go zast\xB9pi\xE6?"},
    {TMessage::ExternalFileChangeQuestion, "Chcesz zamieni\xE6 plik \"" "%1"
                                           "\" innym plikiem. Bie\xBF\xB9" "cy plik zostanie wys\xB3" "any co najbli\xBFszego DEV NULL"},
    {TMessage::TemplateReplaceQuestion, "Szablon \"" "%1" "\" ju\xBF istnieje. Zast\xB9pi\xE6 go?"},
    {TMessage::FileNotLoaded, "B\xB3\xB9" "d przy wczytywaniu pliku"},
    {TMessage::RemoveStepQuestion, "Usun\xB9\xE6 krok \"" "%1" "\"?"},
    {TMessage::ErrorsInStep, "Liczba b\xB3\xEA" "d\xF3w w " "kroku \"" "%1" "\": " "%2" "."},
    {TMessage::ErrorsInStepAtLine, "Liczba b\xB3\xEA" "d\xF3w w " "kroku \"" "%1" "\": " "%2" " (pierwszy w wierszu " "%3" ")" "."},
    {TMessage::ErrorsInSteps, "Liczba b\xB3\xEA" "d\xF3w w " "uruchamianych krokach: " "%1" " (kroki z b\xB3\xEA" "dami: " "%2"
                              ", pierwszy w kroku \"" "%3" "\"" ")."},
    {TMessage::ErrorsInStepsAtLine, "Liczba b\xB3\xEA" "d\xF3w w " "uruchamianych krokach: " "%1" " (kroki z b\xB3\xEA" "dami: " "%2"
                                    ", pierwszy w kroku \"" "%3" "\"" ", wiersz " "%4" ")."},
    {TMessage::RunDespiteErrors, "Czy mimo to uruchomi\xE6?"},

    {TMessage::BackupFolderNotCreated, "Nie mo\xBFna utworzy\xE6 folderu " "%1" ": " "%2"},
    {TMessage::DefinitionValueWithoutName, "Warto\x9C\xE6 " "%1" " nie ma definicji warunkowej" " (wiersz " "%2" " wpisu " "%3"
                                           " projektu " "%4" ")"},
    {TMessage::DefinitionValueNotInteger, "%1" " nie jest liczb\xB9 ca\xB3kowit\xB9" " (wiersz " "%2" " wpisu " "%3"
                                          " projektu " "%4" ")"},
    {TMessage::ProjectFolderReadOnly, "Projekt " "%1" " otwarto tylko do odczytu: brak prawa zapisu pliku lub jego folderu. Zapis "
                                      "poprosi o inn\xB9 nazw\xEA."},
    {TMessage::ProjectHeldElsewhere, "Projekt " "%1" " jest otwarty w innym edytorze (proces " "%2"
                                     "); otwarto go tylko do odczytu. Zapis poprosi o inn\xB9 nazw\xEA."},
    {TMessage::ProjectFileNotFound, "Nie mo\xBFna otworzy\xE6 projektu " "%1" ": plik nie istnieje"},
    {TMessage::RenameDuringUpdate, "Nie mo\xBFna zmieni\xE6 nazwy projektu w trakcie aktualizacji archiwum"},
    {TMessage::Md5Unavailable, "MD5 niedost\xEApne"},
    {TMessage::ZipNotArchive, "plik nie jest archiwum ZIP"},
    {TMessage::ZipWrongPassword, "archiwum ma inne has\xB3o"},
    {TMessage::ZipPasswordNeeded, "wpis wymaga has\xB3" "a"},
    {TMessage::ZipChecksum, "b\xB3\xB9" "d sumy kontrolnej (uszkodzone dane lub inne has\xB3o)"},
    {TMessage::ZipInconsistent, "archiwum jest niesp\xF3jne"},
    {TMessage::ZipRepeatedName, "archiwum zawiera dwa wpisy o tej samej nazwie"},
    {TMessage::EntryNameInvalid, "Nieprawid\xB3owa nazwa wpisu archiwum (" "%1" " bajt\xF3w)"},
    {TMessage::ProjectNotOpened, "Nie mo\xBFna otworzy\xE6 projektu " "%1" ": " "%2"},
    {TMessage::ProjectRepeatedEntry, "Nie mo\xBFna otworzy\xE6 projektu " "%1" ": archiwum zawiera dwa wpisy o nazwie " "%2"},
    {TMessage::EmptyProjectNotCreated, "Nie mo\xBFna utworzy\xE6 pustego projektu: " "%1"},
    {TMessage::ProjectNotWritten, "Nie uda\xB3o si\xEA zapisa\xE6 projektu " "%1" ": " "%2"},
    {TMessage::ProjectChangedOnDisk, "Projekt " "%1" " zmieni\xB3 si\xEA na dysku od ostatniego odczytu; nie zapisano zmian"},
    {TMessage::NoUpdateBegun, "Brak rozpocz\xEAtej aktualizacji archiwum"},
    {TMessage::EntryNotAdded, "Nie mo\xBFna doda\xE6 wpisu " "%1" ": " "%2"},
    {TMessage::EntryNotDeleted, "Nie mo\xBFna usun\xB9\xE6 wpisu " "%1" ": " "%2"},
    {TMessage::EntryNotRenamed, "Nie mo\xBFna zmieni\xE6 nazwy wpisu " "%1" ": " "%2"},
    {TMessage::EntryCommentNotWritten, "Nie mo\xBFna zapisa\xE6 komentarza wpisu " "%1" ": " "%2"},
    {TMessage::EntryAttributesNotSet, "Nie mo\xBFna ustawi\xE6 atrybut\xF3w wpis\xF3w: " "%1"},
    {TMessage::EntryMethodUnsupported, "Nie mo\xBFna odczyta\xE6 wpisu " "%1" " projektu " "%2"
                                       ": nieobs\xB3ugiwana metoda kompresji lub szyfrowania"},
    {TMessage::EntryNotRead, "Nie mo\xBFna odczyta\xE6 wpisu " "%1" " projektu " "%2" ": " "%3"},
    {TMessage::EntryTooLarge, "Wpis " "%1" " projektu " "%2" " jest za du\xBFy: ponad " "%3" " bajt\xF3w po rozpakowaniu"},
};

TEST(Messages, EveryEntryKeepsTheBytesTheCodeWroteBefore)
{
    std::set<TMessage> seen;
    for (const TLiteral& l : kLiterals) {
        SCOPED_TRACE(std::string(MessageUtf8(l.Id)));
        EXPECT_TRUE(seen.insert(l.Id).second) << "listed twice";
        EXPECT_EQ(Message(l.Id), l.Bytes);
        // Nothing in the table was lost to a character the code page lacks.
        EXPECT_EQ(Cp1250ToUtf8(Message(l.Id)), MessageUtf8(l.Id));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(TMessage::Count)) << "an entry has no literal to compare with";
}

TEST(Messages, ValuesGoInAsTheyStand)
{
    // A value that looks like a parameter is not filled in again, and a
    // parameter used twice gets the same value.
    EXPECT_EQ(Message(TMessage::DefinitionWithoutValue, {"a%2b", "A%1B"}),
              "Ostrze\xBF" "enie: /DEFINE a%2b bez \"=\": definicja A%1B jest wy\xB3\xB9" "czona (w\xB3\xB9" "cza j\xB9 A%1B=1)");
    // Windows-1250 values and line ends pass byte for byte.
    EXPECT_EQ(Message(TMessage::RehearsalCopyFailed, {"C:\\B\xB9" "za.fdb", "I/O error\r\n"}),
              "Pr\xF3" "ba: nie mo\xBF" "na skopiowa\xE6 bazy danych C:\\B\xB9" "za.fdb\r\nI/O error\r\n");
    // A parameter without a value stays as written.
    EXPECT_EQ(Message(TMessage::RunAborted, {}), "Aktualizacja przerwana. Wykonano krok\xF3w: %1.");
}

} // namespace
