/*
 * Shows project problems as a three-column table (step, line, text) under a caption with the error
 * and warning counts. TProblemsModel shows a TProblemRows list and swaps it in only inside a model
 * reset. TProblemsPanel lays out the caption and the table and passes a chosen row to its
 * OnActivated callback. TProjectProblems fills the rows from three sources: the whole-project
 * check, a renumbering after step edits, and the live check's findings for one step. Each of these
 * goes through Model().Change and then Refresh, so the caption counts follow the rows.
 * TProjectProblems also maps a chosen row back to a step index for OnGoTo.
 */
#include "editor/ProblemsPanel.h"

#include "editor/LiveCheck.h"
#include "editor/QtText.h"
#include "editor/ScriptEdit.h"
#include "project/ExternalFiles.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

namespace krk {

namespace {

// cColumns stays last because it counts the columns before it; columnCount returns it, so the
// table has three.
enum TColumn { cStep, cLine, cText, cColumns };

// A step number of 0 or less marks a finding about the whole project; a step finding reads as its
// number and name, e.g. 3 and "Init" give "3 Init", with the name converted from Windows-1250.
QString StepText(const TCheckFinding& f)
{
    return f.Step > 0 ? QString::number(f.Step) + QLatin1Char(' ') + FromCp1250(f.StepName)
                      : QStringLiteral("(projekt)");
}

} // namespace

// A flat table: only the invisible root has rows, and no row has children.
int TProblemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Rows().size());
}

int TProblemsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cColumns;
}

QVariant TProblemsModel::data(const QModelIndex& index, int role) const
{
    // A stale index past the current rows gets no data rather than reading outside the vector.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TCheckFinding& f = Rows()[static_cast<std::size_t>(index.row())].Finding;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == cStep)
            return StepText(f);
        if (index.column() == cLine)
            return f.Line > 0 ? QVariant(f.Line) : QVariant();
        // Any column other than step and line falls through to the finding's text.
        return QString::fromStdString(f.Polish);
    case Qt::DecorationRole:
        if (index.column() != cStep)
            return {};
        // Only the step column carries an icon: the critical icon for an error, the warning icon
        // otherwise.
        return QApplication::style()->standardIcon(f.Error ? QStyle::SP_MessageBoxCritical
                                                           : QStyle::SP_MessageBoxWarning);
    case Qt::ToolTipRole:
        // The tooltip names the kind before the text, which the table itself shows only through
        // the icon.
        return (f.Error ? QStringLiteral("Błąd: ") : QStringLiteral("Ostrzeżenie: ")) + QString::fromStdString(f.Polish);
    default:
        return {};
    }
}

QVariant TProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the column headings have text; the vertical header is hidden by the panel anyway.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case cStep: return QStringLiteral("Krok");
    case cLine: return QStringLiteral("Wiersz");
    // Every section past the line column gets the text heading.
    default: return QStringLiteral("Opis");
    }
}

void TProblemsModel::Change(const std::function<bool(TProblemRows&)>& change)
{
    // A copy, so that the table sees the rows change only between its reset calls.
    TProblemRows rows = rows_;
    // When the change reports false, the copy is dropped and no reset happens, so the table keeps
    // its selection and scroll position.
    if (!change(rows))
        return;
    // The rows are swapped between begin and end of the reset, so the view never reads the new
    // rows against old counts.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

TProblemsPanel::TProblemsPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlProblemy"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The caption sits above the table; the table takes all spare height through its stretch
    // factor of 1.
    Caption = new QLabel(this);
    Caption->setObjectName(QStringLiteral("lblProblemy"));
    Caption->setContentsMargins(8, 3, 8, 3);
    layout->addWidget(Caption);
    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("tblProblemy"));
    Table->setModel(&model_);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setShowGrid(false);
    Table->setWordWrap(false);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's height plus 4 pixels, e.g. a 16-pixel font gives
    // 20-pixel rows, which keeps long lists evenly spaced.
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 4);
    Table->horizontalHeader()->setStretchLastSection(true);
    // The step and line columns get fixed starting widths; the text column takes the rest because
    // the last section stretches.
    Table->setColumnWidth(cStep, 220);
    Table->setColumnWidth(cLine, 60);
    layout->addWidget(Table, 1);
    auto activate = [this](const QModelIndex& index) {
        // An invalid index or an unset callback does nothing, so the panel works before its owner
        // connects to it.
        if (index.isValid() && OnActivated)
            OnActivated(model_.Rows()[static_cast<std::size_t>(index.row())]);
    };
    // A double click also emits activated, right after; Enter only that.
    connect(Table, &QAbstractItemView::doubleClicked, this, [this, activate](const QModelIndex& index) {
        // The activation runs first and the flag is set after it, ready for the activated signal
        // that follows.
        activate(index);
        doubleClicked_ = true;
    });
    connect(Table, &QAbstractItemView::activated, this, [this, activate](const QModelIndex& index) {
        // std::exchange reads and clears the flag together: the activated signal that follows a
        // double click is swallowed once, and Enter, which leaves the flag false, activates.
        if (!std::exchange(doubleClicked_, false))
            activate(index);
    });
    // The caption shows zero errors and zero warnings from the start.
    Refresh();
}

