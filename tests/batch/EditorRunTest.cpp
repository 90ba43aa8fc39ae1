// The step runner in editor mode, in process: failures show message boxes,
// the run stops before the next step and offers to delete the database the
// script created; deleting reports only what really happened.

#include "BatchSupport.h"

#include "app/KrokownikMain.h"
#include "support/Ui.h"

#include <deque>

using namespace krk_e2e;

namespace {

// Records every box and answers from a queue (Yes when it runs out).
class TRecordingUi : public krk::TUiServices {
public:
    int ShowMessageBox(const std::string& text, int, std::uint16_t, int) override
    {
        Texts.push_back(krk::Cp1250ToUtf8(text));
        if (Answers.empty())
            return krk::mrYes;
        int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void ShowInfoMessage(const std::string& text) override { Texts.push_back(krk::Cp1250ToUtf8(text)); }
    void ProcessMessages() override {}

    std::vector<std::string> Texts;
    std::deque<int> Answers;
};

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

class EditorRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFirebirdLock();
        krk::InitSystemTools();
        dir = fs::temp_directory_path() /
              ("krk-editor-run-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        db = (dir / "db.fdb").string();
    }
    void TearDown() override
    {
        main.reset();
        fs::remove_all(dir);
    }
    // Opens a project of these steps in editor mode; every step's script
    // works on the database named on the "command line".
    krk::TKrokownikMain& Open(const std::vector<TStepLayout>& steps)
    {
        std::string project = (dir / "p.upr").string();
        BuildProject(project, TProjectLayout{steps}, (dir / "work").string());
        main = std::make_unique<krk::TKrokownikMain>(nullptr, &ui, dir.string() + "/");
        main->Zip().AppDir = dir.string() + "/";
        main->Start({"krokownik", "/EDITORUNLOCKED", "/SCRIPTNAME", project, "/DATABASENAME", db});
        EXPECT_FALSE(main->Ending());
        EXPECT_TRUE(main->EditorMode());
        return *main;
    }

    fs::path dir;
    std::string db;
    TRecordingUi ui;
    std::unique_ptr<krk::TKrokownikMain> main;
};

const std::string kCreate = "CREATE DATABASE 'x.fdb';\nCREATE TABLE T (ID INTEGER);\nCOMMIT;\n";

} // namespace

// A step that fails on a database earlier steps built: the database stays,
// and nothing offers to delete it.
TEST_F(EditorRun, ExecutionErrorStopsBeforeTheNextStepAndKeepsWhatEarlierStepsBuilt)
{
    auto& m = Open({{"A", kCreate + "INSERT INTO T VALUES (1);\nCOMMIT;\n"},
                    {"B", "CONNECT 'x.fdb';\nINSERT INTO NOSUCH VALUES (2);\nCOMMIT;\n"},
                    {"C", "CONNECT 'x.fdb';\nINSERT INTO T VALUES (3);\nCOMMIT;\n"}});
    int done = m.Runner().RunSteps(0, 2);
    EXPECT_EQ(done, 1);
    ASSERT_EQ(ui.Texts.size(), 2u);
    EXPECT_TRUE(StartsWith(ui.Texts[0], "Execute error w linii 2 (nic nie zatwierdzono, zmiany kroku wycofane)\r\nError : \r\n\"")) << ui.Texts[0];
    EXPECT_NE(ui.Texts[0].find("NOSUCH"), std::string::npos);
    EXPECT_EQ(ui.Texts[1], "Aktualizacja nie powiodła się w kroku \"B\". Wykonano kroków: 1.");
    EXPECT_EQ(m.ExitCode(), 0); // editor mode: the program goes on
    EXPECT_FALSE(m.Ending());
    EXPECT_EQ(QueryRows(db, "SELECT ID FROM T"), std::vector<std::string>{"1"}); // C did not run
    // The editor selects the failed step and marks the line the error names.
    EXPECT_EQ(m.Runner().LastFailure().Step, 1);
    EXPECT_EQ(m.Runner().LastFailure().Line, 2);
}

// The step that created the database failed: the half-made database is offered.
TEST_F(EditorRun, AnsweringYesDeletesTheDatabaseAndSaysSo)
{
    auto& m = Open({{"A", kCreate + "$ENDIF;\n"}, {"B", "CONNECT 'x.fdb';\n"}});
    m.Runner().RunSteps(0, 1);
    ASSERT_EQ(ui.Texts.size(), 4u);
    EXPECT_TRUE(StartsWith(ui.Texts[0], "Parse error w linii 4 (zatwierdzone do linii 3, reszta zmian kroku wycofana)\r\n"))
        << ui.Texts[0];
    EXPECT_EQ(ui.Texts[2], "Usunąć bazę " + db + " ?");
    EXPECT_EQ(ui.Texts[3], "Baza usunięta");
    EXPECT_FALSE(fs::exists(db));
    EXPECT_EQ(m.Script().Database(), nullptr);
    // Nothing left to delete: the command says so.
    m.Runner().DeleteDatabase(true);
    ASSERT_EQ(ui.Texts.size(), 5u);
    EXPECT_TRUE(StartsWith(ui.Texts[4], "Żadna baza danych nie została utworzona")) << ui.Texts[4];
}

