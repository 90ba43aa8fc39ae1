#pragma once
// Runs the text of one update step against a Firebird database: the parser
// cuts the statements, this class sends DDL and DML to the server, carries
// out CONNECT, CREATE/DROP DATABASE, the SET statements, COMMIT and
// ROLLBACK itself, and keeps the stack of conditional blocks. Questions it
// cannot answer alone (definitions, checks, parameter values, external
// files) and every statement and error go to the host through the events.
//
// Every ExecuteScript ends disconnected, uncommitted work rolled back.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "script/FbClient.h"
#include "script/OrvFIBSQLParser.h"

namespace krk {

class TStream;
class TpOrvFIBScript;

enum TOrvFIBCheckType : int { ctSelect, ctParam };

// Sender is the executor itself (as a plain object, like the parser's own
// events, whose types the executor reuses for OnParse and OnParseError).
using TOrvFIBSQLExecuteError = std::function<void(void* Sender, std::string Error, std::string SQLText,
                                                  std::int32_t LineIndex, bool& Ignore)>;
using TOrvFIBScriptParamCheck = std::function<void(TpOrvFIBScript* Sender, bool& Pause)>;
using TOrvFIBScriptBlobFileRequest =
    std::function<void(TpOrvFIBScript* Sender, std::string Nazwa, TStream& Stream)>;
using TOrvFIBScriptCheckCheck = std::function<void(TpOrvFIBScript* Sender, TOrvFIBCheckType CheckType,
                                                   std::string CheckString, bool& CheckResult)>;
using TOrvFIBScriptDefinitionCheck =
    std::function<void(TpOrvFIBScript* Sender, std::string Definition, bool& DefinitionState)>;
// A statement that opens a new connection (SET NAMES, SET SQL DIALECT with
// another dialect, CONNECT, CREATE DATABASE) found work not committed: it
// was rolled back before the statement ran.
using TOrvFIBScriptReconnectRollback =
    std::function<void(TpOrvFIBScript* Sender, std::string SQLText, std::int32_t LineIndex)>;

// SET SQL DIALECT with a word that is no integer: not a database error, so
// it leaves ExecuteScript.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TpOrvFIBScript {
public:
    TpOrvFIBScript();
    virtual ~TpOrvFIBScript();
    TpOrvFIBScript(const TpOrvFIBScript&) = delete;
    TpOrvFIBScript& operator=(const TpOrvFIBScript&) = delete;

    // Events; any may be left empty.
    TOrvFIBSQLParseStmt OnParse;
    TOrvFIBSQLParseError OnParseError;
    TOrvFIBSQLExecuteError OnExecuteError;
    TOrvFIBScriptParamCheck OnParamCheck;
    TOrvFIBScriptBlobFileRequest OnBlobFileRequest;
    TOrvFIBScriptCheckCheck OnCheckCheck;
    TOrvFIBScriptDefinitionCheck OnDefinitionCheck;
    TOrvFIBScriptReconnectRollback OnReconnectRollback;

    // DDL runs in its own transaction, committed after each statement.
    bool AutoDDL = true;
    // Kept for SET STATISTICS; no counters are gathered.
    bool Statistics = true;
    // SQL dialect of new connections and of prepared statements.
    std::int32_t SQLDialect = 3;
    // When not empty, replaces the database named by CONNECT and CREATE
    // DATABASE.
    std::string DatabaseName;
    // The databases CREATE DATABASE statements of this object created, in
    // order: the only ones the editor offers to delete.
    std::vector<std::string> CreatedDatabases;

    // The parser's lines. SetScript copies the lines and resets nothing.
    std::vector<std::string>& Script() { return FParser.Script(); }
    void SetScript(const std::vector<std::string>& lines) { FParser.Script() = lines; }

    const std::string& Terminator() const { return FTerminator; }
    void SetTerminator(const std::string& value);

    // Runs Script once. The run starts with the terminator, AutoDDL,
    // Statistics and SQLDialect the owner set and puts them back at its
    // end, whatever the script changed; SET NAMES and the block stack start
    // empty.
    void ExecuteScript();
    // Stops the run from inside an event: the statement being handled is
    // not executed, nothing after it runs, and the end of the run rolls the
    // main transaction back.
    void Stop();
    // The last run changed the database in its main transaction after its
    // last COMMIT or ROLLBACK; the end of the run rolled that work back.
    bool Uncommitted() const { return FUncommitted; }
    // The script line up to which all work of the last run is committed:
    // its last COMMIT, or a later statement that commits itself (DDL under
    // AUTODDL, CREATE DATABASE) with nothing uncommitted before it. 0 when
    // the run committed nothing.
    std::int32_t CommittedToLine() const { return FCommittedLine; }
    // When that commit was a statement of an INPUT file: the file and its
    // line (empty and 0 otherwise).
    const std::string& CommittedInputFile() const { return FCommittedInputFile; }
    std::int32_t CommittedInputLine() const { return FCommittedInputLine; }

