/*
 * Keeps a step history of an update project in the target database and compares it with the
 * project to decide where a run starts. TStepHistory connects with the WIN1250 character set.
 * EnsureTables creates or migrates the tables and inserts lock row 1, which Lock needs; Lock then
 * holds an uncommitted update of that row in lock_ until Close. BeginStep, SetCommittedLine and
 * EndStep each write one history row in a transaction of their own. Step digests hash the
 * statements the script parser reports, with comments and surplus blanks removed, together with
 * the external files the script names. CompareHistory and ChooseAutoStart turn the last row per
 * step key into states, a first step and messages; TLocalRunLock is a file lock under /tmp named
 * after the database path.
 */
#include "app/StepHistory.h"
#include "support/Gcrypt.h"

#include "project/ExternalFiles.h"
#include "project/ProjectStore.h"
#include "script/OrvFIBSQLParser.h"
#include "support/Messages.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <gcrypt.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace krk {

namespace {

// The first codes of a no-wait update that meets another transaction's lock.
constexpr std::intptr_t kDeadlock = 335544336;
constexpr std::intptr_t kLockConflict = 335544345;
constexpr std::intptr_t kUpdateConflict = 335544451;
constexpr std::intptr_t kIoError = 335544344;
// RDB$CHARACTER_SET_ID of NONE.
constexpr int kNone = 0;

// Text columns a reader with any connection character set reads right.
const char* const kTextColumns[][3] = {
    {HistoryTable, "PROJECT", "VARCHAR(255)"},       {HistoryTable, "STEP_NAME", "VARCHAR(1024)"},
    {HistoryTable, "VERSION_TAG", "VARCHAR(255)"},   {HistoryTable, "PROGRAM_VERSION", "VARCHAR(63)"},
    {HistoryTable, "OS_USER", "VARCHAR(255)"},       {HistoryTable, "HOST_NAME", "VARCHAR(255)"},
    {HistoryLockTable, "HOLDER", "VARCHAR(255)"},
};

// Names and users are Windows-1250 text, so that a reader attached with
// any character set reads them right; keys, digests and outcomes are ASCII.
std::string CreateHistoryTable()
{
    // ID comes from HistorySequence in BeginStep. OUTCOME holds the words of OutcomeText, and
    // DIGEST holds the 64 hex characters of a SHA-256 digest.
    return std::string("CREATE TABLE ") + HistoryTable +
           " (ID BIGINT NOT NULL PRIMARY KEY,"
           " PROJECT VARCHAR(255) CHARACTER SET WIN1250 NOT NULL,"
           " STEP_KEY VARCHAR(31) CHARACTER SET NONE NOT NULL,"
           " STEP_NAME VARCHAR(1024) CHARACTER SET WIN1250,"
           " VERSION_TAG VARCHAR(255) CHARACTER SET WIN1250,"
           " DIGEST CHAR(64) CHARACTER SET NONE,"
           " STARTED TIMESTAMP,"
           " FINISHED TIMESTAMP,"
           " OUTCOME VARCHAR(10) CHARACTER SET NONE NOT NULL,"
           " EXIT_CODE INTEGER,"
           " COMMITTED_LINE INTEGER,"
           " PROGRAM_VERSION VARCHAR(63) CHARACTER SET WIN1250,"
           " OS_USER VARCHAR(255) CHARACTER SET WIN1250,"
           " HOST_NAME VARCHAR(255) CHARACTER SET WIN1250,"
           " NOTE VARCHAR(31) CHARACTER SET NONE)";
}

// The machine's local time as "YYYY-MM-DD HH:MM:SS", which is 19 characters and fits the 32-byte
// buffer. It is used as the Since of TLockHolder::Me.
std::string LocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// Hashes the whole buffer at once and writes each of the 32 digest bytes as two lower-case hex
// digits, high nibble first: a byte 0xA3 becomes "a3", so the result is always 64 characters.
// InitGcrypt runs before the library is used.
std::string Sha256Hex(const std::string& bytes)
{
    InitGcrypt();
    unsigned char digest[32];
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest, bytes.data(), bytes.size());
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

// Only these three codes count as meeting another run's lock. Lock and LockHolder rethrow every
// other database error.
bool IsLockConflict(const EDatabaseError& e)
{
    return e.GDSCode == kDeadlock || e.GDSCode == kLockConflict || e.GDSCode == kUpdateConflict;
}

// Quoted marks text that stood between quotes, so that a quoted ";" is never taken for the end of
// a statement.
struct TToken {
    std::string Text;
    bool Quoted = false;
};

// Words, quoted names and ";" of a script, comments left out.
std::vector<TToken> Tokens(const std::string& s)
{
    std::vector<TToken> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const std::size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '\'' || c == '"') {
            std::string text;
            ++i;
            while (i < n) {
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            out.push_back({text, true});
        } else if (c == ';') {
            out.push_back({";", false});
            ++i;
        } else {
            std::string text;
            while (i < n && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n' && s[i] != ';' &&
                   s[i] != '\'' && s[i] != '"')
                text += s[i++];
            out.push_back({text, false});
        }
    }
    return out;
}

} // namespace

// These words are what OUTCOME holds. CompareHistory reads "applied", "failed" and "stopped" back
// and takes any other word as an interrupted step; a value outside the enum is written as
// "running".
const char* OutcomeText(THistoryOutcome outcome)
{
    switch (outcome) {
    case THistoryOutcome::Running: return "running";
    case THistoryOutcome::Applied: return "applied";
    case THistoryOutcome::Failed: return "failed";
    case THistoryOutcome::Stopped: return "stopped";
    }
    return "running";
}

