/*
 * Checks the shown step on a one-thread pool once the text has stayed unchanged for the timer's
 * interval. A shared atomic generation counter ties the steps together: every text change and
 * every check start raise it. The worker skips a check whose number is no longer current, and
 * Deliver drops such results. pending_ counts checks between start and delivery, for Idle.
 */
#include "editor/LiveCheck.h"

#include "editor/ScriptEdit.h"
#include "support/Text.h"

#include <algorithm>
#include <exception>

#include <time.h>

namespace krk {

TLiveCheck::TLiveCheck(TScriptEdit& pane, TProjectSource source, QObject* parent)
    : QObject(parent), pane_(pane), source_(std::move(source))
{
    timer_.setSingleShot(true);
    timer_.setInterval(400);
    connect(&timer_, &QTimer::timeout, this, &TLiveCheck::CheckNow);
    // One check at a time: a newer text waits for the older check to end.
    pool_.setMaxThreadCount(1);
    connect(&pane_, &QsciScintilla::textChanged, this, &TLiveCheck::TextChanged);
}

TLiveCheck::~TLiveCheck()
{
    // Raising the generation makes a running check's result stale. clear removes checks not yet
    // started, and waitForDone blocks until the running one ends.
    ++*generation_;
    pool_.clear();
    pool_.waitForDone();
}

void TLiveCheck::TextChanged()
{
    ++*generation_;
    // The timer is single-shot and restarted here, so only the last change's quiet interval
    // reaches CheckNow.
    timer_.start();
}

double TLiveCheck::ThreadMs()
{
    timespec t{};
    // This is the thread's processor time, not wall time. For example, 1 s plus 500000 ns gives
    // 1000.5 ms.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void TLiveCheck::Took(double startMs)
{
    longest_ = std::max(longest_, ThreadMs() - startMs);
}

void TLiveCheck::CheckNow()
{
    const double start = ThreadMs();
    // Stopping the timer keeps a direct call from being followed by a second, timed check.
    timer_.stop();
    std::optional<TProjectCopy> copy;
    try {
        copy = source_();
    } catch (const std::exception&) {
        // The archive is busy (a save under way): later.
        timer_.start();
        return;
    }
    if (!copy || copy->Step < 0) {
        pane_.SetLineNotes({});
        return;
    }
    // The pane's own UTF-8, copied as it stands; converted on the worker.
    const long length = pane_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto* text = reinterpret_cast<const char*>(pane_.SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    std::string utf8(text ? text : "", text ? static_cast<std::size_t>(length) : 0);
    // The worker gets this number and the shared counter itself, so it can see whether a change
    // came after the start.
    const unsigned generation = ++*generation_;
    auto stamp = generation_;
    ++pending_;
    pool_.start([this, generation, stamp, utf8 = std::move(utf8), copy = std::move(*copy),
                 started = OnWorkerStart]() mutable {
        if (started)
            started();
        std::vector<TCheckFinding> findings;
        // A check already overtaken by the typing is not made at all.
        if (*stamp == generation) {
            TCheckContext context;
            context.Project = &copy.Project;
            context.ProjectFolder = copy.Folder;
            context.EntryNames = std::move(copy.EntryNames);
            try {
                findings = CheckStep(Utf8ToCp1250(utf8), context, copy.Step);
            } catch (const std::exception& e) {
                // A check that throws becomes a single error finding that carries the exception's
                // message.
                findings.push_back({copy.Step + 1, {}, 0, true, Cp1250ToUtf8(e.what()), Cp1250ToUtf8(e.what())});
            }
        }
        // Every result, even the empty one from a skipped check, comes back so that pending_ goes
        // down. The queued call runs on this object's thread.
        QMetaObject::invokeMethod(
            this, [this, generation, key = copy.Key, f = std::move(findings)]() mutable {
                Deliver(generation, key, std::move(f));
            },
            Qt::QueuedConnection);
    });
    Took(start);
}

void TLiveCheck::Deliver(unsigned generation, const std::string& key, std::vector<TCheckFinding> findings)
{
    const double start = ThreadMs();
    --pending_;
    // A stale result is counted in dropped_ and discarded, and the current signs stay.
    if (generation != *generation_) {
        ++dropped_;
        return;
    }
    std::vector<TScriptEdit::TLineNote> notes;
    notes.reserve(findings.size());
    for (const TCheckFinding& f : findings)
        notes.push_back({f.Line, f.Error, QString::fromStdString(f.Polish)});
    pane_.SetLineNotes(notes);
    emit Checked(key, findings);
    Took(start);
}

} // namespace krk
