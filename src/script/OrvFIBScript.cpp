#include "script/OrvFIBScript.h"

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

const std::string& EndifError()
{
    static const std::string text = Utf8ToCp1250(
        "błędne zakończenie definicji warunkowej lub ifchecka - brak instrukcji otwierającej dla $ENDIF");
    return text;
}

std::string Word(const std::vector<std::string>& words, std::size_t oneBased)
{
    return oneBased >= 1 && oneBased <= words.size() ? words[oneBased - 1] : std::string();
}

// The parser upper-cases the word that stands last before the terminator;
// a database file name keeps the case it is written in (file systems that
// tell case apart would open another file), and the statement's text still
// holds it.
std::string WordAsWritten(const std::vector<std::string>& words, std::size_t oneBased, const std::string& text)
{
    std::string word = Word(words, oneBased);
    if (oneBased != words.size())
        return word;
    const std::string tail = TrimRight(text);
    if (tail.size() >= word.size()) {
        std::string written = tail.substr(tail.size() - word.size());
        if (AnsiUpperCase(written) == word)
            return written;
    }
    return word;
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

void TpOrvFIBScript::SetDatabase(TFbConnection* value)
{
    if (value == FDatabase)
        return;
    FDatabase = value;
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
    FRunning = true;
    FExecuting = true;
    FBlocks.clear();
    FSkipping = false;
    FNames.clear();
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
    FExecuting = false;
    FDMLStatement.reset();
    if (FDatabase)
        FDatabase->Disconnect();
}

void TpOrvFIBScript::ParserStatement(TOrvFIBParseKind kind, const std::string& text)
{
    FStatementText = text;
    try {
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
                if (FTransaction && FTransaction->Active())
                    FTransaction->Commit();
                break;
            case pkRollback:
                if (FTransaction && FTransaction->Active())
                    FTransaction->Rollback();
                break;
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
    FDDLStatement->SetTransaction(transaction);
    if (!transaction->Active())
        transaction->Start();
    FDDLStatement->SetSQL(text);
    FDDLStatement->Execute();
    if (AutoDDL)
        FDDLTransaction->Commit();
}

void TpOrvFIBScript::RunDML(const std::string& text)
{
    StartMainTransaction();
    if (!FDMLStatement)
        FDMLStatement = std::make_unique<TFbStatement>(FDatabase, FTransaction);
    FDMLStatement->Close();

    std::string name;
    std::string sql = text;
    const std::size_t blob = sql.find(":BLOB");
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
    FDMLStatement->Execute();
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
        if (FDatabase && FDatabase->SQLDialect != SQLDialect)
            Reconnect([this](TFbConnection& db) { db.SQLDialect = SQLDialect; });
    } else if (SameText(what, "NAMES")) {
        FNames = Word(words, 3);
        if (FDatabase)
            Reconnect([this](TFbConnection& db) { db.CharSet = FNames; });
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
    db.DatabaseName = DatabaseName.empty() ? Unquote(WordAsWritten(words, 2, FStatementText)) : DatabaseName;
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
    const std::string name = DatabaseName.empty() ? Unquote(WordAsWritten(words, 3, text)) : DatabaseName;

    std::string options;
    std::size_t i = 4; // one-based index of the word reached
    while (i + 1 <= words.size()) {
        const std::size_t before = i;
        if (i + 1 <= words.size() && SameText(Word(words, i), "USER")) {
            db.UserName = Unquote(Word(words, i + 1));
            options += "USER " + QuoteLiteral(db.UserName) + "\r\n";
            i += 2;
        }
        if (i + 1 <= words.size() && SameText(Word(words, i), "PASSWORD")) {
            db.Password = Unquote(Word(words, i + 1));
            options += "password " + QuoteLiteral(db.Password) + "\r\n";
            i += 2;
        }
        if (i + 1 <= words.size() && SameText(Word(words, i), "PAGE_SIZE")) {
            options += "PAGE_SIZE=" + Word(words, i + 1) + "\r\n";
            i += 2;
        }
        if (i + 3 <= words.size() && SameText(Word(words, i), "DEFAULT") && SameText(Word(words, i + 1), "CHARACTER")
            && SameText(Word(words, i + 2), "SET")) {
            options += "DEFAULT CHARACTER SET " + Unquote(Word(words, i + 3)) + "\r\n";
            i += 4;
        }
        // A word that begins no option is passed over.
        if (i == before)
            ++i;
    }

    db.SQLDialect = SQLDialect;
    db.DatabaseName = name;
    try {
        db.CreateDatabase("CREATE DATABASE " + QuoteLiteral(name) + " " + options);
        if (!FNames.empty()) {
            db.Disconnect();
            db.CharSet = FNames;
            db.Connect();
        }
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
    for (std::size_t i = 3; i <= words.size(); ++i)
        checkString += words[i - 1] + " ";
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
            FParser.ReportError(EndifError(), std::string());
        else
            FBlocks.pop_back();
    }
    FSkipping = !FBlocks.empty() && !FBlocks.back().second;
}

} // namespace krk