std::string TLockHolder::Text() const
{
    return Message(TMessage::LockHolderText, {Process, User, Host, Since});
}

std::string TLockHolder::Serialized() const
{
    // Fields joined as "pid=…;host=…;user=…;since=…". Parse reads this form back.
    return "pid=" + Process + ";host=" + Host + ";user=" + User + ";since=" + Since;
}

// Splits at each ";", takes the name before the first "=" and trims the value; a part without "="
// gets an empty value. Unknown names are ignored and fields that are not given stay empty:
// "pid=7;user=ops" gives Process "7", User "ops" and an empty Host and Since. Names are not
// trimmed, so " pid=7" sets nothing.
TLockHolder TLockHolder::Parse(const std::string& text)
{
    TLockHolder h;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(';', from);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(from, end - from);
        const std::size_t eq = part.find('=');
        const std::string name = part.substr(0, eq), value = eq == std::string::npos ? "" : Trim(part.substr(eq + 1));
        if (name == "pid")
            h.Process = value;
        else if (name == "host")
            h.Host = value;
        else if (name == "user")
            h.User = value;
        else if (name == "since")
            h.Since = value;
        from = end + 1;
    }
    return h;
}

TLockHolder TLockHolder::Me()
{
    return {std::to_string(::getpid()), HostName(), OsUserName(), LocalTime()};
}

// Empty and URL-style names ("…://…") are not local. A name with no colon ("upd.fdb"), or one that
// starts with "/", is local. "db1:/data/x.fdb" has its colon at 3 and its first "/" at 4, so it is
// not local.
bool IsLocalDatabase(const std::string& name)
{
    if (name.empty())
        return false;
    if (name.find("://") != std::string::npos)
        return false;
    // host:path and host/port:path go through a server.
    const std::size_t colon = name.find(':');
    return colon == std::string::npos || name[0] == '/' || name.find('/') < colon;
}

// For a local name only the file's absence on this machine counts, and a failed check also reads
// as missing. For any other name only the I/O error code whose message carries the system's "No
// such file or directory" counts.
bool DatabaseMissing(const std::string& name, const EDatabaseError& e)
{
    if (IsLocalDatabase(name)) {
        std::error_code ec;
        return !std::filesystem::exists(name, ec);
    }
    return e.GDSCode == kIoError && std::string(e.what()).find("No such file or directory") != std::string::npos;
}

TLocalRunLock::~TLocalRunLock()
{
    Release();
}

// The path is made absolute and canonical, so different spellings or links of one database file
// give one lock file. When canonicalising fails, the lexically normalised absolute path is used
// instead. The file name carries the first 32 hex digits of the path's SHA-256.
std::string TLocalRunLock::PathFor(const std::string& database)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(database, ec), ec);
    if (ec)
        path = std::filesystem::absolute(database, ec).lexically_normal();
    // A fixed folder, so that runs with different temporary folders meet.
    return "/tmp/krokownik-" + Sha256Hex(path.string()).substr(0, 32) + ".lock";
}

// Returns true at once when the lock for this same path is already held; a lock on another path is
// released first. F_OFD_SETLK does not wait, and its l_len of 0 covers the whole file. EACCES or
// EAGAIN means another open file description holds the lock, so the result is false. Any other
// failure throws. The lock belongs to fd_ and lasts until that descriptor is closed.
bool TLocalRunLock::Acquire(const std::string& database)
{
    const std::string path = PathFor(database);
    if (Held() && path == path_)
        return true;
    Release();
    // The creation mode is cut by the umask, which is why fchmod follows.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    // Runs of other users must be able to take it too.
    ::fchmod(fd, 0666);
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EACCES || error == EAGAIN)
            return false;
        throw std::runtime_error(path + ": " + std::strerror(error));
    }
    // The holder line follows the truncation, so that Holder never reads what a previous holder
    // left at the end of the file.
    const std::string me = TLockHolder::Me().Serialized() + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, me.data(), me.size(), 0) < 0) {
        // Who holds it is only for readers; the lock itself holds.
    }
    fd_ = fd;
    path_ = path;
    return true;
}

// Closing the descriptor is what drops the lock. The file itself stays on disk for later runs to
// open.
void TLocalRunLock::Release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    path_.clear();
}

// A missing file means no holder. F_OFD_GETLK, asked about a write lock on the whole file, answers
// F_UNLCK when nothing conflicts, and the result is then empty. Otherwise at most 511 bytes of the
// holder line are read and parsed; a failed read parses as an empty text.
std::optional<TLockHolder> TLocalRunLock::Holder(const std::string& database)
{
    const std::string path = PathFor(database);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    std::optional<TLockHolder> holder;
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
        char buffer[512] = {};
        const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
        holder = TLockHolder::Parse(Trim(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0)));
    }
    ::close(fd);
    return holder;
}

TStepHistory::TStepHistory() = default;

TStepHistory::~TStepHistory()
{
    Close();
}

bool TStepHistory::IsOpen() const
{
    return connection_ && connection_->Connected();
}

bool TStepHistory::Locked() const
{
    return lock_ && lock_->Active();
}

// With the same database already connected, the connection and any lock stay as they are.
// Otherwise Close drops both first. connection_ is set only after Connect succeeds, so a failed
// connect leaves the history closed.
void TStepHistory::Open(const THistoryDatabase& database, bool reader)
{
    if (IsOpen() && database == database_)
        return;
    Close();
    auto connection = std::make_unique<TFbConnection>();
    connection->DatabaseName = database.Name;
    connection->UserName = database.User;
    connection->Password = database.Password;
    connection->RoleName = database.Role;
    connection->CharSet = "WIN1250";
    connection->NoGarbageCollect = reader;
    connection->Connect();
    connection_ = std::move(connection);
    database_ = database;
}

