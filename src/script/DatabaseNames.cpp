/*
 * Finds the databases named by CONNECT and CREATE DATABASE statements in a step's script, and
 * decides whether two database names mean one database. The parser's callback runs once per
 * statement and reads that statement's word list; the name, user and password are taken by word
 * position and by keyword.
 */
#include "script/DatabaseNames.h"

#include "script/FbServices.h"
#include "script/OrvFIBSQLParser.h"
#include "support/Text.h"

#include <filesystem>

namespace krk {

namespace {

// Strips the first and last character when the word starts with a single or double quote.
std::string Unquote(const std::string& word)
{
    if (word.size() >= 2 && (word.front() == '\'' || word.front() == '"'))
        return word.substr(1, word.size() - 2);
    return word;
}

// Made absolute, then canonical as far as the path exists, so "db/../x.fdb" and "x.fdb" from the
// same folder meet; any file-system error falls back to the path as given.
std::string LocalKey(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : p.lexically_normal().string();
}

} // namespace

std::string WordAsWritten(const std::vector<std::string>& words, std::size_t index, const std::string& text)
{
    if (index >= words.size())
        return {};
    const std::string& word = words[index];
    // Only the last word is looked up in the text; every other word is returned as the parser
    // holds it.
    if (index + 1 != words.size())
        return word;
    const std::string tail = TrimRight(text);
    if (tail.size() >= word.size()) {
        std::string written = tail.substr(tail.size() - word.size());
        if (AnsiUpperCase(written) == word)
            return written;
    }
    return word;
}

std::vector<TNamedDatabase> NamedDatabases(const std::vector<std::string>& scriptLines)
{
    std::vector<TNamedDatabase> found;
    TOrvFIBSQLParser parser;
    parser.OnParse = [&](void*, TOrvFIBParseKind kind, std::string text) {
        if (kind != pkConnect && kind != pkCreateDatabase)
            return;
        const std::vector<std::string>& words = parser.Words();
        TNamedDatabase db;
        db.Create = kind == pkCreateDatabase;
        // In CONNECT the name stands at word 1; in CREATE DATABASE it stands at word 2.
        const std::size_t nameAt = db.Create ? 2 : 1;
        db.Name = Unquote(WordAsWritten(words, nameAt, text));
        // A keyword counts only when a word follows it, and ++i steps over the value so a password
        // spelled USER is not taken for a keyword.
        for (std::size_t i = nameAt + 1; i + 1 < words.size(); ++i) {
            if (SameText(words[i], "USER"))
                db.User = Unquote(WordAsWritten(words, ++i, text));
            else if (SameText(words[i], "PASSWORD"))
                db.Password = Unquote(WordAsWritten(words, ++i, text));
        }
        found.push_back(db);
    };
    parser.SetScript(scriptLines);
    try {
        parser.Parse();
    } catch (const std::exception&) {
        // The run reports what it cannot parse; the statements before count.
    }
    return found;
}

bool SameDatabase(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const TFbServiceTarget ta = ServiceTargetOf(a), tb = ServiceTargetOf(b);
    if (ta.Remote != tb.Remote)
        return false;
    if (ta.Remote)
        return SameText(ta.Manager, tb.Manager) && ta.Path == tb.Path;
    return LocalKey(a) == LocalKey(b);
}

} // namespace krk
