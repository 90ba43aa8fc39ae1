#include "script/OrvFIBScript.h"
#include "script/DatabaseNames.h"

#include "support/Messages.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"

namespace krk {

namespace {

std::string Unquote(const std::string& word)
{
    if (word.size() >= 2 && (word.front() == '\'' || word.front() == '"'))
        return word.substr(1, word.size() - 2);
    if (word.size() == 1 && (word.front() == '\'' || word.front() == '"'))
        return std::string();
    return word;
}

// A value placed inside a quoted literal of a statement we build: its
// quotes are doubled so that it stays one literal.
std::string QuoteLiteral(const std::string& value)
{
    return "'" + ReplaceAll(value, "'", "''") + "'";
}

std::string Word(const std::vector<std::string>& words, std::size_t oneBased)
{
    return oneBased >= 1 && oneBased <= words.size() ? words[oneBased - 1] : std::string();
}

// A word of the statement as its text writes it (1-based, as Word).
std::string WrittenWord(const std::vector<std::string>& words, std::size_t oneBased, const std::string& text)
{
    return oneBased >= 1 ? WordAsWritten(words, oneBased - 1, text) : std::string();
}

// The statement's text after its first count words, as written (line
// breaks and comments kept). Words are the text's own bytes with the blanks
// around them dropped, so their lengths lead through the text.
std::string TextAfterWords(const std::string& text, const std::vector<std::string>& words, std::size_t count)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t pos = 0;
    for (std::size_t k = 0; k < count && k < words.size(); ++k) {
        while (pos < text.size() && blank(text[pos]))
            ++pos;
        pos += words[k].size();
    }
    while (pos < text.size() && blank(text[pos]))
        ++pos;
    return pos < text.size() ? text.substr(pos) : std::string();
}

} // namespace

TpOrvFIBScript::TpOrvFIBScript()
    : FDDLTransaction(std::make_unique<TFbTransaction>()),
      FDDLStatement(std::make_unique<TFbStatement>(nullptr, FDDLTransaction.get()))
{
    FDDLStatement->NamedParams = false;
    FParser.Terminator = FTerminator;
    FParser.OnParse = [this](void*, TOrvFIBParseKind kind, std::string text) { ParserStatement(kind, text); };
    FParser.OnError = [this](void*, std::string error, std::string text, std::int32_t line) {
        ParserError(error, text, line);
    };
}

TpOrvFIBScript::~TpOrvFIBScript()
{
    FDMLStatement.reset();
    FDDLStatement.reset();
    FOwnedTransaction.reset();
    FDDLTransaction.reset();
    FOwnedDatabase.reset();
}

void TpOrvFIBScript::SetTerminator(const std::string& value)
{
    // The parser follows a SET TERM inside a skipped block while the copy
    // does not, so the parser is compared too: the runner's ";" before a
    // step must reach it.
    if (value == FTerminator && value == FParser.Terminator)
        return;
    FTerminator = value;
    FParser.Terminator = value;
}

void TpOrvFIBScript::Cancel()
{
    std::lock_guard<std::mutex> lock(FCancelLock);
    FCancelled.store(true, std::memory_order_release);
    if (FDatabase)
        FDatabase->Cancel();
}

void TpOrvFIBScript::ResetCancel()
{
    std::lock_guard<std::mutex> lock(FCancelLock);
    FCancelled.store(false, std::memory_order_release);
    if (FDatabase)
        FDatabase->ClearCancel();
}

void TpOrvFIBScript::SetDatabase(TFbConnection* value)
{
    if (value == FDatabase)
        return;
    {
        std::lock_guard<std::mutex> lock(FCancelLock);
        FDatabase = value;
        // A connection taken up after a stop is stopped as well.
        if (FDatabase && FCancelled.load(std::memory_order_acquire))
            FDatabase->Cancel();
    }
    FDDLStatement->SetConnection(value);
    FDDLTransaction->SetConnection(value);
    if (FOwnedDatabase && FOwnedDatabase.get() != value) {
        FDMLStatement.reset();
        if (FOwnedTransaction && FOwnedTransaction->Connection() == FOwnedDatabase.get()) {
            if (FTransaction == FOwnedTransaction.get())
                FTransaction = nullptr;
            FOwnedTransaction.reset();
        }
        FOwnedDatabase.reset();
    }
}

