#pragma once
// A small adapter over the Firebird client library's object API: a
// connection, its transactions, DSQL statements with their parameters, and
// blobs. Every client failure becomes an EDatabaseError carrying the full
// text of the client's status. Strings are bytes in the connection's
// character set; nothing here converts them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace krk {

class TStream;
class TFbTransaction;
class TFbStatement;

// A failure reported by the client library (or the adapter's own "not
// connected" and the like, which stand for the same kind of failure).
class EDatabaseError : public std::runtime_error {
public:
    EDatabaseError(const std::string& message, std::int32_t sqlCode = 0, std::intptr_t gdsCode = 0)
        : std::runtime_error(message), SQLCode(sqlCode), GDSCode(gdsCode)
    {
    }
    std::int32_t SQLCode;
    std::intptr_t GDSCode; // the first error code of the status
};

// Connection: an attachment with the parameters it is opened with.
class TFbConnection {
public:
    TFbConnection();
    ~TFbConnection();
    TFbConnection(const TFbConnection&) = delete;
    TFbConnection& operator=(const TFbConnection&) = delete;

    std::string DatabaseName;
    std::string UserName;
    std::string Password;
    std::string RoleName;
    std::string CharSet; // connection character set; empty: the server's default
    std::int32_t SQLDialect = 3;
    // The attachment collects no garbage: a reader that must leave the
    // database's pages as they are.
    bool NoGarbageCollect = false;

    bool Connected() const { return attachment_ != nullptr; }
    // Attaches with the fields above. Throws EDatabaseError.
    void Connect();
    // Executes a CREATE DATABASE text immediately; the connection is then
    // open on the new database (DatabaseName is left as it is).
    void CreateDatabase(const std::string& createStatement);
    // Ends the active transactions of this connection with a rollback,
    // releases its statements' handles, then detaches. Never throws: a
    // connection that cannot detach cleanly is abandoned with its handles
    // released.
    void Disconnect();
    // Drops the open database; the connection is closed afterwards.
    // Without an open connection: EDatabaseError.
    void DropDatabase();
    // The attachment's counts of inserted, updated and deleted records per
    // table, as the server answers them: two answers differ exactly when
    // records were changed between them. Throws EDatabaseError.
    std::string ChangeCounters() const;
    // Clears the parameter fields (user, password, role, character set).
    void ClearParams();

    // Cancels what runs on this connection and everything after it: the
    // running call fails with the client's "operation was cancelled" error,
    // and so does every later call that could change the database (attach,
    // start, prepare, execute, fetch, blob writes, commit) until
    // ClearCancel. Rollback, close and detach still work. A cancel that
    // lands between two calls, or before the attachment exists, is kept.
    // Callable from any thread at any time (a signal's watcher).
    void Cancel();
    void ClearCancel() noexcept { cancelled_.store(false, std::memory_order_release); }
    bool CancelRequested() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    // Throws the client's "operation was cancelled" error after a Cancel.
    void ThrowIfCancelled() const;

    Firebird::IAttachment* Handle() const { return attachment_; }
    Firebird::IAttachment* CheckedHandle() const; // throws when not connected

private:
    friend class TFbTransaction;
    friend class TFbStatement;
    void ReleaseDependents();

    Firebird::IAttachment* attachment_ = nullptr;
    // Held while attachment_ changes or is detached, and by Cancel.
    std::mutex handleLock_;
    std::atomic<bool> cancelled_{false};
    std::vector<TFbTransaction*> transactions_;
    std::vector<TFbStatement*> statements_;
};

// Transaction: write, no wait, record version, read committed; its default
// action when the connection goes is rollback.
class TFbTransaction {
public:
    explicit TFbTransaction(TFbConnection* connection = nullptr);
    ~TFbTransaction();
    TFbTransaction(const TFbTransaction&) = delete;
    TFbTransaction& operator=(const TFbTransaction&) = delete;

    TFbConnection* Connection() const { return connection_; }
    // An active transaction is rolled back first.
    void SetConnection(TFbConnection* connection);

    bool Active() const { return transaction_ != nullptr; }
    void Start();
    void Commit();
    void Rollback();

    Firebird::ITransaction* Handle() const { return transaction_; }

private:
    friend class TFbConnection;
    friend class TFbStatement;
    void CloseCursors();
    void Abandon();

    TFbConnection* connection_ = nullptr;
    Firebird::ITransaction* transaction_ = nullptr;
    std::vector<TFbStatement*> statements_;
};

