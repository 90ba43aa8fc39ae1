/*
 * Wraps the Firebird client's object interface in three owners: TFbConnection holds the
 * attachment, TFbTransaction a transaction on it, TFbStatement a prepared statement and its open
 * cursor. Transactions and statements enter the connection's lists and statements the
 * transaction's list, so disconnecting or destroying an owner first releases the handles that
 * depend on it and clears the back-pointers. Every call reports through one status object per
 * thread, and failures are thrown as EDatabaseError. A statement runs as Connect, Start, SetSQL,
 * Prepare, set parameters, Execute, then Fetch and Field; Cancel may come from another thread and
 * is guarded by handleLock_.
 */
#include "script/FbClient.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cstring>

#include "support/Stream.h"
#include "support/Text.h"

namespace krk {

using namespace Firebird;

namespace {

// Looked up once, on first use, and kept for the life of the process; function-local statics make
// that first call thread-safe.
IMaster* Master()
{
    static IMaster* master = fb_get_master_interface();
    return master;
}

IUtil* Util()
{
    static IUtil* util = Master()->getUtilInterface();
    return util;
}

IProvider* Provider()
{
    // The dispatcher routes attach and create calls to whichever provider serves the given
    // database name.
    static IProvider* provider = Master()->getDispatcher();
    return provider;
}

// One status object per thread, reused by every call: each client call
// clears it on entry.
struct TStatus {
    TStatus() : wrapper(Master()->getStatus()) {}
    ~TStatus() { wrapper.dispose(); }
    CheckStatusWrapper wrapper;
};

CheckStatusWrapper* Status()
{
    // thread_local because Cancel runs on another thread than the call it stops, and a shared
    // status would let one call's errors overwrite the other's.
    thread_local TStatus status;
    return &status.wrapper;
}

[[noreturn]] void ThrowStatus(const CheckStatusWrapper* st)
{
    const intptr_t* errors = st->getErrors();
    // The GDS code is taken only when the vector starts with a GDS argument; otherwise it is 0.
    throw EDatabaseError(FbErrorText(errors), isc_sqlcode(errors), errors[0] == isc_arg_gds ? errors[1] : 0);
}

void Check(CheckStatusWrapper* st)
{
    if (st->getState() & IStatus::STATE_ERRORS)
        ThrowStatus(st);
}

// Unlike Check, leaves the decision to the caller, which must first save the error text and clean
// up.
bool Failed(CheckStatusWrapper* st)
{
    return (st->getState() & IStatus::STATE_ERRORS) != 0;
}

// Calls that end an object release it on success; on failure the handle is
// released here so that nothing leaks.
template <typename T, typename F>
void EndQuietly(T*& handle, F end)
{
    if (!handle)
        return;
    CheckStatusWrapper* st = Status();
    end(st);
    // The status is shared per thread, so an error from this end call replaces any error the
    // caller had; callers copy their message before calling here.
    if (Failed(st))
        handle->release();
    handle = nullptr;
}

void ReleaseMetadata(IMessageMetadata*& metadata)
{
    if (metadata)
        metadata->release();
    metadata = nullptr;
}

// Owns a builder or metadata reference for the length of a scope.
template <typename T>
struct TRef {
    T* ptr = nullptr;
    TRef() = default;
    explicit TRef(T* p) : ptr(p) {}
    ~TRef()
    {
        // Reference-counted interfaces (metadata, metadata builder) are released; disposable ones
        // such as the XPB builder are disposed.
        if constexpr (requires(T* t) { t->release(); }) {
            if (ptr)
                ptr->release();
        } else {
            if (ptr)
                ptr->dispose();
        }
    }
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    T* operator->() const { return ptr; }
};

// The client reads these texts as C strings or stops at a NUL byte, so
// one would silently cut a name or a statement: refused instead.
void RequireNoNul(const std::string& text, const char* what)
{
    if (text.find('\0') != std::string::npos)
        throw EDatabaseError(std::string(what) + " holds a NUL byte");
}

void RequireConnected(const TFbConnection* connection)
{
    // Also throws the cancel error when a stop is pending, so no new work starts after Cancel.
    if (!connection || !connection->Connected())
        throw EDatabaseError("Database not connected");
    connection->ThrowIfCancelled();
}

// Creates a blob in the given transaction and returns its id for a parameter buffer. 70,000 bytes
// go in as segments of 32,768, 32,768 and 4,464.
ISC_QUAD WriteBlob(const TFbConnection& connection, ITransaction* transaction, const std::string& bytes)
{
    IAttachment* attachment = connection.CheckedHandle();
    CheckStatusWrapper* st = Status();
    ISC_QUAD id{};
    IBlob* blob = attachment->createBlob(st, transaction, &id, 0, nullptr);
    Check(st);
    // Segments stay below 64 KiB.
    constexpr std::size_t segment = 32768;
    for (std::size_t pos = 0; pos < bytes.size(); pos += segment) {
        const std::size_t len = std::min(segment, bytes.size() - pos);
        // A large blob takes many calls: a stop is seen between any two.
        if (connection.CancelRequested()) {
            EndQuietly(blob, [&](CheckStatusWrapper* s) { blob->cancel(s); });
            connection.ThrowIfCancelled();
        }
        blob->putSegment(st, static_cast<unsigned>(len), bytes.data() + pos);
        if (Failed(st)) {
            // The message is copied before EndQuietly, whose cancel call reuses the thread's
            // status and would wipe it.
            EDatabaseError error(FbErrorText(st->getErrors()));
            EndQuietly(blob, [&](CheckStatusWrapper* s) { blob->cancel(s); });
            throw error;
        }
    }
    blob->close(st);
    if (Failed(st)) {
        EDatabaseError error(FbErrorText(st->getErrors()));
        // A failed close does not release the blob, so it is released here before the saved error
        // is thrown.
        blob->release();
        throw error;
    }
    return id;
}

std::string ReadBlob(IAttachment* attachment, ITransaction* transaction, ISC_QUAD id)
{
    CheckStatusWrapper* st = Status();
    IBlob* blob = attachment->openBlob(st, transaction, &id, 0, nullptr);
    Check(st);
    std::string result;
    char buffer[32768];
    for (;;) {
        unsigned got = 0;
        // RESULT_SEGMENT means the 32 KiB buffer ran out before the segment did; the loop appends
        // and asks again until RESULT_NO_DATA.
        const int rc = blob->getSegment(st, sizeof buffer, buffer, &got);
        if (Failed(st)) {
            EDatabaseError error(FbErrorText(st->getErrors()));
            EndQuietly(blob, [&](CheckStatusWrapper* s) { blob->close(s); });
            throw error;
        }
        result.append(buffer, got);
        if (rc == IStatus::RESULT_NO_DATA)
            break;
    }
    EndQuietly(blob, [&](CheckStatusWrapper* s) { blob->close(s); });
    return result;
}

bool IsTextType(unsigned type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

template <typename T>
void Unregister(std::vector<T*>& list, T* item)
{
    // Removes every occurrence of item; the others keep their order.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

bool IsIdentStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c)
{
    return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// When sql[i] opens a quoted string, a comment or a q-string, the index
// just past it (or the end of the text when it is not closed); else i.
std::size_t SkipQuotedOrComment(const std::string& sql, std::size_t i)
{
    const std::size_t n = sql.size();
    const char c = sql[i];
    // A doubled quote inside a string ends it and at once opens the next one, so 'it''s' is still
    // skipped whole.
    if (c == '\'' || c == '"') {
        const std::size_t close = sql.find(c, i + 1);
        return close == std::string::npos ? n : close + 1;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
        const std::size_t close = sql.find("*/", i + 2);
        return close == std::string::npos ? n : close + 2;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
        const std::size_t close = sql.find('\n', i + 2);
        return close == std::string::npos ? n : close + 1;
    }
    // Covers q'<...>' with its bracket pair or any other delimiter character; a q that ends an
    // identifier, as in seq'..., opens none.
    if ((c == 'q' || c == 'Q') && i + 2 < n && sql[i + 1] == '\'' && (i == 0 || !IsIdentChar(sql[i - 1]))) {
        char closing = sql[i + 2];
        switch (closing) {
        case '(': closing = ')'; break;
        case '[': closing = ']'; break;
        case '{': closing = '}'; break;
        case '<': closing = '>'; break;
        default: break;
        }
        for (std::size_t j = i + 3; j + 1 < n; ++j)
            if (sql[j] == closing && sql[j + 1] == '\'')
                return j + 2;
        return n;
    }
    return i;
}

bool IsBlank(char c)
{
    // Every control character and the space count as blank.
    return static_cast<unsigned char>(c) <= 32;
}

// Skips blanks and comments; returns the index of the next code character.
std::size_t SkipBlanks(const std::string& sql, std::size_t i)
{
    while (i < sql.size()) {
        if (IsBlank(sql[i])) {
            ++i;
            continue;
        }
        if ((sql[i] == '/' || sql[i] == '-') && i + 1 < sql.size() && sql[i + 1] == (sql[i] == '/' ? '*' : '-')) {
            i = SkipQuotedOrComment(sql, i);
            continue;
        }
        break;
    }
    return i;
}

std::string ReadIdent(const std::string& sql, std::size_t& i)
{
    // Empty when sql[i] does not start an identifier; i is left just past it either way.
    const std::size_t start = i;
    while (i < sql.size() && IsIdentChar(sql[i]))
        ++i;
    return sql.substr(start, i - start);
}

// Where markers stop counting: inside an EXECUTE BLOCK only the input
// parameter list right after BLOCK holds them; the body's :names are PSQL.
std::size_t MarkerLimit(const std::string& sql)
{
    std::size_t i = SkipBlanks(sql, 0);
    if (!SameText(ReadIdent(sql, i), "EXECUTE"))
        return sql.size();
    i = SkipBlanks(sql, i);
    if (!SameText(ReadIdent(sql, i), "BLOCK"))
        return sql.size();
    i = SkipBlanks(sql, i);
    // EXECUTE BLOCK without a parameter list: nothing from here on holds markers.
    if (i >= sql.size() || sql[i] != '(')
        return i;
    // Counts nested parentheses so "(x NUMERIC(10,2) = :a)" ends at its own ')'; with "EXECUTE
    // BLOCK (x INT = :a) AS ... :b", :a is a marker and :b stays PSQL.
    int depth = 0;
    while (i < sql.size()) {
        const std::size_t skipped = SkipQuotedOrComment(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (sql[i] == '(')
            ++depth;
        else if (sql[i] == ')' && --depth == 0)
            return i + 1;
        ++i;
    }
    return sql.size();
}

TFbStatementType TypeFromInfo(unsigned info)
{
    switch (info) {
    case isc_info_sql_stmt_select: return TFbStatementType::Select;
    case isc_info_sql_stmt_insert: return TFbStatementType::Insert;
    case isc_info_sql_stmt_update: return TFbStatementType::Update;
    case isc_info_sql_stmt_delete: return TFbStatementType::Delete;
    case isc_info_sql_stmt_ddl: return TFbStatementType::DDL;
    case isc_info_sql_stmt_exec_procedure: return TFbStatementType::ExecProcedure;
    case isc_info_sql_stmt_select_for_upd: return TFbStatementType::SelectForUpdate;
    default: return TFbStatementType::Other;
    }
}

} // namespace

// fb_interpret advances pvector past each message it formats; the messages are joined with CR LF.
std::string FbErrorText(const std::intptr_t* statusVector)
{
    std::string text;
    const ISC_STATUS* pvector = statusVector;
    char line[1024];
    while (fb_interpret(line, sizeof line, &pvector)) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return text;
}

// Finds what only outside strings, comments and q-strings; the match is case-sensitive and starts
// at from.
std::size_t FindInCode(const std::string& sql, std::string_view what, std::size_t from)
{
    std::size_t i = from;
    while (i < sql.size()) {
        const std::size_t skipped = SkipQuotedOrComment(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (sql.compare(i, what.size(), what) == 0)
            return i;
        ++i;
    }
    return std::string::npos;
}

// Rewrites :name markers to '?' and lists, per marker in order, its name, or an empty one for a
// plain '?'. "SET A = :NEW WHERE B = ? AND C = ':x'" becomes "SET A = ? WHERE B = ? AND C = ':x'"
// with the names NEW and empty.
std::string ConvertNamedParams(const std::string& sql, std::vector<std::string>& names)
{
    names.clear();
    if (sql.find_first_of(":?") == std::string::npos)
        return sql;
    const std::size_t limit = MarkerLimit(sql);
    std::string out;
    out.reserve(sql.size());
    const std::size_t n = sql.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t skipped = SkipQuotedOrComment(sql, i);
        if (skipped != i) {
            out.append(sql, i, skipped - i);
            i = skipped;
            continue;
        }
        const char c = sql[i];
        // A ':' must be followed by an identifier start, so a colon before a digit or a blank
        // passes unchanged.
        if (i < limit && c == ':' && i + 1 < n && IsIdentStart(sql[i + 1])) {
            ++i;
            names.push_back(ReadIdent(sql, i));
            out += '?';
            continue;
        }
        if (i < limit && c == '?')
            names.emplace_back();
        out += c;
        ++i;
    }
    return out;
}

// ---- TFbConnection

TFbConnection::TFbConnection() = default;

// Detaches first, which releases every dependent handle, then clears the back-pointers so
// surviving transactions and statements never reach this object.
TFbConnection::~TFbConnection()
{
    Disconnect();
    for (TFbTransaction* t : transactions_)
        t->connection_ = nullptr;
    for (TFbStatement* s : statements_)
        s->connection_ = nullptr;
}

IAttachment* TFbConnection::CheckedHandle() const
{
    RequireConnected(this);
    return attachment_;
}

void TFbConnection::ClearParams()
{
    UserName.clear();
    Password.clear();
    RoleName.clear();
    CharSet.clear();
}

// Does nothing when already attached. An empty user, password, role or character set is left out
// of the DPB entirely.
void TFbConnection::Connect()
{
    if (attachment_)
        return;
    ThrowIfCancelled();
    RequireNoNul(DatabaseName, "The database name");
    RequireNoNul(UserName, "The user name");
    RequireNoNul(Password, "The password");
    RequireNoNul(RoleName, "The role name");
    RequireNoNul(CharSet, "The character set name");
    CheckStatusWrapper* st = Status();
    TRef<IXpbBuilder> dpb(Util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
    Check(st);
    dpb->insertInt(st, isc_dpb_sql_dialect, SQLDialect);
    if (!UserName.empty())
        dpb->insertString(st, isc_dpb_user_name, UserName.c_str());
    if (!Password.empty())
        dpb->insertString(st, isc_dpb_password, Password.c_str());
    if (!RoleName.empty())
        dpb->insertString(st, isc_dpb_sql_role_name, RoleName.c_str());
    if (!CharSet.empty())
        dpb->insertString(st, isc_dpb_lc_ctype, CharSet.c_str());
    if (NoGarbageCollect)
        dpb->insertTag(st, isc_dpb_no_garbage_collect);
    Check(st);
    const unsigned length = dpb->getBufferLength(st);
    const unsigned char* buffer = dpb->getBuffer(st);
    Check(st);
    IAttachment* attachment = Provider()->attachDatabase(st, DatabaseName.c_str(), length, buffer);
    Check(st);
    {
        // Stored under handleLock_ so a Cancel on another thread sees either no attachment or this
        // one.
        std::lock_guard<std::mutex> lock(handleLock_);
        attachment_ = attachment;
    }
    // A cancel that came while the attachment was being made found nothing
    // to cancel: the new attachment is not used.
    if (CancelRequested()) {
        Disconnect();
        ThrowIfCancelled();
    }
}

void TFbConnection::CreateDatabase(const std::string& createStatement)
{
    RequireNoNul(createStatement, "The statement");
    // Any existing attachment is dropped first; executeCreateDatabase both runs the statement and
    // attaches to the new database.
    if (attachment_)
        Disconnect();
    ThrowIfCancelled();
    CheckStatusWrapper* st = Status();
    FB_BOOLEAN isCreate = FB_FALSE;
    IAttachment* attachment = Util()->executeCreateDatabase(
        st, static_cast<unsigned>(createStatement.size()), createStatement.data(),
        static_cast<unsigned>(SQLDialect), &isCreate);
    Check(st);
    // Anything but a created attachment is refused, and an attachment that came back anyway is
    // released.
    if (!attachment || !isCreate) {
        if (attachment)
            attachment->release();
        throw EDatabaseError("Not a CREATE DATABASE statement");
    }
    {
        std::lock_guard<std::mutex> lock(handleLock_);
        attachment_ = attachment;
    }
}

// Asks for the insert, update and delete counts and returns the answer's clusters up to
// isc_info_end, for the caller to read.
std::string TFbConnection::ChangeCounters() const
{
    IAttachment* attachment = CheckedHandle();
    static const unsigned char items[] = {isc_info_insert_count, isc_info_update_count, isc_info_delete_count,
                                          isc_info_end};
    // The answer holds six bytes for every table the attachment changed. The
    // remote protocol carries the buffer's length in 16 bits, so a buffer
    // grows from small on a truncated answer and never passes 65,535 bytes.
    constexpr std::size_t largest = 65535;
    CheckStatusWrapper* st = Status();
    // Sizes go 1024, 8192, then 65,535 (8 × 8192 is capped); an answer still truncated at 65,535
    // throws.
    for (std::size_t size = 1024;; size = std::min(largest, size * 8)) {
        std::string buffer(size, '\0');
        attachment->getInfo(st, sizeof items, items, static_cast<unsigned>(buffer.size()),
                            reinterpret_cast<unsigned char*>(buffer.data()));
        Check(st);
        std::size_t pos = 0;
        // Each cluster is an item byte, a two-byte little-endian length and that many bytes; a
        // truncation mark, or a cluster that runs past the buffer, means a larger buffer is tried.
        while (pos < buffer.size()) {
            const auto item = static_cast<unsigned char>(buffer[pos]);
            if (item == isc_info_end)
                return buffer.substr(0, pos);
            if (item == isc_info_truncated || pos + 3 > buffer.size())
                break;
            const auto length = static_cast<std::size_t>(
                isc_portable_integer(reinterpret_cast<const unsigned char*>(buffer.data() + pos + 1), 2));
            pos += 3 + length;
        }
        if (size == largest)
            throw EDatabaseError("The connection's change counters do not fit their buffer");
    }
}

// Statements go first, because their cursors must close while their transactions still exist; the
// transactions are then rolled back quietly.
void TFbConnection::ReleaseDependents()
{
    for (TFbStatement* s : statements_)
        s->ReleaseHandles();
    for (TFbTransaction* t : transactions_)
        t->Abandon();
}

void TFbConnection::Disconnect()
{
    if (!attachment_)
        return;
    ReleaseDependents();
    IAttachment* attachment = attachment_;
    // Held across the detach so Cancel cannot call into the attachment while it is being ended.
    std::lock_guard<std::mutex> lock(handleLock_);
    EndQuietly(attachment_, [&](CheckStatusWrapper* st) { attachment->detach(st); });
}

EDatabaseError CancelledError()
{
    // A status vector holding only the cancel code, so the text and SQL code match the client's
    // own cancel message.
    const ISC_STATUS status[] = {isc_arg_gds, isc_cancelled, isc_arg_end};
    return EDatabaseError(FbErrorText(status), isc_sqlcode(status), isc_cancelled);
}

void TFbConnection::ThrowIfCancelled() const
{
    if (CancelRequested())
        throw CancelledError();
}

void TFbConnection::Cancel()
{
    // The flag is set before the lock is taken, so a Connect that is still attaching sees it
    // afterwards even when there is nothing yet to cancel.
    cancelled_.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(handleLock_);
    if (!attachment_)
        return;
    CheckStatusWrapper* st = Status();
    // fb_cancel_raise makes the call running on the attachment fail with the cancel error.
    attachment_->cancelOperation(st, fb_cancel_raise);
}

void TFbConnection::DropDatabase()
{
    IAttachment* attachment = CheckedHandle();
    // Dependent handles go before the drop; on success the drop has released the attachment, while
    // on failure Check throws and attachment_ stays set.
    ReleaseDependents();
    CheckStatusWrapper* st = Status();
    std::lock_guard<std::mutex> lock(handleLock_);
    attachment->dropDatabase(st);
    Check(st);
    attachment_ = nullptr;
}

// ---- TFbTransaction

TFbTransaction::TFbTransaction(TFbConnection* connection)
{
    SetConnection(connection);
}

// Closes its cursors and unhooks its statements before the rollback, so no statement keeps a
// pointer to a dead transaction.
TFbTransaction::~TFbTransaction()
{
    CloseCursors();
    for (TFbStatement* s : statements_)
        s->transaction_ = nullptr;
    Abandon();
    if (connection_)
        Unregister(connection_->transactions_, this);
}

void TFbTransaction::SetConnection(TFbConnection* connection)
{
    if (connection == connection_)
        return;
    // Moving to another connection rolls back any active transaction on the old one.
    CloseCursors();
    Abandon();
    if (connection_)
        Unregister(connection_->transactions_, this);
    connection_ = connection;
    if (connection_)
        connection_->transactions_.push_back(this);
}

void TFbTransaction::Start()
{
    if (transaction_)
        return;
    // Read-write, no waiting on locks, read committed that sees the latest committed record
    // version.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed,
                                        isc_tpb_rec_version};
    RequireConnected(connection_);
    IAttachment* attachment = connection_->CheckedHandle();
    CheckStatusWrapper* st = Status();
    ITransaction* transaction = attachment->startTransaction(st, sizeof tpb, tpb);
    Check(st);
    transaction_ = transaction;
}

void TFbTransaction::CloseCursors()
{
    // Only cursors opened under the current transaction handle are closed.
    for (TFbStatement* s : statements_)
        if (s->cursor_ && s->cursorTransaction_ == transaction_)
            s->Close();
}

void TFbTransaction::Commit()
{
    if (!transaction_)
        throw EDatabaseError("Transaction is not active");
    // After a stop no COMMIT begins: the work stays for the rollback.
    if (connection_)
        connection_->ThrowIfCancelled();
    CloseCursors();
    CheckStatusWrapper* st = Status();
    transaction_->commit(st);
    Check(st);
    // Cleared only after a successful commit; a failure leaves the transaction active for
    // Rollback.
    transaction_ = nullptr;
}

void TFbTransaction::Rollback()
{
    if (!transaction_)
        throw EDatabaseError("Transaction is not active");
    CloseCursors();
    CheckStatusWrapper* st = Status();
    transaction_->rollback(st);
    Check(st);
    transaction_ = nullptr;
}

void TFbTransaction::Abandon()
{
    ITransaction* transaction = transaction_;
    // Ends the transaction without reporting errors; a failed rollback still releases the handle
    // through EndQuietly.
    EndQuietly(transaction_, [&](CheckStatusWrapper* st) { transaction->rollback(st); });
}

// ---- TFbParam / TFbParams

const std::string& TFbParam::AsString() const
{
    static const std::string empty;
    // A NULL parameter reads as the empty string.
    return value_ ? *value_ : empty;
}

void TFbParam::SetAsString(std::string value)
{
    value_ = std::move(value);
}

void TFbParam::LoadFromStream(TStream& stream)
{
    std::string bytes;
    char buffer[65536];
    // Reads 64 KiB at a time until Read returns 0; an empty stream gives an empty value.
    for (;;) {
        const std::size_t got = stream.Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    value_ = std::move(bytes);
}

TFbParam* TFbParams::Find(const std::string& name)
{
    // Names match without regard to case, so :Id and :ID share one parameter.
    for (auto& p : items_)
        if (SameText(p->Name(), name))
            return p.get();
    return nullptr;
}

TFbParam& TFbParams::ByName(const std::string& name)
{
    if (TFbParam* p = Find(name))
        return *p;
    throw EDatabaseError("Parameter \"" + name + "\" not found");
}

// ---- TFbStatement

TFbStatement::TFbStatement(TFbConnection* connection, TFbTransaction* transaction)
{
    SetConnection(connection);
    SetTransaction(transaction);
}

TFbStatement::~TFbStatement()
{
    ReleaseHandles();
    DetachFromTransaction();
    if (connection_)
        Unregister(connection_->statements_, this);
}

void TFbStatement::SetConnection(TFbConnection* connection)
{
    if (connection == connection_)
        return;
    ReleaseHandles();
    if (connection_)
        Unregister(connection_->statements_, this);
    connection_ = connection;
    if (connection_)
        connection_->statements_.push_back(this);
}

void TFbStatement::DetachFromTransaction()
{
    if (transaction_)
        Unregister(transaction_->statements_, this);
    transaction_ = nullptr;
}

void TFbStatement::SetTransaction(TFbTransaction* transaction)
{
    if (transaction == transaction_)
        return;
    // An open cursor belongs to the old transaction and is closed before the switch.
    Close();
    DetachFromTransaction();
    transaction_ = transaction;
    if (transaction_)
        transaction_->statements_.push_back(this);
}

void TFbStatement::SetSQL(std::string sql)
{
    // The same text keeps the prepared statement and its parameters.
    if (sql == sql_)
        return;
    Close();
    sql_ = std::move(sql);
}

void TFbStatement::Close()
{
    IResultSet* cursor = cursor_;
    EndQuietly(cursor_, [&](CheckStatusWrapper* st) { cursor->close(st); });
    cursorTransaction_ = nullptr;
}

void TFbStatement::ReleaseHandles()
{
    Close();
    IStatement* statement = statement_;
    EndQuietly(statement_, [&](CheckStatusWrapper* st) { statement->free(st); });
    ReleaseMetadata(inMetadata_);
    ReleaseMetadata(outMetadata_);
    preparedSql_.clear();
    type_ = TFbStatementType::Unknown;
    // Parameters exist only from Prepare on and go with the handles: values set before a
    // re-prepare are lost.
    params_.items_.clear();
    markerParam_.clear();
}

void TFbStatement::Unprepare()
{
    ReleaseHandles();
}

void TFbStatement::Prepare()
{
    // Already prepared for this text: the handles and parameter values stay, so values set after
    // Prepare survive Execute's own call to it.
    if (statement_ && preparedSql_ == sql_)
        return;
    ReleaseHandles();
    RequireConnected(connection_);
    IAttachment* attachment = connection_->CheckedHandle();

    RequireNoNul(sql_, "The statement");
    std::vector<std::string> names;
    // With NamedParams off, the text goes to the server as written and every marker is unnamed.
    const std::string text = NamedParams ? ConvertNamedParams(sql_, names) : sql_;
    ITransaction* transaction = transaction_ ? transaction_->Handle() : nullptr;

    CheckStatusWrapper* st = Status();
    IStatement* statement = attachment->prepare(st, transaction, static_cast<unsigned>(text.size()), text.data(),
                                                static_cast<unsigned>(connection_->SQLDialect),
                                                IStatement::PREPARE_PREFETCH_METADATA);
    Check(st);
    statement_ = statement;
    preparedSql_ = sql_;
    // statement_ is already stored, so a failure here frees it through ReleaseHandles.
    try {
        type_ = TypeFromInfo(statement_->getType(st));
        Check(st);
        inMetadata_ = statement_->getInputMetadata(st);
        Check(st);
    } catch (...) {
        ReleaseHandles();
        throw;
    }
    const unsigned count = inMetadata_->getCount(st);
    // When the markers counted in the text disagree with the server's count, the names are dropped
    // and each marker gets its own unnamed parameter.
    if (names.size() != count)
        names.assign(count, std::string());
    // A repeated name maps to one parameter: "A = :x OR B = :x" gives markerParam 0, 0.
    for (const std::string& name : names) {
        int index = -1;
        if (!name.empty())
            for (std::size_t k = 0; k < params_.items_.size(); ++k)
                if (SameText(params_.items_[k]->Name(), name)) {
                    index = static_cast<int>(k);
                    break;
                }
        if (index < 0) {
            index = static_cast<int>(params_.items_.size());
            params_.items_.push_back(std::unique_ptr<TFbParam>(new TFbParam(name)));
        }
        markerParam_.push_back(index);
    }
}

// Builds the input message from params_ in marker order and hands its metadata to the caller, who
// then owns it.
void TFbStatement::BindInput(std::string& buffer, IMessageMetadata*& metadata)
{
    CheckStatusWrapper* st = Status();
    const unsigned count = static_cast<unsigned>(markerParam_.size());
    TRef<IMetadataBuilder> builder(inMetadata_->getBuilder(st));
    Check(st);
    // Text values travel as VARCHAR and the server converts them to the
    // parameter's type; blob parameters keep their type and get a blob id.
    for (unsigned i = 0; i < count; ++i) {
        const TFbParam& p = *params_.items_[static_cast<std::size_t>(markerParam_[i])];
        const unsigned type = inMetadata_->getType(st, i) & ~1u;
        // NULL parameters and blob parameters keep the type the server described.
        if (p.IsNull() || type == SQL_BLOB)
            continue;
        const unsigned charSet = IsTextType(type) ? inMetadata_->getCharSet(st, i) : 0;
        builder->setType(st, i, SQL_VARYING);
        builder->setSubType(st, i, 0);
        builder->setScale(st, i, 0);
        builder->setCharSet(st, i, charSet);
        // The length is the value's byte count, at least 1: "12.5" for a NUMERIC parameter travels
        // as VARCHAR(4).
        builder->setLength(st, i, static_cast<unsigned>(std::max<std::size_t>(p.AsString().size(), 1)));
    }
    Check(st);
    IMessageMetadata* built = builder->getMetadata(st);
    Check(st);
    TRef<IMessageMetadata> holder(built);
    buffer.assign(built->getMessageLength(st), '\0');
    for (unsigned i = 0; i < count; ++i) {
        const TFbParam& p = *params_.items_[static_cast<std::size_t>(markerParam_[i])];
        char* data = buffer.data() + built->getOffset(st, i);
        short* null = reinterpret_cast<short*>(buffer.data() + built->getNullOffset(st, i));
        Check(st);
        if (p.IsNull()) {
            *null = -1;
            continue;
        }
        *null = 0;
        if ((built->getType(st, i) & ~1u) == SQL_BLOB) {
            // Execute has already checked transaction_, so the blob goes into the statement's own
            // transaction.
            const ISC_QUAD id = WriteBlob(*connection_, transaction_->Handle(), p.AsString());
            std::memcpy(data, &id, sizeof id);
        } else {
            const std::string& value = p.AsString();
            // Written as the two-byte VARCHAR length prefix followed by the bytes.
            const auto length = static_cast<ISC_USHORT>(value.size());
            std::memcpy(data, &length, sizeof length);
            std::memcpy(data + sizeof length, value.data(), value.size());
        }
    }
    // Ownership passes to the caller, so the holder must not release the metadata.
    holder.ptr = nullptr;
    metadata = built;
}

void TFbStatement::Execute()
{
    RequireConnected(connection_);
    if (!transaction_ || !transaction_->Active())
        throw EDatabaseError("Transaction is not active");
    // Any cursor from an earlier run is closed before the statement runs again.
    Close();
    Prepare();

    std::string inBuffer;
    IMessageMetadata* inMetadata = nullptr;
    if (!markerParam_.empty())
        BindInput(inBuffer, inMetadata);
    TRef<IMessageMetadata> inHolder(inMetadata);
    void* inData = inMetadata ? inBuffer.data() : nullptr;

    CheckStatusWrapper* st = Status();
    ITransaction* transaction = transaction_->Handle();
    if (type_ == TFbStatementType::Select || type_ == TFbStatementType::SelectForUpdate) {
        // The output layout is built once per preparation and kept in outMetadata_ and outBuffer_
        // for Fetch and Field.
        if (!outMetadata_) {
            TRef<IMessageMetadata> out(statement_->getOutputMetadata(st));
            Check(st);
            TRef<IMetadataBuilder> builder(out->getBuilder(st));
            Check(st);
            const unsigned count = out->getCount(st);
            // Fields are read back as text; 64 bytes hold any number or date.
            for (unsigned i = 0; i < count; ++i) {
                const unsigned type = out->getType(st, i) & ~1u;
                // Blob fields keep their type and come back as blob ids, which Field reads.
                if (type == SQL_BLOB)
                    continue;
                const unsigned charSet = IsTextType(type) ? out->getCharSet(st, i) : 0;
                // Text fields keep their declared length; other non-blob fields get 64 bytes as
                // text.
                const unsigned length = IsTextType(type) ? std::max(out->getLength(st, i), 1u) : 64u;
                builder->setType(st, i, SQL_VARYING);
                builder->setSubType(st, i, 0);
                builder->setScale(st, i, 0);
                builder->setCharSet(st, i, charSet);
                builder->setLength(st, i, length);
            }
            Check(st);
            outMetadata_ = builder->getMetadata(st);
            Check(st);
            outBuffer_.assign(outMetadata_->getMessageLength(st), '\0');
        }
        IResultSet* cursor = statement_->openCursor(st, transaction, inMetadata, inData, outMetadata_, 0);
        Check(st);
        cursor_ = cursor;
        // Remembered so Field reads blobs in the transaction that opened the cursor, and
        // CloseCursors can match it.
        cursorTransaction_ = transaction;
        return;
    }

    // Whatever the kind, a statement with outputs (EXECUTE PROCEDURE, a
    // RETURNING clause) gets a place for its one row of them.
    IMessageMetadata* outMetadata = statement_->getOutputMetadata(st);
    Check(st);
    TRef<IMessageMetadata> outHolder(outMetadata);
    std::string outBuffer;
    // A statement with no outputs at all passes no output message to execute.
    if (outMetadata && outMetadata->getCount(st) > 0) {
        outBuffer.assign(outMetadata->getMessageLength(st), '\0');
        Check(st);
    } else {
        outMetadata = nullptr;
    }
    statement_->execute(st, transaction, inMetadata, inData, outMetadata, outMetadata ? outBuffer.data() : nullptr);
    Check(st);
}

bool TFbStatement::Fetch()
{
    // false without a cursor and after the last row; a pending cancel throws instead of fetching.
    if (!cursor_)
        return false;
    if (connection_)
        connection_->ThrowIfCancelled();
    CheckStatusWrapper* st = Status();
    const int rc = cursor_->fetchNext(st, outBuffer_.data());
    Check(st);
    return rc == IStatus::RESULT_OK;
}

int TFbStatement::FieldCount() const
{
    if (!outMetadata_)
        return 0;
    CheckStatusWrapper* st = Status();
    const unsigned count = outMetadata_->getCount(st);
    Check(st);
    return static_cast<int>(count);
}

std::string TFbStatement::FieldName(int index) const
{
    // FieldCount is 0 before a SELECT has been executed, so every index is out of range then.
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError("Field index out of range");
    CheckStatusWrapper* st = Status();
    const char* alias = outMetadata_->getAlias(st, static_cast<unsigned>(index));
    Check(st);
    return alias ? alias : "";
}

std::optional<std::string> TFbStatement::Field(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError("Field index out of range");
    CheckStatusWrapper* st = Status();
    const auto i = static_cast<unsigned>(index);
    const char* data = outBuffer_.data() + outMetadata_->getOffset(st, i);
    const short null = *reinterpret_cast<const short*>(outBuffer_.data() + outMetadata_->getNullOffset(st, i));
    const unsigned type = outMetadata_->getType(st, i) & ~1u;
    Check(st);
    // A set NULL indicator gives nullopt.
    if (null)
        return std::nullopt;
    if (type == SQL_BLOB) {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        RequireConnected(connection_);
        return ReadBlob(connection_->Handle(), cursorTransaction_, id);
    }
    // Non-blob fields were bound as VARCHAR: a two-byte length followed by the bytes.
    ISC_USHORT length;
    std::memcpy(&length, data, sizeof length);
    return std::string(data + sizeof length, length);
}

} // namespace krk