void TpOrvFIBScript::SetTransaction(TFbTransaction* value)
{
    FTransaction = value;
    if (FDMLStatement)
        FDMLStatement->SetTransaction(value);
}

void TpOrvFIBScript::Disconnect()
{
    if (FDatabase)
        FDatabase->Disconnect();
}

void TpOrvFIBScript::DropDatabase()
{
    if (!FDatabase)
        throw EDatabaseError("Database not connected");
    FDatabase->DropDatabase();
}

TFbParams& TpOrvFIBScript::Params()
{
    static TFbParams none;
    return FDMLStatement ? FDMLStatement->Params() : none;
}

TFbParam* TpOrvFIBScript::ParamByName(const std::string& name)
{
    return FDMLStatement ? FDMLStatement->ParamByName(name) : nullptr;
}

void TpOrvFIBScript::ExecuteScript()
{
    // A run starts from the owner's settings and leaves them as it found
    // them: what a script sets (SET TERM, AUTODDL, SQL DIALECT, NAMES, open
    // blocks) never reaches the next run, so a step behaves the same alone
    // or after others.
    FOwnerSettings = {AutoDDL, Statistics, SQLDialect, FTerminator};
    FParser.Terminator = FTerminator;
    FRunning = true;
    FExecuting = true;
    FBlocks.clear();
    FSkipping = false;
    FNames.clear();
    FUncommitted = false;
    FQueryBaseline.reset();
    FCommittedLine = 0;
    FCommittedInputFile.clear();
    FCommittedInputLine = 0;
    FStopped = false;
    try {
        FParser.Parse();
    } catch (...) {
        EndRun();
        throw;
    }
    EndRun();
}

void TpOrvFIBScript::EndRun()
{
    SettleQueries();
    FExecuting = false;
    FDMLStatement.reset();
    if (FDatabase)
        FDatabase->Disconnect();
    AutoDDL = FOwnerSettings.AutoDDL;
    Statistics = FOwnerSettings.Statistics;
    SQLDialect = FOwnerSettings.SQLDialect;
    FTerminator = FOwnerSettings.Terminator;
    FParser.Terminator = FTerminator;
    FNames.clear();
    FBlocks.clear();
    FSkipping = false;
}

void TpOrvFIBScript::Stop()
{
    FStopped = true;
    FRunning = false;
    FParser.SetPaused(true);
}

void TpOrvFIBScript::ReleaseStatements()
{
    // A prepared statement keeps the objects it names in use on the server:
    // a later DROP or ALTER of them would fail.
    if (FDMLStatement)
        FDMLStatement->Unprepare();
    FDDLStatement->Unprepare();
}

void TpOrvFIBScript::EndMainTransaction(bool commit)
{
    FQueryBaseline.reset();
    ReleaseStatements();
    if (FTransaction && FTransaction->Active()) {
        if (commit)
            FTransaction->Commit();
        else
            FTransaction->Rollback();
    }
    FUncommitted = false;
}

void TpOrvFIBScript::MarkCommitted()
{
    if (FUncommitted)
        return;
    FCommittedLine = FParser.StatementLine();
    FCommittedInputFile = FParser.StatementInputFile();
    FCommittedInputLine = FParser.StatementInputLine();
}

void TpOrvFIBScript::RollBackBeforeReconnect(const std::string& text)
{
    // The new connection would drop the work silently; it is rolled back
    // here, before the statement, and said.
    SettleQueries();
    if (!FUncommitted || !Connected())
        return;
    EndMainTransaction(false);
    if (OnReconnectRollback)
        OnReconnectRollback(this, MaskPasswords(text), FParser.StatementLine());
}

bool TpOrvFIBScript::ExecuteToTheEnd(TFbStatement& statement)
{
    // The server does a query's work while its rows are fetched (a
    // selectable procedure that writes, GEN_ID, a division by zero): every
    // row is fetched and dropped, so that work happens and its errors are
    // this statement's errors. One row at a time keeps memory flat.
    statement.Execute();
    bool any = false;
    while (statement.Fetch())
        any = true;
    statement.Close();
    return any;
}

