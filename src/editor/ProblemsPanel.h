#pragma once
// The project's problems where they are: the findings of the check of the
// whole project (made at a save, an opening and before a run) listed in a
// panel under the editor, step, line and text, the shown step's own
// findings merged in as soon as its live check has them. A double click on
// a row shows its step with the caret on its line. Before a run of steps
// with errors the window asks with RunQuestion.

#include "app/KrokownikMain.h"
#include "app/ProjectCheck.h"
#include "editmodel/ProblemRows.h"
#include "editmodel/StepListModel.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTableView;

namespace krk {

class TLiveCheck;
class TScriptEdit;

// The panel's table over the Qt-free rows (TProblemRows).
class TProblemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using TRow = TProblemRow;
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<TRow>& Rows() const { return rows_.Rows(); }
    int Errors() const { return rows_.Errors(); }
    const TProblemRows& Problems() const { return rows_; }
    // Changes the rows and tells the table when it did.
    void Change(const std::function<bool(TProblemRows&)>& change);

private:
    TProblemRows rows_;
};

class TProblemsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TProblemsPanel(QWidget* parent = nullptr);

    TProblemsModel& Model() { return model_; }
    QTableView* Table = nullptr;
    QLabel* Caption = nullptr;

    // The row was double-clicked (or Enter pressed on it).
    std::function<void(const TProblemsModel::TRow&)> OnActivated;

    // The counts in the caption.
    void Refresh();

private:
    TProblemsModel model_;
    bool doubleClicked_ = false;
};

// The live check of the shown step and the check of the whole project,
// shown in the panel the window placed; owned by the main window, which
// ends it before the core and the step list it refers to.
class TProjectProblems : public QObject {
    Q_OBJECT
public:
    TProjectProblems(TKrokownikMain& core, TStepListModel& steps, TScriptEdit& pane, TProblemsPanel& panel);
    ~TProjectProblems() override;

    TProblemsPanel& Panel() { return panel_; }
    TLiveCheck& Live() { return *live_; }

    // Checks the whole project as it stands in the archive (the panes are
    // to be written first) and lists the findings.
    void CheckProject();
    // Checks the project; when steps first..last (0-based) have errors, the
    // question to ask before they run; empty otherwise.
    std::string RunQuestion(int first, int last);
    // The steps were moved, renamed or removed: the rows follow their keys.
    void StepsChanged();

    // A row was chosen: the window shows the step (0-based) and the line.
    std::function<void(int step, int line)> OnGoTo;

private:
    void LiveChecked(const std::string& key, const std::vector<TCheckFinding>& findings);

    TKrokownikMain& core_;
    TStepListModel& steps_;
    TProblemsPanel& panel_;
    std::unique_ptr<TLiveCheck> live_;
};

} // namespace krk