// "Usuń stworzoną bazę" offers only what a CREATE DATABASE of this editor
// created: never a database a run only connected to.
TEST_F(EditorRun, ADatabaseARunOnlyConnectedToIsNeverOffered)
{
    auto& m = Open({{"A", kCreate}});
    m.Runner().RunSteps(0, 0);
    ASSERT_TRUE(fs::exists(db));
    // Another editor session: the database exists, the runs only connect.
    main.reset();
    auto& other = Open({{"B", "CONNECT 'x.fdb';\nINSERT INTO NOSUCH VALUES (1);\nCOMMIT;\n"}});
    ui.Texts.clear();
    other.Runner().RunSteps(0, 0);
    for (const std::string& text : ui.Texts)
        EXPECT_FALSE(StartsWith(text, "Usunąć bazę")) << text;
    ui.Texts.clear();
    other.Runner().DeleteDatabase(true);
    ASSERT_EQ(ui.Texts.size(), 1u);
    EXPECT_TRUE(StartsWith(ui.Texts[0], "Żadna baza danych nie została utworzona")) << ui.Texts[0];
    EXPECT_TRUE(fs::exists(db));
}

TEST_F(EditorRun, DeletingADatabaseThatIsNotThereIsNotReportedAsDone)
{
    auto& m = Open({{"A", kCreate}});
    m.Runner().RunSteps(0, 0);
    ASSERT_TRUE(fs::exists(db));
    fs::remove(db);
    ui.Texts.clear();
    // The file the run created is gone: nothing is offered.
    m.Runner().DeleteDatabase(true);
    ASSERT_EQ(ui.Texts.size(), 1u);
    EXPECT_TRUE(StartsWith(ui.Texts[0], "Żadna baza danych nie została utworzona")) << ui.Texts[0];
}

TEST_F(EditorRun, AServerDatabaseIsDroppedByTheServerOrReportedAsNotDeleted)
{
    auto& m = Open({{"A", kCreate}});
    m.Runner().RunSteps(0, 0);
    // The connection now names a server the client cannot reach.
    m.Script().Database()->DatabaseName = "127.0.0.1/1:" + db;
    m.Script().CreatedDatabases = {"127.0.0.1/1:" + db};
    ui.Texts.clear();
    m.Runner().DeleteDatabase(true);
    ASSERT_EQ(ui.Texts.size(), 2u);
    EXPECT_EQ(ui.Texts[1], "Nieudana próba usunięcia pliku 127.0.0.1/1:" + db);
    EXPECT_TRUE(fs::exists(db)); // nothing was removed behind the server's back
}

TEST_F(EditorRun, RunsWithoutStepsAndAbortedRunsEndAsTheRunnerSays)
{
    auto& m = Open({{"A", kCreate}, {"B", "CONNECT 'x.fdb';\nINSERT INTO T VALUES (2);\nCOMMIT;\n"}});
    EXPECT_EQ(m.Runner().RunSteps(1, 0), 0);
    ASSERT_EQ(ui.Texts.size(), 1u);
    EXPECT_EQ(ui.Texts[0], "Nie wykonano żadnego kroku: projekt nie ma kroków do wykonania.");

    // An abort request belongs to the run it was made for: one left over
    // from before does not stop the next run.
    m.Runner().RequestAbort();
    EXPECT_EQ(m.Runner().RunSingleStep(0), 1);
    EXPECT_EQ(m.Runner().LastRun().Outcome, krk::TRunOutcome::Finished);
    EXPECT_FALSE(m.Runner().AbortRequested());

    // Step by step: the next step is selected, the last one stays.
    EXPECT_EQ(m.Runner().RunSingleStep(1), 1);
    EXPECT_EQ(QueryRows(db, "SELECT ID FROM T"), std::vector<std::string>{"2"});
}