void TpOrvFIBScript::ParserStatement(TOrvFIBParseKind kind, const std::string& text)
{
    FStatementText = text;
    try {
        if (CancelRequested())
            throw CancelledError();
        if (!FSkipping) {
            switch (kind) {
            case pkDDL: RunDDL(text); break;
            case pkDML: RunDML(text); break;
            case pkSet: RunSet(); break;
            case pkConnect: RunConnect(); break;
            case pkDropDatabase: RunDropDatabase(); break;
            case pkCreateDatabase: RunCreateDatabase(text); break;
            case pkTerm: FTerminator = Trim(text); break;
            case pkCommit:
                EndMainTransaction(true);
                MarkCommitted();
                break;
            case pkRollback: EndMainTransaction(false); break;
            default: break;
            }
        }
        if (kind == pkDirective)
            RunDirective(text);
        if (FRunning && OnParse) {
            FCurrentLine = FParser.StatementLine();
            OnParse(this, kind, MaskPasswords(text));
        }
    } catch (const EDatabaseError& e) {
        FRunning = false;
        if (!OnExecuteError) {
            FParser.SetPaused(true);
            throw;
        }
        bool ignore = false;
        OnExecuteError(this, MaskPasswords(e.what()), MaskPasswords(text), FParser.StatementLine(), ignore);
        // An ignored error lets the parse loop go on with the next
        // statement once this handler returns; resuming it from here
        // instead would nest one loop per ignored error.
        if (ignore)
            FRunning = true;
        else
            FParser.SetPaused(true);
    }
}

void TpOrvFIBScript::ParserError(const std::string& error, const std::string& text, std::int32_t line)
{
    if (OnParseError)
        OnParseError(this, MaskPasswords(error), MaskPasswords(text), line);
    FParser.SetPaused(true);
}

void TpOrvFIBScript::StartMainTransaction()
{
    if (!FTransaction)
        throw EDatabaseError("Database not connected");
    if (!FTransaction->Active())
        FTransaction->Start();
}

void TpOrvFIBScript::RunDDL(const std::string& text)
{
    TFbTransaction* transaction = AutoDDL ? FDDLTransaction.get() : FTransaction;
    if (!transaction)
        throw EDatabaseError("Database not connected");
    // What the DDL commits moves the counters too: the queries before it
    // are judged first.
    if (AutoDDL)
        SettleQueries();
    ReleaseStatements();
    FDDLStatement->SetTransaction(transaction);
    if (!transaction->Active())
        transaction->Start();
    FDDLStatement->SetSQL(text);
    ExecuteToTheEnd(*FDDLStatement);
    if (AutoDDL) {
        FDDLTransaction->Commit();
        MarkCommitted();
    } else {
        FUncommitted = true;
    }
    FDDLStatement->Unprepare();
}

void TpOrvFIBScript::RunDML(const std::string& text)
{
    StartMainTransaction();
    if (!FDMLStatement)
        FDMLStatement = std::make_unique<TFbStatement>(FDatabase, FTransaction);
    FDMLStatement->Close();

    std::string name;
    std::string sql = text;
    // Only the statement's own code counts: ":BLOB" inside a string literal
    // or a comment is text.
    const std::size_t blob = FindInCode(sql, ":BLOB");
    if (blob != std::string::npos) {
        const std::size_t open = sql.find('"', blob + 5);
        const std::size_t close = open == std::string::npos ? open : sql.find('"', open + 1);
        if (close != std::string::npos) {
            name = sql.substr(open + 1, close - open - 1);
            sql.erase(open, close - open + 1);
        }
    }

    FDMLStatement->SetSQL(sql);
    FDMLStatement->Prepare();
    TFbParams& params = FDMLStatement->Params();
    // A statement prepared before keeps its parameters; values of an
    // earlier run of it must not leak into this one.
    for (int i = 0; i < params.Count(); ++i)
        params[i].Clear();

    if (params.Count() > 0 && OnParamCheck) {
        if (!name.empty() && OnBlobFileRequest) {
            TMemoryStream stream;
            OnBlobFileRequest(this, name, stream);
            // A host without the file stops the run: no row gets an empty
            // blob in its place.
            if (FStopped)
                return;
            stream.SetPosition(0);
            if (TFbParam* param = params.Find("BLOB"))
                param->LoadFromStream(stream);
        }
        bool pause = false;
        OnParamCheck(this, pause);
        if (pause) {
            FParser.SetPaused(true);
            return;
        }
    }
    // A query changes the database only through what it calls (a
    // selectable procedure, GEN_ID); the connection's record counters tell
    // whether it did, compared when the transaction's state is needed.
    const bool query = FDMLStatement->Type() == TFbStatementType::Select
                       || FDMLStatement->Type() == TFbStatementType::SelectForUpdate;
    if (query)
        NoteQueryStarting();
    ExecuteToTheEnd(*FDMLStatement);
    if (!query)
        FUncommitted = true;
}