    // Stops the script from any thread: the statement running on its
    // connection is cancelled (see TFbConnection::Cancel), and no later
    // statement, fetch or COMMIT of this or a later run starts until
    // ResetCancel. The run ends with an execution error, its uncommitted
    // work rolled back.
    void Cancel();
    void ResetCancel();
    bool CancelRequested() const noexcept { return FCancelled.load(std::memory_order_acquire); }

    // The connection the script opened (or one assigned from outside); it
    // outlives the run, disconnected, so that its database name can be used.
    TFbConnection* Database() const { return FDatabase; }
    // Assigning another connection frees the one the executor made.
    void SetDatabase(TFbConnection* value);
    TFbTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TFbTransaction* value);

    bool Connected() const { return FDatabase && FDatabase->Connected(); }
    // Closes the connection (work not committed is rolled back).
    void Disconnect();
    // Drops the database of the open connection; EDatabaseError without one.
    void DropDatabase();
    // Disconnects and forgets the connection, freeing it when the executor
    // made it.
    void FreeDatabase() { SetDatabase(nullptr); }

    // A $IFCHECK SEL query in the main transaction: true when it returns a
    // row. Every row is fetched; a failure is an EDatabaseError.
    bool RunCheckQuery(const std::string& sql);

    // The input parameters of the DML statement being prepared.
    TFbParams& Params();
    TFbParam* ParamByName(const std::string& name);

    bool Skipping() const { return FSkipping; }
    bool Executing() const { return FExecuting; }
    bool Running() const { return FRunning; }
    std::int32_t CurrentLine() const { return FCurrentLine; }
    // The conditional-block stack: (name, statements run).
    const std::vector<std::pair<std::string, bool>>& Blocks() const { return FBlocks; }

    TOrvFIBSQLParser& Parser() { return FParser; }
    TFbTransaction& DDLTransaction() { return *FDDLTransaction; }

protected:
    virtual void RunDML(const std::string& text);
    virtual void RunDDL(const std::string& text);
    virtual void RunSet();
    virtual void RunDirective(const std::string& text);
    virtual void RunConnect();
    virtual void RunCreateDatabase(const std::string& text);
    virtual void RunDropDatabase();

private:
    void ParserStatement(TOrvFIBParseKind kind, const std::string& text);
    void ParserError(const std::string& error, const std::string& text, std::int32_t line);
    void NewConnection();
    void Reconnect(const std::function<void(TFbConnection&)>& change);
    void StartMainTransaction();
    void EndRun();
    void ReleaseStatements();
    void EndMainTransaction(bool commit);
    void RollBackBeforeReconnect(const std::string& text);
    // Executes and fetches every row; true when there was one.
    bool ExecuteToTheEnd(TFbStatement& statement);
    void NoteQueryStarting();
    void MarkCommitted();
    void SettleQueries();

    TOrvFIBSQLParser FParser;
    std::string FTerminator = ";";
    // The SET NAMES of the current run, for the connections it opens later.
    std::string FNames;
    std::string FStatementText;

    std::unique_ptr<TFbConnection> FOwnedDatabase;
    TFbConnection* FDatabase = nullptr;
    // Held while FDatabase changes and while Cancel uses it.
    std::mutex FCancelLock;
    std::atomic<bool> FCancelled{false};
    std::unique_ptr<TFbTransaction> FDDLTransaction;
    std::unique_ptr<TFbStatement> FDDLStatement;
    std::unique_ptr<TFbTransaction> FOwnedTransaction;
    TFbTransaction* FTransaction = nullptr;
    std::unique_ptr<TFbStatement> FDMLStatement;

    struct TSettings {
        bool AutoDDL;
        bool Statistics;
        std::int32_t SQLDialect;
        std::string Terminator;
    };
    TSettings FOwnerSettings{true, true, 3, ";"};
    bool FUncommitted = false;
    // Queries ran in the main transaction while it held no other work: the
    // connection's change counters before the first of them. Compared once,
    // when the transaction's state is needed, not around every query.
    std::optional<std::string> FQueryBaseline;
    std::int32_t FCommittedLine = 0;
    std::string FCommittedInputFile;
    std::int32_t FCommittedInputLine = 0;
    bool FStopped = false;
    bool FRunning = false;
    bool FExecuting = false;
    bool FSkipping = false;
    std::int32_t FCurrentLine = 0;
    std::vector<std::pair<std::string, bool>> FBlocks;
};

} // namespace krk
