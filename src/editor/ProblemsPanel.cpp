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

enum TColumn { cStep, cLine, cText, cColumns };

QString StepText(const TCheckFinding& f)
{
    return f.Step > 0 ? QString::number(f.Step) + QLatin1Char(' ') + FromCp1250(f.StepName)
                      : QStringLiteral("(projekt)");
}

} // namespace

int TProblemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TProblemsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cColumns;
}

QVariant TProblemsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TCheckFinding& f = rows_[static_cast<std::size_t>(index.row())].Finding;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == cStep)
            return StepText(f);
        if (index.column() == cLine)
            return f.Line > 0 ? QVariant(f.Line) : QVariant();
        return QString::fromStdString(f.Text);
    case Qt::DecorationRole:
        if (index.column() != cStep)
            return {};
        return QApplication::style()->standardIcon(f.Error ? QStyle::SP_MessageBoxCritical
                                                           : QStyle::SP_MessageBoxWarning);
    case Qt::ToolTipRole:
        return (f.Error ? QStringLiteral("Błąd: ") : QStringLiteral("Ostrzeżenie: ")) + QString::fromStdString(f.Text);
    default:
        return {};
    }
}

QVariant TProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case cStep: return QStringLiteral("Krok");
    case cLine: return QStringLiteral("Wiersz");
    default: return QStringLiteral("Opis");
    }
}

void TProblemsModel::SetRows(std::vector<TRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void TProblemsModel::SetStepRows(const std::string& key, int stepNumber, std::vector<TRow> rows)
{
    // While typing the findings mostly stay as they were.
    std::vector<const TCheckFinding*> old;
    for (const TRow& r : rows_)
        if (r.Key == key)
            old.push_back(&r.Finding);
    auto same = [](const TCheckFinding* a, const TRow& b) {
        return a->Line == b.Finding.Line && a->Error == b.Finding.Error && a->Text == b.Finding.Text &&
               a->Step == b.Finding.Step && a->StepName == b.Finding.StepName;
    };
    if (old.size() == rows.size() && std::equal(old.begin(), old.end(), rows.begin(), same))
        return;
    beginResetModel();
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const TRow& r) { return r.Key == key; }),
                rows_.end());
    // Steps in their order, the project's own findings last.
    auto at = std::find_if(rows_.begin(), rows_.end(), [&](const TRow& r) {
        return r.Finding.Step == 0 || r.Finding.Step > stepNumber;
    });
    rows_.insert(at, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endResetModel();
}

int TProblemsModel::Errors() const
{
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const TRow& r) { return r.Finding.Error; }));
}

TProblemsPanel::TProblemsPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlProblemy"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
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
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 4);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->setColumnWidth(cStep, 220);
    Table->setColumnWidth(cLine, 60);
    layout->addWidget(Table, 1);
    auto activate = [this](const QModelIndex& index) {
        if (index.isValid() && OnActivated)
            OnActivated(model_.Rows()[static_cast<std::size_t>(index.row())]);
    };
    // A double click also emits activated, right after; Enter only that.
    connect(Table, &QAbstractItemView::doubleClicked, this, [this, activate](const QModelIndex& index) {
        activate(index);
        doubleClicked_ = true;
    });
    connect(Table, &QAbstractItemView::activated, this, [this, activate](const QModelIndex& index) {
        if (!std::exchange(doubleClicked_, false))
            activate(index);
    });
    Refresh();
}

void TProblemsPanel::Refresh()
{
    const int errors = model_.Errors();
    const int warnings = model_.rowCount() - errors;
    Caption->setText(QStringLiteral("Problemy projektu: błędy %1, ostrzeżenia %2").arg(errors).arg(warnings));
}