bool TpOrvFIBScript::RunCheckQuery(const std::string& sql)
{
    StartMainTransaction();
    TFbStatement query(FDatabase, FTransaction);
    // The check is the script's own SQL: sent as written.
    query.NamedParams = false;
    query.SetSQL(sql);
    query.Prepare();
    NoteQueryStarting();
    // Decided on the first row; the rest is fetched as for any query, so
    // that what the query does and every error it meets happen here.
    return ExecuteToTheEnd(query);
}

void TpOrvFIBScript::NoteQueryStarting()
{
    if (!FUncommitted && !FQueryBaseline)
        FQueryBaseline = FDatabase->ChangeCounters();
}

void TpOrvFIBScript::SettleQueries()
{
    if (!FQueryBaseline)
        return;
    if (!FUncommitted) {
        try {
            // A connection already gone (DROP DATABASE) took its work along.
            FUncommitted = Connected() && FDatabase->ChangeCounters() != *FQueryBaseline;
        } catch (const EDatabaseError&) {
            // Not known: counted as work, so that its rollback is said.
            FUncommitted = true;
        }
    }
    FQueryBaseline.reset();
}

void TpOrvFIBScript::RunSet()
{
    const std::vector<std::string>& words = FParser.Words();
    const std::string what = Word(words, 2);
    if (SameText(what, "AUTODDL")) {
        AutoDDL = Word(words, 3) == "ON";
    } else if (SameText(what, "STATISTICS")) {
        Statistics = Word(words, 3) == "ON";
    } else if (SameText(what, "SQL") && SameText(Word(words, 3), "DIALECT")) {
        const std::string value = Word(words, 4);
        const auto dialect = TryStrToInt(value);
        if (!dialect)
            throw EConvertError("'" + value + "' is not a valid integer value");
        SQLDialect = *dialect;
        if (FDatabase && FDatabase->SQLDialect != SQLDialect) {
            RollBackBeforeReconnect("SET " + FStatementText);
            Reconnect([this](TFbConnection& db) { db.SQLDialect = SQLDialect; });
        }
    } else if (SameText(what, "NAMES")) {
        FNames = Word(words, 3);
        if (FDatabase) {
            RollBackBeforeReconnect("SET " + FStatementText);
            Reconnect([this](TFbConnection& db) { db.CharSet = FNames; });
        }
    }
}

void TpOrvFIBScript::Reconnect(const std::function<void(TFbConnection&)>& change)
{
    if (FDatabase->Connected()) {
        FDatabase->Disconnect();
        change(*FDatabase);
        FDatabase->Connect();
    } else {
        change(*FDatabase);
    }
}

void TpOrvFIBScript::NewConnection()
{
    RollBackBeforeReconnect(FStatementText);
    FUncommitted = false;
    FDDLTransaction->SetConnection(nullptr);
    FDMLStatement.reset();
    if (FOwnedTransaction) {
        if (FTransaction == FOwnedTransaction.get())
            FTransaction = nullptr;
        FOwnedTransaction.reset();
    }
    auto database = std::make_unique<TFbConnection>();
    TFbConnection* db = database.get();
    SetDatabase(db);
    FOwnedDatabase = std::move(database);
    FOwnedTransaction = std::make_unique<TFbTransaction>(db);
    FTransaction = FOwnedTransaction.get();
    FDDLTransaction->SetConnection(db);
    FDDLStatement->SetConnection(db);
    FDMLStatement = std::make_unique<TFbStatement>(db, FTransaction);
}

void TpOrvFIBScript::RunConnect()
{
    const std::vector<std::string> words = FParser.Words();
    NewConnection();
    TFbConnection& db = *FDatabase;
    db.SQLDialect = SQLDialect;
    db.ClearParams();
    db.DatabaseName = DatabaseName.empty() ? Unquote(WrittenWord(words, 2, FStatementText)) : DatabaseName;
    for (std::size_t i = 3; i < words.size(); i += 2) {
        const std::string& key = words[i - 1];
        const std::string value = Unquote(words[i]);
        if (SameText(key, "USER"))
            db.UserName = value;
        else if (SameText(key, "PASSWORD"))
            db.Password = value;
        else if (SameText(key, "ROLE"))
            db.RoleName = value;
    }
    db.CharSet = FNames;
    db.Connect();
}

