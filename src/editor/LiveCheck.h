#pragma once
// The check of the step shown in the script pane, made whenever its text
// stops changing. The pane's text and what the check needs of the project
// are copied on the main thread; the check runs on a thread of its own, so
// that a long step costs the typing nothing; its findings come back to the
// main thread as signs on the pane's lines. A result for a text or a step
// that is no longer shown is dropped.

#include "app/ProjectCheck.h"
#include "project/UpdateProject.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace krk {

class TScriptEdit;

class TLiveCheck : public QObject {
    Q_OBJECT
public:
    // What the check of one step needs of the project, read on the main
    // thread: the worker never touches the live project or archive.
    struct TProjectCopy {
        TUpdateProject Project;
        std::vector<std::string> EntryNames;
        std::string Folder;
        int Step = -1; // 0-based, the shown one
        std::string Key; // of the shown step: its findings go to it if it moves meanwhile
    };
    // Nothing when no step is shown.
    using TProjectSource = std::function<std::optional<TProjectCopy>()>;

    TLiveCheck(TScriptEdit& pane, TProjectSource source, QObject* parent = nullptr);
    // Waits for a check under way; its result is dropped.
    ~TLiveCheck() override;

    // Quiet time after the last change before the check starts, in ms.
    void SetDelay(int milliseconds) { timer_.setInterval(milliseconds); }
    // Starts the check of the shown text at once.
    void CheckNow();
    // No check waits or runs and no result is on its way.
    bool Idle() const { return !timer_.isActive() && pending_ == 0; }
    // Results that came too late for the text shown (tests, benchmarks).
    int Dropped() const { return dropped_; }
    // The most processor time the main thread spent on one start of a check
    // (the copies) or one result (the signs and whoever takes Checked), in
    // ms; the time the thread waited for the processor is not counted.
    double LongestMainThreadMs() const { return longest_; }
    // Called on the worker's thread as each check begins (the one set when
    // the check was started); tests hold a check back with it.
    std::function<void()> OnWorkerStart;

signals:
    // The findings of the step with this key, shown when the check began,
    // now marked on its lines.
    void Checked(const std::string& key, const std::vector<krk::TCheckFinding>& findings);

private:
    void TextChanged();
    void Deliver(unsigned generation, const std::string& key, std::vector<TCheckFinding> findings);

    TScriptEdit& pane_;
    TProjectSource source_;
    QTimer timer_;
    QThreadPool pool_;
    // Each change of the text makes every check begun before it stale.
    std::shared_ptr<std::atomic<unsigned>> generation_ = std::make_shared<std::atomic<unsigned>>(0);
    int pending_ = 0;
    int dropped_ = 0;
    double longest_ = 0;
    // Processor time of this thread, for LongestMainThreadMs.
    static double ThreadMs();
    void Took(double startMs);
};

} // namespace krk
