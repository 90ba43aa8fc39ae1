/*
 * Builds the editor's per-step marks from a named database's step history. ReadStepMarks opens the
 * history through the database the recorder expects and keeps this project's rows. It compares
 * those rows with the project's digests and stores a state and tooltip under each non-pending
 * step's key. StepMarkTip words the tooltip from the step's last row, and When renders its stored
 * time as locale text. A failed read comes back in Error instead of being thrown.
 */
#include "app/StepMarks.h"

#include "app/HistoryRecorder.h"
#include "project/ProjectStore.h"
#include "support/Messages.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string_view>

namespace krk {

namespace {

// The database's text of a time ("13-DEC-2026 7:51:44.0010") in the
// locale's date and time; a text of another form without its fraction.
std::string When(const std::string& timestamp)
{
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Cuts at the first dot, so "13-DEC-2026 7:51:44.0010" becomes "13-DEC-2026 7:51:44"; a text
    // with no dot stays whole.
    const std::string plain = timestamp.substr(0, timestamp.find('.'));
    std::tm t{};
    char month[4] = {};
    // %3c stores exactly three characters with no terminator, so the zeroed fourth byte of month
    // ends the string; fewer than six fields keeps the plain text.
    if (std::sscanf(plain.c_str(), "%2d-%3c-%4d %2d:%2d:%2d", &t.tm_mday, month, &t.tm_year, &t.tm_hour, &t.tm_min,
                    &t.tm_sec) != 6)
        return plain;
    const auto found = std::find_if(std::begin(kMonths), std::end(kMonths),
                                    [&](const char* m) { return std::string_view(m) == month; });
    if (found == std::end(kMonths))
        return plain;
    // The month's place in the table: "DEC" gives 11.
    t.tm_mon = static_cast<int>(found - std::begin(kMonths));
    t.tm_year -= 1900;
    char text[64];
    return std::strftime(text, sizeof text, "%x %X", &t) > 0 ? std::string(text) : plain;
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
        // A row without an exit code shows 0.
        return Message(TMessage::MarkFailed, {finished, r.OsUser, r.Host, version,
                                              std::to_string(r.ExitCode.value_or(0)), std::to_string(r.CommittedLine)});
    case TStepState::Interrupted:
        // An interrupted step is shown by its start time rather than its finish.
        return Message(TMessage::MarkInterrupted, {When(r.Started), r.OsUser, r.Host, version});
    case TStepState::Stopped: return Message(TMessage::MarkStopped, {finished, r.OsUser, r.Host, version});
    case TStepState::Pending: break;
    }
    return {};
}

TStepMarks ReadStepMarks(const TUpdateProject& project, TProjectStore& zip, const std::string& databaseName)
{
    TStepMarks marks;
    // An empty name gives no marks and no error.
    if (databaseName.empty())
        return marks;
    THistoryRecorder recorder(project, zip, {});
    const std::optional<THistoryDatabase> db = recorder.ExpectedDatabase(databaseName);
    std::vector<THistoryRow> rows;
    try {
        TStepHistory history;
        history.Open(*db);
        // Without the history tables the marks stay empty and Error stays empty too.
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
        // The report's 0-based step index picks the project step whose key the mark is stored
        // under.
        marks.ByKey[project.Steps.at(static_cast<std::size_t>(s.Step)).Key] = {s.State, StepMarkTip(s)};
    }
    return marks;
}

} // namespace krk
