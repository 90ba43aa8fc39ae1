#include "app/StepMarks.h"

#include "app/HistoryRecorder.h"
#include "project/ProjectStore.h"
#include "support/Messages.h"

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
    const std::string version = r.ProgramVersion.empty() ? "?" : r.ProgramVersion;
    const std::string finished = When(r.Finished);
    switch (status.State) {
    case TStepState::Applied: return Message(TMessage::MarkApplied, {finished, r.OsUser, r.Host, version});
    case TStepState::Changed: return Message(TMessage::MarkChanged, {finished, r.OsUser, r.Host, version});
    case TStepState::Failed:
        return Message(TMessage::MarkFailed, {finished, r.OsUser, r.Host, version,
                                              std::to_string(r.ExitCode.value_or(0)), std::to_string(r.CommittedLine)});
    case TStepState::Interrupted:
        return Message(TMessage::MarkInterrupted, {When(r.Started), r.OsUser, r.Host, version});
    case TStepState::Stopped: return Message(TMessage::MarkStopped, {finished, r.OsUser, r.Host, version});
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
        rows = SelectProjectRows(project, HistoryNames(project), history.AllRows()).Rows;
    } catch (const std::exception& e) {
        marks.Error = e.what();
        return marks;
    }
    const THistoryReport report = CompareHistory(project, ReadProjectDigests(project, zip), rows);
    for (const TStepStatus& s : report.Steps) {
        if (s.State == TStepState::Pending)
            continue;
        marks.ByKey[project.Steps.at(static_cast<std::size_t>(s.Step)).Key] = {s.State, StepMarkTip(s)};
    }
    return marks;
}

} // namespace krk
