#include "app/RunLog.h"

#include "support/AppFolders.h"
#include "support/Messages.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krk {

namespace {

const char kLogName[] = "krokownik.log";

// The whole line or nothing: a write the disk cut short (full, over a quota)
// is taken back, so the file never ends in a torn line. The lock keeps two
// runs sharing one log from cutting into each other's lines.
bool AppendLine(const std::string& path, const std::string& line)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    std::size_t done = 0;
    bool ok = true;
    int error = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!ok && done > 0 && sized)
        (void)::ftruncate(fd, st.st_size);
    const bool closed = ::close(fd) == 0;
    if (error)
        errno = error;
    return closed && ok;
}

// A read lock of this process's own on each log it writes: a write lock
// that conflicts with it shows that another process writes there too. The
// lock belongs to an open file description kept for the life of the
// process, so neither the per-line open and close nor a second log object
// in the same process drops it or takes it for another run.
bool OtherWriter(const std::string& path)
{
    static std::mutex mutex;
    static std::map<std::string, int> held;
    static pid_t owner = 0;
    const std::lock_guard<std::mutex> lock(mutex);
    // A forked child shares its parent's descriptions: it takes its own.
    if (owner != ::getpid()) {
        for (const auto& [path, fd] : held)
            if (fd > 0)
                ::close(fd);
        held.clear();
        owner = ::getpid();
    }
    int& fd = held[path];
    if (fd <= 0) {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        struct flock mine {};
        mine.l_type = F_RDLCK;
        mine.l_whence = SEEK_SET;
        mine.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &mine) != 0) {
            ::close(fd);
            fd = -1;
            return false;
        }
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool PasswordName(const std::string& name)
{
    const std::string upper = AnsiUpperCase(name);
    for (const char* word : {"PASS", "PWD", "HASL", "HAS\xA3", "SECRET"})
        if (upper.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

void WriteStandardError(const std::string& text)
{
    const std::string utf8 = Cp1250ToUtf8(text);
    std::size_t done = 0;
    while (done < utf8.size()) {
        ssize_t n = ::write(STDERR_FILENO, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

TRunLog::TRunLog(std::string folder) : folder_(std::move(folder)) {}

std::string TRunLog::FallbackFolder()
{
    return FallbackAppDataDir();
}

void TRunLog::TellWhereIfElsewhere()
{
    // Whoever looks beside the program for the log learns where it is.
    if (told_ || !folder_.empty() || !file_.empty() || !SystemTools)
        return;
    told_ = true;
    if (Path() != SystemTools->AppDir + kLogName)
        WriteStandardError(Message(TMessage::RunLogElsewhere, {Path()}));
}

std::string TRunLog::Path() const
{
    if (onStandardError_)
        return {};
    if (useFallback_)
        return FallbackFolder() + kLogName;
    if (!file_.empty())
        return file_;
    if (folder_.empty() && SystemTools)
        return AppDataDir(SystemTools->AppDir) + kLogName;
    return folder_ + kLogName;
}

std::string TRunLog::FormatDateTime(std::chrono::system_clock::time_point when)
{
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    locale_t loc = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!loc)
        loc = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    std::string format = std::string(::nl_langinfo_l(D_FMT, loc)) + " " + ::nl_langinfo_l(T_FMT, loc);
    bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
    char buffer[256];
    std::size_t n = ::strftime_l(buffer, sizeof buffer, format.c_str(), &tm, loc);
    ::freelocale(loc);
    std::string text(buffer, n);
    return utf8 ? Utf8ToCp1250(text) : text;
}

std::string RunNameLine(long pid, const std::vector<std::string>& args)
{
    std::string line = Message(TMessage::RunStarted, {std::to_string(pid)});
    for (const auto& arg : args) {
        std::string shown = LocaleToCp1250Lossy(arg);
        const auto eq = shown.find('=');
        if (eq != std::string::npos && PasswordName(shown.substr(0, eq)))
            shown = shown.substr(0, eq + 1) + "***";
        if (shown.empty() || shown.find_first_of(" \t\"") != std::string::npos)
            shown = "\"" + shown + "\"";
        line += " " + shown;
    }
    return line;
}

void TRunLog::Join()
{
    if (!shared_ && !onStandardError_)
        shared_ = OtherWriter(Path());
}

void TRunLog::AnnounceRun()
{
    if (announced_ || runName_.empty())
        return;
    announced_ = true;
    WriteLog(runName_);
}

void TRunLog::WriteLog(const std::string& message)
{
    // Whatever a message carries (statements, names from a project), the
    // log gets no password and no raw control byte.
    Join();
    const std::string stamp = (shared_ ? "[PID " + std::to_string(::getpid()) + "] " : std::string()) +
                              FormatDateTime(std::chrono::system_clock::now()) + " ";
    std::string line = stamp + EscapeControlBytes(MaskPasswords(message)) + "\r\n";
    if (!onStandardError_) {
        if (!useFallback_ && AppendLine(Path(), line)) {
            TellWhereIfElsewhere();
            return;
        }
        const int error = errno;
        // The program folder is often read-only for an installer's account,
        // or its disk fills up: the log then lives in the user's state
        // folder, and whoever reads the first log learns where.
        const bool moving = !useFallback_;
        const std::string from = Path();
        useFallback_ = true;
        MakeAppDataDir(FallbackFolder());
        std::string moved = line;
        if (moving && !runName_.empty() && message != runName_)
            moved = stamp + EscapeControlBytes(MaskPasswords(runName_)) + "\r\n" + line;
        if (AppendLine(Path(), moved)) {
            if (moving)
                WriteStandardError(Message(TMessage::RunLogMoved, {from, std::strerror(error), Path()}));
            told_ = true;
            return;
        }
        // A service account may have neither: the lines must still go somewhere.
        std::string why = Message(TMessage::RunLogOnStandardError, {Path(), std::strerror(errno)});
        onStandardError_ = true;
        WriteStandardError(why);
        if (moving && !runName_.empty() && message != runName_)
            WriteStandardError(stamp + EscapeControlBytes(MaskPasswords(runName_)) + "\r\n");
    }
    WriteStandardError(line);
}

} // namespace krk