void TProblemsPanel::Refresh()
{
    const int errors = model_.Errors();
    // Every row that is not an error counts as a warning, e.g. 5 rows with 2 errors show 2 and 3.
    const int warnings = model_.rowCount() - errors;
    Caption->setText(QStringLiteral("Problemy projektu: błędy %1, ostrzeżenia %2").arg(errors).arg(warnings));
}

TProjectProblems::TProjectProblems(TKrokownikMain& core, TStepListModel& steps, TScriptEdit& pane,
                                   TProblemsPanel& panel)
    : core_(core), steps_(steps), panel_(panel)
{
    panel_.OnActivated = [this](const TProblemsModel::TRow& row) {
        const auto& steps = core_.Project().Steps;
        // The step is found by its key, not by a stored index, so a row still leads to its step
        // after steps are moved.
        const auto step = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.Key == row.Key; });
        // A project-wide row (empty key) or a row whose step was removed leads nowhere.
        if (!row.Key.empty() && step != steps.end() && OnGoTo)
            OnGoTo(static_cast<int>(step - steps.begin()), row.Finding.Line);
    };

    // The live check gets a snapshot on demand; there is none without a selected step within the
    // step count or without an open archive.
    live_ = std::make_unique<TLiveCheck>(pane, [this]() -> std::optional<TLiveCheck::TProjectCopy> {
        const int step = steps_.Selected();
        if (step < 0 || step >= core_.Project().StepCount() || !core_.Zip().IsOpen())
            return std::nullopt;
        TLiveCheck::TProjectCopy copy;
        copy.Project = core_.Project();
        // The copy carries no View pointer, so it holds no link back to the window's view of the
        // live project.
        copy.Project.View = nullptr;
        // The archive entries ending in the external file suffix are listed, matched with a
        // leading wildcard.
        copy.EntryNames = core_.Zip().EntryNames(std::string("*") + ExternalFileSuffix);
        // The folder is the directory that holds the project archive.
        copy.Folder = std::filesystem::path(core_.Zip().FileName()).parent_path().string();
        copy.Step = step;
        copy.Key = core_.Project().Steps[static_cast<std::size_t>(step)].Key;
        return copy;
    });
    connect(live_.get(), &TLiveCheck::Checked, this, &TProjectProblems::LiveChecked);
}

TProjectProblems::~TProjectProblems()
{
    // The panel outlives this object: it no longer calls back.
    panel_.OnActivated = nullptr;
}

void TProjectProblems::CheckProject()
{
    std::vector<TCheckFinding> findings;
    // With a closed archive the findings stay empty and the rows are cleared.
    if (core_.Zip().IsOpen()) {
        TCheckContext context;
        context.Project = &core_.Project();
        context.Archive = &core_.Zip();
        context.ProjectFolder = std::filesystem::path(core_.Zip().FileName()).parent_path().string();
        try {
            findings = krk::CheckProject(context);
        } catch (const std::exception& e) {
            // A failing check becomes a single error finding, with the exception's text converted
            // from Windows-1250 to UTF-8.
            findings = {{0, {}, 0, true, Cp1250ToUtf8(e.what()), Cp1250ToUtf8(e.what())}};
        }
    }
    panel_.Model().Change([&](TProblemRows& rows) {
        // This change always reports true, so every full check resets the table even when the
        // findings did not change.
        rows.SetAll(findings, core_.Project());
        return true;
    });
    panel_.Refresh();
}

void TProjectProblems::StepsChanged()
{
    // Renumber decides whether anything changed; a false result avoids a reset.
    panel_.Model().Change([&](TProblemRows& rows) { return rows.Renumber(core_.Project()); });
    panel_.Refresh();
}

void TProjectProblems::LiveChecked(const std::string& key, const std::vector<TCheckFinding>& findings)
{
    // SetStep replaces the findings of the step with this key and decides whether a reset is
    // needed.
    panel_.Model().Change([&](TProblemRows& rows) { return rows.SetStep(key, findings, core_.Project()); });
    panel_.Refresh();
}

std::string TProjectProblems::RunQuestion(int first, int last)
{
    // The full check runs first, so the question reflects the archive as it is now; the panel is
    // refreshed as a side effect.
    CheckProject();
    return panel_.Model().Problems().RunQuestion(first, last);
}

} // namespace krk
