#include "app/StepMarks.h"

#include "app/HistoryRecorder.h"
#include "project/ProjectStore.h"

namespace krk {

namespace {

// The database's text of a time without its fraction of a second.
std::string When(const std::string& timestamp)
{
    return timestamp.substr(0, timestamp.find('.'));
}

} // namespace

std::string StepMarkTip(const TStepStatus& status)
{
    if (!status.Last || status.State == TStepState::Pending)
        return {};
    const THistoryRow& r = *status.Last;
    const std::string by = " przez " + r.OsUser + "@" + r.Host + " (" +
                           (r.ProgramVersion.empty() ? "?" : r.ProgramVersion) + ")";
    switch (status.State) {
    case TStepState::Applied: return "Zastosowany " + When(r.Finished) + by;
    case TStepState::Changed: return "Zmieniony po zastosowaniu " + When(r.Finished) + by;
    case TStepState::Failed:
        return "Nieudany " + When(r.Finished) + by + ": kod wyj\x9C" "cia " + std::to_string(r.ExitCode.value_or(0)) +
               ", zatwierdzony do wiersza " + std::to_string(r.CommittedLine);
    case TStepState::Interrupted: return "Przerwany (rozpocz\xEAty " + When(r.Started) + by + ")";
    case TStepState::Stopped: return "Zatrzymany " + When(r.Finished) + by;
    case TStepState::Pending: break;
    }
    return {};
}

TStepMarks ReadStepMarks(const TUpdateProject& project, TProjectStore& zip, const std::string& databaseName)
{
    TStepMarks marks;
    if (databaseName.empty())
        return marks;
    THistoryRecorder recorder(project, zip, {});
    const std::optional<THistoryDatabase> db = recorder.ExpectedDatabase(databaseName);
    std::vector<THistoryRow> rows;
    try {
        TStepHistory history;
        history.Open(*db);
        if (!history.TablesExist())
            return marks;
        rows = history.Rows(HistoryProjectName(project));
    } catch (const std::exception& e) {
        marks.Error = e.what();
        return marks;
    }
    const THistoryReport report = CompareHistory(project, ProjectDigests(project, zip), rows);
    for (const TStepStatus& s : report.Steps) {
        if (s.State == TStepState::Pending)
            continue;
        marks.ByKey[project.Steps.at(static_cast<std::size_t>(s.Step)).Key] = {s.State, StepMarkTip(s)};
    }
    return marks;
}

} // namespace krk
