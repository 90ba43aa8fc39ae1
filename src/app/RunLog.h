#pragma once
// The run log "krokownik.log": one line per message, the machine's short
// date and long time, a blank, the message, CR LF, Windows-1250. Every line
// opens, appends and closes the file so that nothing is lost when the
// program ends abruptly.

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace krk {

class TRunLog {
public:
    // folder ends with a path separator; empty means SystemTools->AppDir.
    explicit TRunLog(std::string folder = {});

    // The run's own log file (/LOGFILE), made when missing, instead of
    // krokownik.log in the folder.
    void SetFile(std::string path) { file_ = std::move(path); }
    // Tells other processes from now on that this one writes the log (a
    // batch run at its start, so that a run that writes its first line
    // late is not missed by the others).
    void Join();

    // Appends one line, passwords masked and control bytes escaped. While
    // another process writes the same file, lines start with "[PID n] "
    // (from then on to the end of the run), so that every line of a shared
    // log is the run's that wrote it. When the folder cannot be written the line goes to
    // the fallback folder instead; when that fails too, to standard error
    // (as UTF-8), and so do all later lines. Never throws for a file.
    void WriteLog(const std::string& message);

    // The line that names this run (process id and command line). When the
    // log moves to the fallback folder the moved log starts with it.
    void SetRunName(const std::string& line) { runName_ = line; }
    const std::string& RunName() const { return runName_; }
    // Writes the naming line now (with /LOG: the run's first line).
    void AnnounceRun();

    // The file the last line went to (or would go to); empty once the log
    // has fallen back to standard error.
    std::string Path() const;
    bool OnStandardError() const { return onStandardError_; }
    static std::string FallbackFolder();
    // "date time" as the machine's locale writes them, in Windows-1250.
    static std::string FormatDateTime(std::chrono::system_clock::time_point when);

private:
    void TellWhereIfElsewhere();

    std::string folder_;
    std::string file_;
    bool shared_ = false;
    bool told_ = false;
    bool useFallback_ = false;
    bool onStandardError_ = false;
    bool announced_ = false;
    std::string runName_;
};

// The naming line of a run: "Uruchomienie (PID n): " and the arguments in
// Windows-1250, quoted where they hold a blank, values of a NAME=VALUE
// whose name speaks of a password masked.
std::string RunNameLine(long pid, const std::vector<std::string>& args);

// Windows-1250 text to standard error as UTF-8 (for a terminal or a
// service's journal).
void WriteStandardError(const std::string& text);

class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace krk