// lock_ is rolled back before the disconnect, which frees row 1 for other runs. An error there is
// swallowed so that the disconnect still happens.
void TStepHistory::Close()
{
    try {
        if (lock_ && lock_->Active())
            lock_->Rollback();
    } catch (const std::exception&) {
    }
    lock_.reset();
    if (connection_)
        connection_->Disconnect();
    connection_.reset();
}

// Binds params to the positional parameters in order, as strings. Surplus params are ignored and
// parameters without one stay unbound. The work commits on success; on any exception it is rolled
// back and the exception is rethrown.
void TStepHistory::ExecuteInOwnTransaction(const std::string& sql, const std::vector<std::string>& params)
{
    TFbTransaction tr(connection_.get());
    tr.Start();
    try {
        TFbStatement st(connection_.get(), &tr);
        st.SetSQL(sql);
        st.Prepare();
        for (int i = 0; i < st.Params().Count() && i < static_cast<int>(params.size()); ++i)
            st.Params()[i].SetAsString(params[static_cast<std::size_t>(i)]);
        st.Execute();
        st.Close();
        tr.Commit();
    } catch (...) {
        if (tr.Active())
            tr.Rollback();
        throw;
    }
}

// True only when both tables exist (a count of "2"). Having just one of them reads as false.
bool TStepHistory::TablesExist()
{
    TFbTransaction tr(connection_.get());
    tr.Start();
    TFbStatement st(connection_.get(), &tr);
    st.SetSQL(std::string("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('") + HistoryTable + "', '" +
              HistoryLockTable + "')");
    st.Execute();
    const bool both = st.Fetch() && st.Field(0).value_or("0") == "2";
    st.Close();
    tr.Commit();
    return both;
}

// The sequence and both tables are created in one transaction. When that fails and the tables now
// exist, another run made them and the error is dropped; otherwise it is rethrown. Afterwards row
// 1 is ensured, since Lock updates it and an update of a missing row would lock nothing.
void TStepHistory::EnsureTables()
{
    if (!TablesExist()) {
        TFbTransaction tr(connection_.get());
        tr.Start();
        try {
            TFbStatement ddl(connection_.get(), &tr);
            ddl.NamedParams = false;
            for (const std::string& sql : {std::string("CREATE SEQUENCE ") + HistorySequence, CreateHistoryTable(),
                                           std::string("CREATE TABLE ") + HistoryLockTable +
                                               " (ID INTEGER NOT NULL PRIMARY KEY, HOLDER VARCHAR(255) CHARACTER SET NONE)"}) {
                ddl.SetSQL(sql);
                ddl.Execute();
            }
            ddl.Unprepare();
            tr.Commit();
        } catch (const EDatabaseError&) {
            if (tr.Active())
                tr.Rollback();
            // Another run made them in the meantime.
            if (!TablesExist())
                throw;
        }
    }
    TFbTransaction tr(connection_.get());
    tr.Start();
    TFbStatement st(connection_.get(), &tr);
    st.SetSQL(std::string("SELECT COUNT(*) FROM ") + HistoryLockTable);
    st.Execute();
    // Any row counts as present. Lock writes row 2 only after it has updated row 1, so row 2 never
    // exists without row 1.
    const bool present = st.Fetch() && st.Field(0).value_or("0") != "0";
    st.Close();
    tr.Commit();
    if (!present) {
        try {
            ExecuteInOwnTransaction(std::string("INSERT INTO ") + HistoryLockTable + " (ID) VALUES (1)", {});
        } catch (const EDatabaseError&) {
            // Inserted by another run at the same moment.
        }
    }
    Migrate();
}

// Looks the column up in the system table under the name as passed, so names must be upper case as
// stored; they come from constants of this file.
bool TStepHistory::HasColumn(const char* table, const char* column)
{
    TFbTransaction tr(connection_.get());
    tr.Start();
    TFbStatement st(connection_.get(), &tr);
    st.SetSQL(std::string("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '") + table +
              "' AND RDB$FIELD_NAME = '" + column + "'");
    st.Execute();
    const bool found = st.Fetch() && st.Field(0).value_or("0") != "0";
    st.Close();
    tr.Commit();
    return found;
}

// Returns -1 when the column does not exist. A domain whose character set id is null reads as 0,
// the same as NONE.
int TStepHistory::CharacterSet(const char* table, const char* column)
{
    TFbTransaction tr(connection_.get());
    tr.Start();
    TFbStatement st(connection_.get(), &tr);
    st.SetSQL(std::string("SELECT F.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
                          "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = '") +
              table + "' AND R.RDB$FIELD_NAME = '" + column + "'");
    st.Execute();
    const int id = st.Fetch() ? StrToIntDef(st.Field(0).value_or("0"), 0) : -1;
    st.Close();
    tr.Commit();
    return id;
}

