#pragma once
// The project's problems where they are: the findings of the check of the
// whole project (made at a save, an opening and before a run) listed in a
// panel under the editor, step, line and text, the shown step's own
// findings merged in as soon as its live check has them. A double click on
// a row shows its step with the caret on its line. Before a run of steps
// with errors the window asks with RunQuestion.

#include "app/KrokownikMain.h"
#include "app/ProjectCheck.h"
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

// The rows of the panel: findings of the project with the key of their step.
class TProblemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TRow {
        TCheckFinding Finding;
        std::string Key; // of the step; empty for the project as a whole
    };
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRows(std::vector<TRow> rows);
    // Replaces the rows of the step with this key, keeping the step order.
    void SetStepRows(const std::string& key, int stepNumber, std::vector<TRow> rows);
    const std::vector<TRow>& Rows() const { return rows_; }
    int Errors() const;

private:
    std::vector<TRow> rows_;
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

// The panel, the live check of the shown step and the check of the whole
// project, for the main window.
class TProjectProblems : public QObject {
    Q_OBJECT
public:
    // The panel goes under above, in a splitter that takes above's place.
    TProjectProblems(TKrokownikMain& core, TStepListModel& steps, TScriptEdit& pane, QWidget* above);
    ~TProjectProblems() override;

    TProblemsPanel& Panel() { return *panel_; }
    TLiveCheck& Live() { return *live_; }

    // Checks the whole project as it stands in the archive (the panes are
    // to be written first) and lists the findings.
    void CheckProject();
    // Checks the project; when steps first..last (0-based) have errors, the
    // question to ask before they run; empty otherwise.
    std::string RunQuestion(int first, int last);

    // A row was chosen: the window shows the step (0-based) and the line.
    std::function<void(int step, int line)> OnGoTo;

private:
    void LiveChecked(int step, const std::vector<TCheckFinding>& findings);
    std::string KeyOf(int stepNumber) const;

    TKrokownikMain& core_;
    TStepListModel& steps_;
    TProblemsPanel* panel_ = nullptr;
    std::unique_ptr<TLiveCheck> live_;
};

} // namespace krk