// A run whose last step fails ends as failed (no "finished" message), and
// the failure leaves nothing behind that would stop the next run.
TEST_F(EditorRun, AFailedLastStepEndsTheRunAsFailedAndTheNextRunRuns)
{
    auto& m = Open({{"A", kCreate}, {"B", "CONNECT 'x.fdb';\nINSERT INTO NOSUCH VALUES (2);\nCOMMIT;\n"}});
    ui.Answers = {krk::mrNo};
    EXPECT_EQ(m.Runner().RunSteps(0, 1), 1);
    EXPECT_EQ(m.Runner().LastRun().Outcome, krk::TRunOutcome::Failed);
    EXPECT_EQ(m.Runner().LastRun().ExitCode, krk::ecExecuteError);
    for (const std::string& text : ui.Texts)
        EXPECT_FALSE(StartsWith(text, "Aktualizacja zakończona")) << text;

    ui.Texts.clear();
    ui.Answers = {krk::mrNo};
    EXPECT_EQ(m.Runner().RunSteps(0, 0), 0); // the database exists: CREATE fails, but the step runs
    ASSERT_FALSE(ui.Texts.empty());
    EXPECT_TRUE(StartsWith(ui.Texts[0], "Execute error w linii 1")) << ui.Texts[0];
}

// Work a step leaves without COMMIT is rolled back, and the editor says so
// for that step: the step still counts as run.
TEST_F(EditorRun, UncommittedWorkIsShownAndRolledBack)
{
    auto& m = Open({{"A", kCreate + "INSERT INTO T VALUES (1);\nCOMMIT;\nINSERT INTO T VALUES (2);\n"},
                    {"B", "CONNECT 'x.fdb';\nINSERT INTO T VALUES (3);\nCOMMIT;\n"}});
    EXPECT_EQ(m.Runner().RunSteps(0, 1), 2);
    ASSERT_EQ(ui.Texts.size(), 2u);
    EXPECT_EQ(ui.Texts[0], "Krok \"A\" zakończył się bez COMMIT: niezatwierdzone zmiany zostały wycofane");
    EXPECT_TRUE(StartsWith(ui.Texts[1], "Aktualizacja zakończona.")) << ui.Texts[1];
    EXPECT_EQ(QueryRows(db, "SELECT ID FROM T ORDER BY ID"), (std::vector<std::string>{"1", "3"}));
}

TEST_F(EditorRun, RollbackBeforeANewConnectionIsShown)
{
    auto& m = Open({{"A", kCreate + "INSERT INTO T VALUES (1);\nSET NAMES WIN1250;\nINSERT INTO T VALUES (2);\n"
                                    "COMMIT;\n"}});
    EXPECT_EQ(m.Runner().RunSteps(0, 0), 1);
    ASSERT_EQ(ui.Texts.size(), 2u);
    EXPECT_EQ(ui.Texts[0], "Krok \"A\": SET NAMES WIN1250 w linii 5 otwiera nowe połączenie bez COMMIT: "
                           "niezatwierdzone zmiany zostały wycofane");
    EXPECT_TRUE(StartsWith(ui.Texts[1], "Aktualizacja zakończona.")) << ui.Texts[1];
    EXPECT_EQ(QueryRows(db, "SELECT ID FROM T"), std::vector<std::string>{"2"});
}

// In the editor too the statement that needs a missing file is not run.
TEST_F(EditorRun, MissingExternalFileStopsTheStepBeforeItsStatement)
{
    auto& m = Open({{"A", kCreate + "ALTER TABLE T ADD B BLOB;\nINSERT INTO T VALUES (1, NULL);\n"
                                    "INSERT INTO T VALUES (2, :BLOB \"BRAK\");\nCOMMIT;\n"},
                    {"B", "CONNECT 'x.fdb';\nINSERT INTO T VALUES (3, NULL);\nCOMMIT;\n"}});
    ui.Answers = {krk::mrNo};
    EXPECT_EQ(m.Runner().RunSteps(0, 1), 0);
    ASSERT_EQ(ui.Texts.size(), 3u);
    EXPECT_EQ(ui.Texts[0], "Plik zewnętrzny o nazwie BRAK nie istnieje!");
    EXPECT_EQ(ui.Texts[1], "Aktualizacja nie powiodła się w kroku \"A\". Wykonano kroków: 0.");
    EXPECT_EQ(ui.Texts[2], "Usunąć bazę " + db + " ?");
    EXPECT_TRUE(QueryRows(db, "SELECT ID FROM T").empty());
}

TEST_F(EditorRun, InformationWindowTitleIsOneLineAndTheDescriptionStaysWhole)
{
    auto& m = Open({{"Dane [1.1]", "/* nic */\n", "Pierwsza linia opisu\nżółta druga linia"}});
    m.Runner().RunSteps(0, 0);
    auto& info = dynamic_cast<krk::TInfoState&>(m.Info());
    EXPECT_EQ(krk::Cp1250ToUtf8(info.CaptionText), krk::SystemTools->ApplicationTitle + " - Dane [1.1]");
    EXPECT_EQ(krk::Cp1250ToUtf8(info.Comment), "Pierwsza linia opisu\r\nżółta druga linia\r\n");
}