// Firebird keeps a column's character set through ALTER COLUMN TYPE, so a
// column an older program made as NONE is replaced: a WIN1250 twin, the
// bytes copied (NONE to WIN1250 keeps them), the old one dropped and the
// twin renamed into its place. Each step is its own transaction and the
// whole is repeatable, so a run killed halfway is finished by the next.
void TStepHistory::Migrate()
{
    // Worked cases per column: NONE without a twin adds the twin, copies the bytes, then drops the
    // old column and renames the twin. NONE with a twin (a run killed after the add) copies and
    // renames only. A missing column with a twin (killed after the drop) renames only. Any other
    // character set, or a missing column without a twin, is left alone. The copy touches only rows
    // whose twin is still NULL.
    auto ddl = [&](const std::string& sql) { ExecuteInOwnTransaction(sql, {}); };
    if (!HasColumn(HistoryTable, "NOTE"))
        ddl(std::string("ALTER TABLE ") + HistoryTable + " ADD NOTE VARCHAR(31) CHARACTER SET NONE");
    for (const auto& [table, column, type] : kTextColumns) {
        const std::string twin = std::string(column) + "$W";
        const bool hasTwin = HasColumn(table, twin.c_str());
        const int charset = CharacterSet(table, column);
        if (charset < 0 && hasTwin) {
            ddl(std::string("ALTER TABLE ") + table + " ALTER COLUMN \"" + twin + "\" TO " + column);
            continue;
        }
        if (charset != kNone)
            continue;
        if (!hasTwin)
            ddl(std::string("ALTER TABLE ") + table + " ADD \"" + twin + "\" " + type + " CHARACTER SET WIN1250");
        ddl(std::string("UPDATE ") + table + " SET \"" + twin + "\" = " + column + " WHERE \"" + twin + "\" IS NULL");
        ddl(std::string("ALTER TABLE ") + table + " DROP " + column + ", ALTER COLUMN \"" + twin + "\" TO " + column);
    }
}

