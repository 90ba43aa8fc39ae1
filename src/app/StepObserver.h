#pragma once
// What watches the steps of a run (the step history): told when a step
// starts, each time a statement ran while the executor is connected, and how
// the step ended.

namespace krk {

class TFbConnection;

enum class TStepOutcome { Applied, Failed, Stopped };

class TStepObserver {
public:
    virtual ~TStepObserver() = default;
    virtual void RunStarting() {}
    virtual void StepStarting(int step) {}
    // A statement of the step ran on db. Returns 0, or the exit code that
    // refuses the run: the step stops before its next statement.
    virtual int Connected(int step, const TFbConnection& db) { return 0; }
    // A COMMIT of the step succeeded: its work is kept up to that line.
    virtual void Committed(int step, int committedLine) {}
    // committedLine: the script line up to which the step's work was
    // committed (0 when nothing is known of it). Returns 0, or the exit code
    // that ends the run after this step.
    virtual int StepEnded(int step, TStepOutcome outcome, int exitCode, int committedLine) { return 0; }
    virtual void RunEnded() {}
};

} // namespace krk
