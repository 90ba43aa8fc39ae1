#pragma once
// Records what a parser reports, one line per event, so a test compares the
// whole ordered story at once: "DML@3 text" for a statement (kind and the
// StatementLine it came with), "error@3 message | text" for an error.

#include "script/OrvFIBSQLParser.h"

#include <string>
#include <string_view>
#include <vector>

namespace krk::test {

inline const char* KindName(TOrvFIBParseKind kind)
{
    switch (kind) {
    case pkDDL: return "DDL";
    case pkDML: return "DML";
    case pkSet: return "Set";
    case pkConnect: return "Connect";
    case pkDropDatabase: return "DropDatabase";
    case pkCreateDatabase: return "CreateDatabase";
    case pkInput: return "Input";
    case pkEmpty: return "Empty";
    case pkTerm: return "Term";
    case pkError: return "Error";
    case pkCommit: return "Commit";
    case pkRollback: return "Rollback";
    case pkDirective: return "Directive";
    }
    return "?";
}

// "a\nb" -> {"a", "b"}: scripts in tests are written as one literal.
inline std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

struct TParserRecorder {
    std::vector<std::string> Log;
    // The words the parser held at each event.
    std::vector<std::vector<std::string>> Words;

    void Attach(TOrvFIBSQLParser& parser)
    {
        parser.OnParse = [this, &parser](void* sender, TOrvFIBParseKind kind, std::string text) {
            Log.push_back(std::string(KindName(kind)) + "@" + std::to_string(parser.StatementLine()) + " " + text);
            Words.push_back(parser.Words());
        };
        parser.OnError = [this, &parser](void* sender, std::string error, std::string text, std::int32_t line) {
            Log.push_back("error@" + std::to_string(line) + " " + error + " | " + text);
            Words.push_back(parser.Words());
        };
    }
};

// Parses a whole script with a fresh parser and returns the story.
inline std::vector<std::string> ParseAll(std::string_view script, const std::string& terminator = ";")
{
    TOrvFIBSQLParser parser;
    TParserRecorder recorder;
    recorder.Attach(parser);
    parser.Terminator = terminator;
    parser.SetScript(Lines(script));
    parser.Parse();
    return recorder.Log;
}

} // namespace krk::test