// Holds an uncommitted update of row 1 in lock_. Another run's update of that row then meets the
// lock and Lock returns true only to one of them. Conflicts are retried every 100 ms for up to 2
// seconds and give false after that; other errors are thrown. The holder text is cut to the 255
// characters of HOLDER. The lock lasts until Close rolls lock_ back, so row 1's new HOLDER is
// never committed.
bool TStepHistory::Lock()
{
    if (Locked())
        return true;
    const TLockHolder me = TLockHolder::Me();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        auto lock = std::make_unique<TFbTransaction>(connection_.get());
        lock->Start();
        try {
            TFbStatement st(connection_.get(), lock.get());
            st.SetSQL(std::string("UPDATE ") + HistoryLockTable + " SET HOLDER = ? WHERE ID = 1");
            st.Prepare();
            st.Params()[0].SetAsString(me.Serialized().substr(0, 255));
            st.Execute();
            st.Unprepare();
            lock_ = std::move(lock);
            break;
        } catch (const EDatabaseError& e) {
            lock->Rollback();
            if (!IsLockConflict(e))
                throw;
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // Readers cannot see the uncommitted row 1: row 2 tells them who holds it.
    ExecuteInOwnTransaction(std::string("UPDATE OR INSERT INTO ") + HistoryLockTable +
                                " (ID, HOLDER) VALUES (2, ?) MATCHING (ID)",
                            {me.Serialized().substr(0, 255)});
    return true;
}

// Probes by updating row 1 to itself and rolling back. If that succeeds, nobody holds the lock and
// the result is empty. On a lock conflict the committed row 2 is read; when row 2 is missing, the
// result is an empty TLockHolder rather than no value. Without the tables the result is always
// empty.
std::optional<TLockHolder> TStepHistory::LockHolder()
{
    if (!TablesExist())
        return std::nullopt;
    TFbTransaction probe(connection_.get());
    probe.Start();
    try {
        TFbStatement st(connection_.get(), &probe);
        st.SetSQL(std::string("UPDATE ") + HistoryLockTable + " SET HOLDER = HOLDER WHERE ID = 1");
        st.Execute();
        st.Unprepare();
        probe.Rollback();
        return std::nullopt;
    } catch (const EDatabaseError& e) {
        if (probe.Active())
            probe.Rollback();
        if (!IsLockConflict(e))
            throw;
    }
    TFbTransaction tr(connection_.get());
    tr.Start();
    TFbStatement st(connection_.get(), &tr);
    st.SetSQL(std::string("SELECT HOLDER FROM ") + HistoryLockTable + " WHERE ID = 2");
    st.Execute();
    TLockHolder holder;
    if (st.Fetch())
        holder = TLockHolder::Parse(st.Field(0).value_or(""));
    st.Close();
    tr.Commit();
    return holder;
}

// Inserts, updates and deletes a row with ID -1 and reads the sequence with GEN_ID(…, 0), which
// does not advance it. All of this runs in one transaction that is always rolled back, so a
// refused right shows as the thrown database error while nothing is left behind.
void TStepHistory::CheckWritable()
{
    TFbTransaction tr(connection_.get());
    tr.Start();
    try {
        TFbStatement st(connection_.get(), &tr);
        st.NamedParams = false;
        for (const std::string& sql :
             {std::string("INSERT INTO ") + HistoryTable +
                  " (ID, PROJECT, STEP_KEY, OUTCOME) VALUES (-1, '-', '-', 'running')",
              std::string("UPDATE ") + HistoryTable + " SET OUTCOME = 'applied', COMMITTED_LINE = 0 WHERE ID = -1",
              std::string("DELETE FROM ") + HistoryTable + " WHERE ID = -1",
              std::string("SELECT GEN_ID(") + HistorySequence + ", 0) FROM RDB$DATABASE"}) {
            st.SetSQL(sql);
            st.Execute();
            st.Close();
        }
        st.Unprepare();
    } catch (...) {
        if (tr.Active())
            tr.Rollback();
        throw;
    }
    tr.Rollback();
}

// Sums the non-system tables and views, procedures, functions, sequences, exceptions and domains.
// Tables and sequences named KROKOWNIK$… are left out, and so are domains named RDB$…, which the
// engine makes for columns. The result is true when the sum is not 0.
bool TStepHistory::HasOwnObjects()
{
    TFbTransaction tr(connection_.get());
    tr.Start();
    TFbStatement st(connection_.get(), &tr);
    st.SetSQL("SELECT"
              " (SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"
              "   AND RDB$RELATION_NAME NOT STARTING 'KROKOWNIK$')"
              " + (SELECT COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0)"
              " + (SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0)"
              " + (SELECT COUNT(*) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"
              "   AND RDB$GENERATOR_NAME NOT STARTING 'KROKOWNIK$')"
              " + (SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0)"
              " + (SELECT COUNT(*) FROM RDB$FIELDS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"
              "   AND RDB$FIELD_NAME NOT STARTING 'RDB$')"
              " FROM RDB$DATABASE");
    st.Execute();
    const bool own = st.Fetch() && st.Field(0).value_or("0") != "0";
    st.Close();
    tr.Commit();
    return own;
}

// Takes the next sequence value, inserts a row with OUTCOME 'running', COMMITTED_LINE 0 and the
// server's STARTED time, commits, and returns that ID. Text values are cut to their column widths
// (STEP_NAME to 1024). NOTE is named only when it is not empty, so an empty note stays NULL. A
// sequence value drawn before a failed insert is not given back, since sequences do not follow the
// rollback.
std::int64_t TStepHistory::BeginStep(const THistoryStep& step)
{
    TFbTransaction tr(connection_.get());
    tr.Start();
    try {
        TFbStatement next(connection_.get(), &tr);
        next.SetSQL(std::string("SELECT NEXT VALUE FOR ") + HistorySequence + " FROM RDB$DATABASE");
        next.Execute();
        if (!next.Fetch())
            throw EDatabaseError("no value of " + std::string(HistorySequence));
        const std::string id = next.Field(0).value_or("0");
        next.Close();
        TFbStatement insert(connection_.get(), &tr);
        insert.SetSQL(std::string("INSERT INTO ") + HistoryTable +
                      " (ID, PROJECT, STEP_KEY, STEP_NAME, VERSION_TAG, DIGEST, STARTED, OUTCOME, COMMITTED_LINE,"
                      " PROGRAM_VERSION, OS_USER, HOST_NAME" + std::string(step.Note.empty() ? "" : ", NOTE") +
                      ") VALUES (:ID, :PROJECT, :STEP_KEY, :STEP_NAME, :VERSION_TAG, :DIGEST, CURRENT_TIMESTAMP,"
                      " 'running', 0, :PROGRAM_VERSION, :OS_USER, :HOST_NAME" +
                      std::string(step.Note.empty() ? "" : ", :NOTE") + ")");
        insert.Prepare();
        auto set = [&](const char* name, const std::string& value) { insert.Params().ByName(name).SetAsString(value); };
        set("ID", id);
        set("PROJECT", step.Project.substr(0, 255));
        set("STEP_KEY", step.StepKey.substr(0, 31));
        set("STEP_NAME", step.StepName.substr(0, 1024));
        set("VERSION_TAG", ExtractVersionTag(step.StepName).substr(0, 255));
        set("DIGEST", step.Digest);
        set("PROGRAM_VERSION", (SystemTools ? SystemTools->VersionText : std::string()).substr(0, 63));
        set("OS_USER", OsUserName().substr(0, 255));
        set("HOST_NAME", HostName().substr(0, 255));
        if (!step.Note.empty())
            set("NOTE", step.Note.substr(0, 31));
        insert.Execute();
        tr.Commit();
        return std::stoll(id);
    } catch (...) {
        if (tr.Active())
            tr.Rollback();
        throw;
    }
}

// Closes a row that BeginStep opened: the finish time, the outcome word, the exit code and the
// committed line.
void TStepHistory::EndStep(std::int64_t id, THistoryOutcome outcome, int exitCode, int committedLine)
{
    ExecuteInOwnTransaction(std::string("UPDATE ") + HistoryTable +
                                " SET FINISHED = CURRENT_TIMESTAMP, OUTCOME = ?, EXIT_CODE = ?, COMMITTED_LINE = ?"
                                " WHERE ID = ?",
                            {OutcomeText(outcome), std::to_string(exitCode), std::to_string(committedLine),
                             std::to_string(id)});
}

// A commit of its own, so the progress recorded so far stays in the database even when the program
// ends abruptly.
void TStepHistory::SetCommittedLine(std::int64_t id, int committedLine)
{
    ExecuteInOwnTransaction(std::string("UPDATE ") + HistoryTable + " SET COMMITTED_LINE = ? WHERE ID = ?",
                            {std::to_string(committedLine), std::to_string(id)});
}

void TStepHistory::Forget(std::int64_t id)
{
    ExecuteInOwnTransaction(std::string("DELETE FROM ") + HistoryTable + " WHERE ID = ?", {std::to_string(id)});
}

std::vector<THistoryRow> TStepHistory::Rows(const std::string& project)
{
    return ReadRows(&project);
}

std::vector<THistoryRow> TStepHistory::AllRows()
{
    return ReadRows(nullptr);
}

// Empty when either table is missing. NOTE is read as NULL from a table that lacks it. ORDER BY ID
// returns rows in the order they were written, which CompareHistory relies on. STEP_KEY is trimmed
// on the right; DIGEST, OUTCOME and NOTE are trimmed on both sides. NULL text reads as "", and
// ExitCode stays unset when EXIT_CODE is NULL, as it is for a step still running.
std::vector<THistoryRow> TStepHistory::ReadRows(const std::string* project)
{
    std::vector<THistoryRow> rows;
    if (!TablesExist())
        return rows;
    // A reader does not migrate: a table of an older program has no NOTE.
    const bool note = HasColumn(HistoryTable, "NOTE");
    TFbTransaction tr(connection_.get());
    tr.Start();
    TFbStatement st(connection_.get(), &tr);
    st.SetSQL(std::string("SELECT ID, PROJECT, STEP_KEY, STEP_NAME, VERSION_TAG, DIGEST, STARTED, FINISHED, OUTCOME,"
                          " EXIT_CODE, COMMITTED_LINE, PROGRAM_VERSION, OS_USER, HOST_NAME, ") +
              (note ? "NOTE" : "CAST(NULL AS VARCHAR(31))") + " FROM " + HistoryTable +
              (project ? " WHERE PROJECT = :PROJECT" : "") + " ORDER BY ID");
    st.Prepare();
    if (project)
        st.Params().ByName("PROJECT").SetAsString(*project);
    st.Execute();
    while (st.Fetch()) {
        THistoryRow r;
        auto text = [&](int i) { return st.Field(i).value_or(""); };
        r.Id = std::stoll(text(0));
        r.Project = text(1);
        r.StepKey = TrimRight(text(2));
        r.StepName = text(3);
        r.VersionTag = text(4);
        r.Digest = Trim(text(5));
        r.Started = text(6);
        r.Finished = text(7);
        r.Outcome = Trim(text(8));
        if (auto code = st.Field(9))
            r.ExitCode = StrToIntDef(*code, 0);
        r.CommittedLine = StrToIntDef(text(10), 0);
        r.ProgramVersion = text(11);
        r.OsUser = text(12);
        r.Host = text(13);
        r.Note = Trim(text(14));
        rows.push_back(std::move(r));
    }
    st.Close();
    tr.Commit();
    return rows;
}

// Identity when it is set; otherwise the name used before Identity existed.
std::string HistoryProjectName(const TUpdateProject& project)
{
    return project.Identity.empty() ? LegacyHistoryName(project) : project.Identity;
}

// The current name first, then the legacy one when it differs in source, so that rows written
// under the older name are still found.
std::vector<std::string> HistoryNames(const TUpdateProject& project)
{
    std::vector<std::string> names{HistoryProjectName(project)};
    if (!project.Identity.empty())
        names.push_back(LegacyHistoryName(project));
    return names;
}

// Keeps a row whose PROJECT is one of names or whose STEP_KEY belongs to a step of the project.
// ByKeys is set when any row came in only by its key. Matched lists each distinct PROJECT once, in
// first-seen order. Example: names {"app"}, keys {"s1"}, rows (app,s9), (old,s1), (x,s7): the
// first two are kept, ByKeys is true, Matched is [app, old].
TProjectRows SelectProjectRows(const TUpdateProject& project, const std::vector<std::string>& names,
                               std::vector<THistoryRow> all)
{
    std::set<std::string> keys;
    for (const TUpdateStep& step : project.Steps)
        keys.insert(step.Key);
    const std::set<std::string> named(names.begin(), names.end());
    TProjectRows out;
    std::set<std::string> matched;
    for (THistoryRow& r : all) {
        const bool byName = named.count(r.Project) > 0;
        if (!byName && !keys.count(r.StepKey))
            continue;
        if (!byName)
            out.ByKeys = true;
        if (matched.insert(r.Project).second)
            out.Matched.push_back(r.Project);
        out.Rows.push_back(std::move(r));
    }
    return out;
}

// ApplicationCodeName when it is set. Otherwise the file name without its folder (either slash)
// and without its last extension: "/p/upd.v2.zip" gives "upd.v2", while ".zip" keeps its leading
// dot because the dot is at position 0.
std::string LegacyHistoryName(const TUpdateProject& project)
{
    if (!project.ApplicationCodeName.empty())
        return project.ApplicationCodeName;
    std::string name = project.FileName;
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// For each ":BLOB", takes the text between the next two double quotes: `:BLOB "a.bin"` gives
// a.bin. The search resumes after the closing quote. Scanning stops at the first ":BLOB" not
// followed by a quoted name, and duplicates stay in order.
std::vector<std::string> ExternalFileNames(const std::string& script)
{
    std::vector<std::string> names;
    std::size_t from = 0;
    for (;;) {
        const std::size_t blob = FindInCode(script, ":BLOB", from);
        if (blob == std::string::npos)
            break;
        from = blob + 5;
        const std::size_t open = script.find('"', from);
        const std::size_t close = open == std::string::npos ? open : script.find('"', open + 1);
        if (close == std::string::npos)
            break;
        names.push_back(script.substr(open + 1, close - open - 1));
        from = close + 1;
    }
    return names;
}

namespace {

// The statements the executor cuts a script into, as it cuts them (SET TERM
// and quotes included); INPUT stays the statement it is, no file is read.
class TDigestParser : public TOrvFIBSQLParser {
public:
    // One record per reported statement or parse error, in the order the parser reports them.
    std::string Text;

protected:
    void ReportStatement(TOrvFIBParseKind kind, const std::string& text) override
    {
        Add(std::to_string(kind), text);
    }
    void ReportError(const std::string&, const std::string& text) override { Add("e", text); }
    std::string ResolveInputFile(const std::string& fileName) override { return fileName; }
    std::vector<std::string> ReadInputFile(const std::string&) override { throw std::runtime_error("INPUT"); }

private:
    // Each record is "kind:length:statement" and a newline; the length keeps the boundaries
    // unambiguous. A parse error with text "x y" becomes "e:3:x y".
    void Add(const std::string& kind, const std::string& text)
    {
        const std::string statement = WithoutComments(text);
        Text += kind + ":" + std::to_string(statement.size()) + ":" + statement + "\n";
    }

    // Bytes of 0x80 and above count as word characters, so Windows-1250 letters join like ASCII
    // ones.
    static bool IsWord(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
    }
    // Two characters that mean something else written together: "a b",
    // "| |" ("||"), "- -" ("--").
    static bool Joins(char a, char b)
    {
        static const std::string signs = "|<>=!-/*:^~+";
        return (IsWord(a) && IsWord(b)) || (signs.find(a) != std::string::npos && signs.find(b) != std::string::npos);
    }

    // Comments dropped; white space kept, as one blank, only where it parts
    // what would join; quoted text as written.
    static std::string WithoutComments(const std::string& s)
    {
        std::string out;
        bool blank = false;
        auto put = [&](char c) {
            if (blank && !out.empty() && Joins(out.back(), c))
                out += ' ';
            blank = false;
            out += c;
        };
        const std::size_t n = s.size();
        for (std::size_t i = 0; i < n;) {
            const char c = s[i];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                blank = true;
                ++i;
            } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
                i = s.find('\n', i);
                i = i == std::string::npos ? n : i;
                blank = true;
            } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
                const std::size_t end = s.find("*/", i + 2);
                i = end == std::string::npos ? n : end + 2;
                blank = true;
            } else if (c == '\'' || c == '"') {
                put(c);
                for (++i; i < n; ++i) {
                    out += s[i];
                    if (s[i] == c) {
                        ++i;
                        break;
                    }
                }
            } else {
                put(c);
                ++i;
            }
        }
        return out;
    }
};

