// The step list's marks: the tooltip of each state, and a database that has
// no history or cannot be opened.

#include "app/StepMarks.h"

#include "common/FirebirdLock.h"
#include "common/TempFolder.h"
#include "project/ProjectStore.h"
#include "support/Ui.h"

#include <gmock/gmock.h>

#include <clocale>

using namespace krk;
using ::testing::IsEmpty;

namespace {

// The times in the locale's form: the C locale's here.
TEST(StepMarks, TheTooltipSaysWhenByWhomAndHowTheLastRunEnded)
{
    // The current LC_TIME is saved so it can be restored at the end, because the expected dates
    // depend on the C locale set next.
    const std::string locale = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "C");
    THistoryRow r;
    r.Started = "13-DEC-2026 7:50:01.1230";
    // Stored times come in the database's text form, and the tooltip shows them in the locale's
    // short form without the fraction: "13-DEC-2026 7:51:44.0010" becomes "12/13/26 07:51:44".
    r.Finished = "13-DEC-2026 7:51:44.0010";
    r.OsUser = "jan";
    r.Host = "serwer";
    r.ProgramVersion = "1.0.0.1";
    r.ExitCode = 3;
    r.CommittedLine = 17;
    const struct {
        TStepState State;
        bool WithRow;
        std::string Tip;
    } cases[] = {
        {TStepState::Applied, true, "Zastosowany 12/13/26 07:51:44 przez jan@serwer (1.0.0.1)"},
        {TStepState::Changed, true, "Zmieniony po zastosowaniu 12/13/26 07:51:44 przez jan@serwer (1.0.0.1)"},
        {TStepState::Failed, true,
         "Nieudany 12/13/26 07:51:44 przez jan@serwer (1.0.0.1): kod wyj\x9C" "cia 3, zatwierdzony do wiersza 17"},
        {TStepState::Interrupted, true, "Przerwany (rozpocz\xEAty 12/13/26 07:50:01 przez jan@serwer (1.0.0.1))"},
        {TStepState::Stopped, true, "Zatrzymany 12/13/26 07:51:44 przez jan@serwer (1.0.0.1)"},
        {TStepState::Pending, false, ""},
    };
    // Each state has its own wording. Failed adds the exit code and the committed line,
    // Interrupted shows the start time because there is no finish, and Pending with no row gives
    // an empty tip.
    for (const auto& c : cases) {
        TStepStatus s;
        s.State = c.State;
        if (c.WithRow)
            s.Last = r;
        EXPECT_EQ(StepMarkTip(s), c.Tip) << StepStateText(c.State);
    }
    TStepStatus unknownVersion{0, TStepState::Applied, r};
    // With an empty ProgramVersion, the tooltip shows "(?)" in its place.
    unknownVersion.Last->ProgramVersion.clear();
    EXPECT_EQ(StepMarkTip(unknownVersion), "Zastosowany 12/13/26 07:51:44 przez jan@serwer (?)");
    // A time of another form is shown as it came, without its fraction.
    unknownVersion.Last->Finished = "2026-12-13 07:51:44.0010";
    EXPECT_EQ(StepMarkTip(unknownVersion), "Zastosowany 2026-12-13 07:51:44 przez jan@serwer (?)");
    std::setlocale(LC_TIME, locale.c_str());
}

// Fixture with a project coded APP, opened as p.upr in a temporary folder through a store whose
// host reports editor mode.
class StepMarksDb : public ::testing::Test {
protected:
    struct THost : TArchiveHost {
        bool EditorMode() const override { return true; }
    };
    void SetUp() override
    {
        test::EnsureFirebirdLock();
        project.ApplicationCodeName = "APP";
        archive.OpenProject(folder / "p.upr");
    }
    test::TTempFolder folder{"krk-marks"};
    THost host;
    TUpdateProject project;
    TProjectStore archive{project, host};
};

TEST_F(StepMarksDb, ADatabaseWithoutHistoryGetsNoMarksAndNoTables)
{
    const std::string db = folder / "bez.fdb";
    {
        TFbConnection c;
        c.UserName = "SYSDBA";
        c.CreateDatabase("CREATE DATABASE '" + db + "'");
        c.Disconnect();
    }
    // A database without history tables gives neither marks nor an error.
    const TStepMarks marks = ReadStepMarks(project, archive, db);
    EXPECT_THAT(marks.ByKey, IsEmpty());
    EXPECT_THAT(marks.Error, IsEmpty());
    TStepHistory h;
    // Opened with an empty password and role, only to check that ReadStepMarks left no tables
    // behind.
    h.Open({db, "SYSDBA", "", ""});
    EXPECT_FALSE(h.TablesExist()) << "reading creates nothing";
}

TEST_F(StepMarksDb, ADatabaseThatCannotBeOpenedGivesTheReasonAndNoMarks)
{
    // A database file that does not exist fails to open, so Error carries the reason; an empty
    // database name, by contrast, is not an error.
    const TStepMarks marks = ReadStepMarks(project, archive, folder / "brak.fdb");
    EXPECT_THAT(marks.ByKey, IsEmpty());
    EXPECT_FALSE(marks.Error.empty());
    EXPECT_THAT(ReadStepMarks(project, archive, "").Error, IsEmpty()) << "no database, nothing to read";
}

} // namespace