TProjectProblems::TProjectProblems(TKrokownikMain& core, TStepListModel& steps, TScriptEdit& pane, QWidget* above)
    : QObject(above), core_(core), steps_(steps)
{
    // The panel takes the place of above in its layout, under it in a splitter.
    QWidget* holder = above->parentWidget();
    auto* splitter = new QSplitter(Qt::Vertical, holder);
    splitter->setObjectName(QStringLiteral("SplitterProblemy"));
    splitter->setHandleWidth(5);
    splitter->setChildrenCollapsible(false);
    if (holder && holder->layout())
        delete holder->layout()->replaceWidget(above, splitter);
    splitter->addWidget(above);
    panel_ = new TProblemsPanel(splitter);
    splitter->addWidget(panel_);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({560, 130});
    panel_->OnActivated = [this](const TProblemsModel::TRow& row) {
        const auto& steps = core_.Project().Steps;
        const auto step = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.Key == row.Key; });
        if (!row.Key.empty() && step != steps.end() && OnGoTo)
            OnGoTo(static_cast<int>(step - steps.begin()), row.Finding.Line);
    };

    live_ = std::make_unique<TLiveCheck>(pane, [this]() -> std::optional<TLiveCheck::TProjectCopy> {
        const int step = steps_.Selected();
        if (step < 0 || step >= core_.Project().StepCount() || !core_.Zip().IsOpen())
            return std::nullopt;
        TLiveCheck::TProjectCopy copy;
        copy.Project = core_.Project();
        copy.Project.View = nullptr;
        copy.EntryNames = core_.Zip().EntryNames(std::string("*") + ExternalFileSuffix);
        copy.Folder = std::filesystem::path(core_.Zip().FileName()).parent_path().string();
        copy.Step = step;
        return copy;
    });
    connect(live_.get(), &TLiveCheck::Checked, this, &TProjectProblems::LiveChecked);
}

TProjectProblems::~TProjectProblems() = default;

std::string TProjectProblems::KeyOf(int stepNumber) const
{
    const auto& steps = core_.Project().Steps;
    return stepNumber >= 1 && stepNumber <= static_cast<int>(steps.size())
               ? steps[static_cast<std::size_t>(stepNumber - 1)].Key
               : std::string();
}

void TProjectProblems::CheckProject()
{
    std::vector<TProblemsModel::TRow> rows;
    if (core_.Zip().IsOpen()) {
        TCheckContext context;
        context.Project = &core_.Project();
        context.Archive = &core_.Zip();
        context.ProjectFolder = std::filesystem::path(core_.Zip().FileName()).parent_path().string();
        try {
            for (TCheckFinding& f : krk::CheckProject(context)) {
                std::string key = KeyOf(f.Step);
                rows.push_back({std::move(f), std::move(key)});
            }
        } catch (const std::exception& e) {
            rows.push_back({{0, {}, 0, true, Cp1250ToUtf8(e.what())}, {}});
        }
    }
    panel_->Model().SetRows(std::move(rows));
    panel_->Refresh();
}

void TProjectProblems::LiveChecked(int step, const std::vector<TCheckFinding>& findings)
{
    const std::string key = KeyOf(step + 1);
    if (key.empty())
        return;
    std::vector<TProblemsModel::TRow> rows;
    for (const TCheckFinding& f : findings)
        rows.push_back({f, key});
    panel_->Model().SetStepRows(key, step + 1, std::move(rows));
    panel_->Refresh();
}

std::string TProjectProblems::RunQuestion(int first, int last)
{
    CheckProject();
    int errors = 0, steps = 0, lastStep = 0;
    const TCheckFinding* firstError = nullptr;
    for (const auto& row : panel_->Model().Rows()) {
        const TCheckFinding& f = row.Finding;
        if (!f.Error || f.Step < first + 1 || f.Step > last + 1)
            continue;
        ++errors;
        if (f.Step != lastStep)
            ++steps;
        lastStep = f.Step;
        if (!firstError)
            firstError = &f;
    }
    if (!firstError)
        return {};
    const std::string line = std::to_string(firstError->Line);
    const bool atLine = firstError->Line > 0;
    std::string question;
    if (steps == 1)
        question = atLine ? Message(TMessage::ErrorsInStepAtLine, {firstError->StepName, std::to_string(errors), line})
                          : Message(TMessage::ErrorsInStep, {firstError->StepName, std::to_string(errors)});
    else
        question = atLine ? Message(TMessage::ErrorsInStepsAtLine,
                                    {std::to_string(errors), std::to_string(steps), firstError->StepName, line})
                          : Message(TMessage::ErrorsInSteps,
                                    {std::to_string(errors), std::to_string(steps), firstError->StepName});
    return question + "\r\n" + Message(TMessage::RunDespiteErrors);
}

} // namespace krk