// feed passes pieces in order to one SHA-256 state, so the digest is that of their concatenation.
// The result has the same 64-character hex form as the other Sha256Hex.
std::string Sha256Hex(const std::function<void(const std::function<void(const std::string&)>&)>& feed)
{
    InitGcrypt();
    gcry_md_hd_t md = nullptr;
    if (gcry_md_open(&md, GCRY_MD_SHA256, 0) != 0)
        throw std::runtime_error("SHA-256 is not available");
    feed([&](const std::string& bytes) { gcry_md_write(md, bytes.data(), bytes.size()); });
    static const char digits[] = "0123456789abcdef";
    const unsigned char* digest = gcry_md_read(md, GCRY_MD_SHA256);
    std::string out;
    for (int i = 0; i < 32; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0F];
    }
    gcry_md_close(md);
    return out;
}

// The hashed stream is "len:text", then for each external file "\n" + "len:name" and either
// "len:bytes" or "-" when the file is absent. Text "ab" with a file "f" holding "xyz" hashes
// "2:ab\n1:f3:xyz"; with the file absent it hashes "2:ab\n1:f-". The length prefixes keep a name
// from running into the bytes that follow it.
std::string DigestOf(const std::string& text, const std::string& script,
                     const std::function<std::optional<std::string>(const std::string&)>& externalFile)
{
    return Sha256Hex([&](const auto& write) {
        write(std::to_string(text.size()) + ":");
        write(text);
        for (const std::string& name : ExternalFileNames(script)) {
            const std::optional<std::string> bytes = externalFile ? externalFile(name) : std::nullopt;
            write("\n" + std::to_string(name.size()) + ":" + name);
            write(bytes ? std::to_string(bytes->size()) + ":" + *bytes : std::string("-"));
        }
    });
}

} // namespace