// One input parameter of a statement: a name (empty for a "?" marker) and
// a value given as text, as blob bytes, or none (NULL). The client converts
// text to the parameter's type.
class TFbParam {
public:
    const std::string& Name() const { return name_; }
    bool IsNull() const { return !value_.has_value(); }
    const std::string& AsString() const;
    void SetAsString(std::string value);
    // The bytes go into a blob for a blob parameter, and as text otherwise.
    void LoadFromStream(TStream& stream);
    void Clear() { value_.reset(); }

private:
    friend class TFbStatement;
    explicit TFbParam(std::string name) : name_(std::move(name)) {}
    std::string name_;
    std::optional<std::string> value_;
};

class TFbParams {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TFbParam& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
    // Compared without regard to case; nullptr when there is none.
    TFbParam* Find(const std::string& name);
    TFbParam& ByName(const std::string& name); // throws EDatabaseError when missing

private:
    friend class TFbStatement;
    std::vector<std::unique_ptr<TFbParam>> items_;
};

// The kind of a prepared statement, as the server describes it.
enum class TFbStatementType { Unknown, Select, Insert, Update, Delete, DDL, ExecProcedure, SelectForUpdate, Other };

// A statement can name its input parameters as :NAME; they become the
// client's positional markers (quoted strings, comments and the body of an
// EXECUTE BLOCK are left alone). Several markers with one name share one
// parameter.
class TFbStatement {
public:
    TFbStatement(TFbConnection* connection = nullptr, TFbTransaction* transaction = nullptr);
    ~TFbStatement();
    TFbStatement(const TFbStatement&) = delete;
    TFbStatement& operator=(const TFbStatement&) = delete;

    TFbConnection* Connection() const { return connection_; }
    void SetConnection(TFbConnection* connection);
    TFbTransaction* Transaction() const { return transaction_; }
    void SetTransaction(TFbTransaction* transaction);

    // Off: the text goes to the server as written (DDL).
    bool NamedParams = true;

    const std::string& SQL() const { return sql_; }
    // A text other than the current one unprepares the statement.
    void SetSQL(std::string sql);

    // Prepares in the connection's dialect and learns the parameters.
    // Preparing the text already prepared does nothing.
    void Prepare();
    bool Prepared() const { return statement_ != nullptr; }
    TFbStatementType Type() const { return type_; }

    TFbParams& Params() { return params_; }
    TFbParam* ParamByName(const std::string& name) { return params_.Find(name); }

    // Prepares when needed, then executes in the statement's transaction;
    // a statement that returns rows gets its cursor open.
    void Execute();
    bool CursorOpen() const { return cursor_ != nullptr; }
    // The next row of an open cursor; false at the end and when no cursor
    // is open (a statement that returns no rows).
    bool Fetch();
    void Close();
    void Unprepare();

    // The fetched row: the field's value as text (blob fields give their
    // bytes), nothing for NULL.
    int FieldCount() const;
    std::string FieldName(int index) const;
    std::optional<std::string> Field(int index) const;

private:
    friend class TFbConnection;
    friend class TFbTransaction;
    void ReleaseHandles();
    void DetachFromTransaction();
    void BindInput(std::string& buffer, Firebird::IMessageMetadata*& metadata);

    TFbConnection* connection_ = nullptr;
    TFbTransaction* transaction_ = nullptr;
    std::string sql_;
    std::string preparedSql_;
    Firebird::IStatement* statement_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    Firebird::ITransaction* cursorTransaction_ = nullptr;
    TFbStatementType type_ = TFbStatementType::Unknown;
    TFbParams params_;
    std::vector<int> markerParam_; // per positional marker: index in params_
    Firebird::IMessageMetadata* inMetadata_ = nullptr;
    Firebird::IMessageMetadata* outMetadata_ = nullptr; // fields coerced to text
    std::string outBuffer_;
};

// The first place at or after from where what stands in the SQL itself,
// outside quoted strings and comments; npos when there is none.
std::size_t FindInCode(const std::string& sql, std::string_view what, std::size_t from = 0);

// The text with its :NAME markers turned into "?"; names receives one entry
// per marker, in order ("" for a "?" written as such).
std::string ConvertNamedParams(const std::string& sql, std::vector<std::string>& names);

// The client's "operation was cancelled" error.
EDatabaseError CancelledError();

// The full text of a client status, one line per message, lines joined by
// CR LF.
std::string FbErrorText(const std::intptr_t* statusVector);

} // namespace krk