void TpOrvFIBScript::RunCreateDatabase(const std::string& text)
{
    const std::vector<std::string> words = FParser.Words();
    NewConnection();
    TFbConnection& db = *FDatabase;
    const std::string name = DatabaseName.empty() ? Unquote(WrittenWord(words, 3, text)) : DatabaseName;

    // The user and password are kept for the connections SET NAMES opens
    // again; the options themselves go to the server as written.
    for (std::size_t i = 4; i + 1 <= words.size(); ++i) {
        if (SameText(Word(words, i), "USER"))
            db.UserName = Unquote(WrittenWord(words, i + 1, text));
        else if (SameText(Word(words, i), "PASSWORD"))
            db.Password = Unquote(WrittenWord(words, i + 1, text));
        else
            continue;
        ++i;
    }
    const std::string options = TextAfterWords(text, words, 3);

    db.SQLDialect = SQLDialect;
    db.DatabaseName = name;
    try {
        db.CreateDatabase("CREATE DATABASE " + QuoteLiteral(name) + (options.empty() ? "" : " " + options));
        CreatedDatabases.push_back(name);
        if (!FNames.empty()) {
            db.Disconnect();
            db.CharSet = FNames;
            db.Connect();
        }
        MarkCommitted();
    } catch (const EDatabaseError& e) {
        if (OnExecuteError) {
            bool ignore = false;
            OnExecuteError(this, MaskPasswords(e.what()), MaskPasswords(text), FParser.StatementLine(), ignore);
        }
        FParser.SetPaused(true);
        FRunning = false;
    }
}

void TpOrvFIBScript::RunDropDatabase()
{
    DropDatabase();
}

void TpOrvFIBScript::RunDirective(const std::string& text)
{
    // The checks run in the main transaction; without an open connection
    // there is nothing to start, and a definition test needs none.
    if (FTransaction && !FTransaction->Active() && FTransaction->Connection()
        && FTransaction->Connection()->Connected())
        FTransaction->Start();

    const std::vector<std::string> words = FParser.Words();
    const std::string directive = Word(words, 1);
    const std::string name = Word(words, 2);
    std::string checkString;
    if (SameText(name, "SEL") && words.size() > 2) {
        // The query keeps its line breaks, so a "--" comment in it ends at
        // its line; its last word is upper-cased as the parser gave it.
        checkString = TrimRight(TextAfterWords(text, words, 2));
        const std::string& last = words.back();
        if (checkString.size() >= last.size()
            && SameText(std::string_view(checkString).substr(checkString.size() - last.size()), last))
            checkString.replace(checkString.size() - last.size(), last.size(), last);
        checkString += " ";
    } else {
        for (std::size_t i = 3; i <= words.size(); ++i)
            checkString += words[i - 1] + " ";
    }
    const bool outerSkip = !FBlocks.empty() && !FBlocks.back().second;

    bool value = false;
    if (SameText(directive, "$IFDEF") || SameText(directive, "$IFNDEF")) {
        if (OnDefinitionCheck)
            OnDefinitionCheck(this, name, value);
        if (SameText(directive, "$IFNDEF"))
            value = !value;
        if (outerSkip)
            value = false;
        FBlocks.emplace_back(name, value);
    } else if (SameText(directive, "$IFCHECK") || SameText(directive, "$IFNCHECK")) {
        if (OnCheckCheck) {
            if (SameText(name, "SEL"))
                OnCheckCheck(this, ctSelect, checkString, value);
            else if (SameText(name, "PARAM"))
                OnCheckCheck(this, ctParam, checkString, value);
        }
        if (SameText(directive, "$IFNCHECK"))
            value = !value;
        if (outerSkip)
            value = false;
        FBlocks.emplace_back(name, value);
    } else if (SameText(directive, "$ENDIF")) {
        if (FBlocks.empty())
            FParser.ReportError(Message(TMessage::EndifWithoutOpening), std::string());
        else
            FBlocks.pop_back();
    }
    FSkipping = !FBlocks.empty() && !FBlocks.back().second;
}

} // namespace krk