// The terminator starts as ";" on each call; a SET TERM in the script changes it for that parse
// only.
std::string ExecutedText(const std::string& script)
{
    TDigestParser parser;
    parser.Terminator = ";";
    parser.SetScript(SplitLines(script));
    parser.Parse();
    return parser.Text;
}

// Changing comments or blanks that part nothing leaves this digest as it was. The external file
// names still come from the raw script.
std::string StepDigest(const std::string& script,
                       const std::function<std::optional<std::string>(const std::string&)>& externalFile)
{
    return DigestOf(ExecutedText(script), script, externalFile);
}

// Every byte of the script counts here, with the same external file part as StepDigest.
std::string StepBytesDigest(const std::string& script,
                            const std::function<std::optional<std::string>(const std::string&)>& externalFile)
{
    return DigestOf(script, script, externalFile);
}

// One entry per step, in step order, in both Current and Bytes, so an index matches project.Steps.
// A step without a script entry hashes an empty script. External files are read from the entries
// named name + ExternalFileSuffix.
TProjectDigests ReadProjectDigests(const TUpdateProject& project, TProjectStore& zip)
{
    TProjectDigests digests;
    auto file = [&](const std::string& name) { return zip.ReadEntry(name + ExternalFileSuffix); };
    for (const TUpdateStep& step : project.Steps) {
        const std::string script = zip.ReadEntry(ScriptEntryName(step.Key)).value_or("");
        digests.Current.push_back(StepDigest(script, file));
        digests.Bytes.push_back(StepBytesDigest(script, file));
    }
    return digests;
}

std::vector<std::string> ProjectDigests(const TUpdateProject& project, TProjectStore& zip)
{
    return ReadProjectDigests(project, zip).Current;
}

// Takes the first statement that starts with CONNECT or CREATE DATABASE/SCHEMA; statements
// starting with any other word are passed over. The next token is the name, and USER, PASSWORD or
// ROLE followed by a token inside that statement fill the fields. "CONNECT 'h:/d.fdb' USER 'ops';"
// gives Name h:/d.fdb and User ops. A keyword with no token after it is ignored, and the result is
// empty when no such statement exists.
std::optional<THistoryDatabase> FirstDatabaseOf(const std::string& script)
{
    const std::vector<TToken> tokens = Tokens(script);
    bool statementStart = true;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TToken& t = tokens[i];
        if (!t.Quoted && t.Text == ";") {
            statementStart = true;
            continue;
        }
        if (!statementStart)
            continue;
        statementStart = false;
        std::size_t name = 0;
        if (!t.Quoted && SameText(t.Text, "CONNECT"))
            name = i + 1;
        else if (!t.Quoted && SameText(t.Text, "CREATE") && i + 1 < tokens.size() &&
                 (SameText(tokens[i + 1].Text, "DATABASE") || SameText(tokens[i + 1].Text, "SCHEMA")))
            name = i + 2;
        if (name == 0 || name >= tokens.size() || tokens[name].Text == ";")
            continue;
        THistoryDatabase db;
        db.Name = tokens[name].Text;
        for (std::size_t k = name + 1; k + 1 < tokens.size() && tokens[k].Text != ";"; ++k) {
            std::string* field = SameText(tokens[k].Text, "USER")       ? &db.User
                                 : SameText(tokens[k].Text, "PASSWORD") ? &db.Password
                                 : SameText(tokens[k].Text, "ROLE")     ? &db.Role
                                                                        : nullptr;
            if (field && tokens[k + 1].Text != ";") {
                *field = tokens[k + 1].Text;
                ++k;
            }
        }
        return db;
    }
    return std::nullopt;
}

const char* StepStateText(TStepState state)
{
    switch (state) {
    case TStepState::Pending: return "pending";
    case TStepState::Applied: return "applied";
    case TStepState::Changed: return "changed";
    case TStepState::Failed: return "failed";
    case TStepState::Interrupted: return "interrupted";
    case TStepState::Stopped: return "stopped";
    }
    return "pending";
}

// Step indexes, ascending, of the steps whose state is Changed.
std::vector<int> THistoryReport::Changed() const
{
    std::vector<int> out;
    for (const TStepStatus& s : Steps)
        if (s.State == TStepState::Changed)
            out.push_back(s.Step);
    return out;
}

// Compares against the Current digests only; Bytes stays empty.
THistoryReport CompareHistory(const TUpdateProject& project, const std::vector<std::string>& digests,
                              const std::vector<THistoryRow>& rows)
{
    return CompareHistory(project, TProjectDigests{digests, {}}, rows);
}

// last keeps, for each key, the row written last; order keeps keys in first-seen order for
// NotInProject. A step with no row leaves Last unset. An "applied" row becomes Applied or Changed
// according to the digests; "failed" and "stopped" map to their states; any other outcome, such as
// "running", is Interrupted. The pointers refer into rows, which is not changed here.
THistoryReport CompareHistory(const TUpdateProject& project, const TProjectDigests& digests,
                              const std::vector<THistoryRow>& rows)
{
    std::map<std::string, const THistoryRow*> last; // rows come in the order they were written
    std::vector<std::string> order;
    for (const THistoryRow& r : rows) {
        if (!last.count(r.StepKey))
            order.push_back(r.StepKey);
        last[r.StepKey] = &r;
    }
    THistoryReport report;
    std::set<std::string> keys;
    for (int i = 0; i < project.StepCount(); ++i) {
        const TUpdateStep& step = project.Steps[static_cast<std::size_t>(i)];
        keys.insert(step.Key);
        TStepStatus s;
        s.Step = i;
        auto it = last.find(step.Key);
        if (it != last.end()) {
            const THistoryRow& r = *it->second;
            s.Last = r;
            if (r.Outcome == "applied")
                s.State = digests.Matches(i, r.Digest) ? TStepState::Applied : TStepState::Changed;
            else if (r.Outcome == "failed")
                s.State = TStepState::Failed;
            else if (r.Outcome == "stopped")
                s.State = TStepState::Stopped;
            else
                s.State = TStepState::Interrupted;
        }
        report.Steps.push_back(std::move(s));
    }
    for (const std::string& key : order)
        if (!keys.count(key))
            report.NotInProject.push_back(*last[key]);
    return report;
}

// First is one past the highest step that is Applied or Changed, so it is 0 when there is none.
// States [Applied, Pending, Applied, Failed] give First 2 + 1 = 3 with two messages: step 1
// skipped and step 3 failed. Failed, Interrupted and Stopped are always reported, even after
// First. They read Last, which CompareHistory sets for every state that comes from a row.
TAutoStart ChooseAutoStart(const TUpdateProject& project, const THistoryReport& report)
{
    TAutoStart start;
    int lastApplied = -1;
    for (const TStepStatus& s : report.Steps)
        if (s.State == TStepState::Applied || s.State == TStepState::Changed)
            lastApplied = s.Step;
    for (const TStepStatus& s : report.Steps) {
        const std::string step = project.Steps[static_cast<std::size_t>(s.Step)].ItemText();
        switch (s.State) {
        case TStepState::Pending:
            if (s.Step < lastApplied)
                start.Problems.push_back(Message(TMessage::AutoStartSkipped, {step}));
            break;
        case TStepState::Applied: break;
        case TStepState::Changed: start.Problems.push_back(Message(TMessage::AutoStartChanged, {step})); break;
        case TStepState::Failed:
            start.Problems.push_back(Message(TMessage::AutoStartFailed, {step, std::to_string(s.Last->ExitCode.value_or(0)),
                                                                          std::to_string(s.Last->CommittedLine)}));
            break;
        case TStepState::Interrupted:
            start.Problems.push_back(
                Message(TMessage::AutoStartInterrupted, {step, std::to_string(s.Last->CommittedLine)}));
            break;
        case TStepState::Stopped:
            start.Problems.push_back(Message(TMessage::AutoStartStopped, {step, std::to_string(s.Last->CommittedLine)}));
            break;
        }
    }
    start.First = lastApplied + 1;
    return start;
}

// The effective user's account name; if there is none, $USER; if that is unset too, "".
std::string OsUserName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()))
        if (pw->pw_name)
            return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

// One byte of the buffer is kept back, so even a cut host name stays terminated; a failure gives
// "".
std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace krk
