// check: one table of small faulty projects, each with the exact finding
// lines and exit code expected; a clean project says nothing. The steps
// are cut by the real statement parser.

#include "ToolTestSupport.h"

#include "app/ProjectCheck.h"
#include "project/ProjectStore.h"

#include <gmock/gmock.h>

#include <optional>
#include <set>

using namespace krk;
using namespace krk::tooltest;
using ::testing::ElementsAreArray;

namespace {

// Converts a UTF-8 literal to the cp1250 bytes the project entries are written in here.
std::string Cp(const char* utf8)
{
    return Utf8ToCp1250(utf8);
}

// One step for WriteProject.
struct TStepContent {
    std::string Name;
    std::optional<std::string> Script; // none: no script entry
    std::string Key = {};               // empty: P1, P2, ... by position
};

// A whole project: its steps, the definition list, raw extra entries, and an optional values list
// that replaces the generated one.
struct TProjectContent {
    std::vector<TStepContent> Steps;
    std::string Definitions = "WERSJA\r\n";
    std::vector<projecttool::TRawEntry> Extra = {};
    std::string Values = {}; // empty: every definition on
};

// Key of the one external file WriteProject always adds. Clean names it with :BLOB, so it is never
// reported as unused.
const std::string kBlobKey = "0CC175B9C0F1B6A831C399E269772661";

// Builds the list entries, one script entry per step that has a script, the definitions and their
// values, and one external file. It then appends Extra and writes everything as one project file.
void WriteProject(const std::string& path, const TProjectContent& content)
{
    std::vector<projecttool::TRawEntry> entries;
    std::set<std::string> written; // an entry given in Extra replaces the one made here
    // Extra names are taken first, so add skips any generated entry of the same name.
    for (const auto& e : content.Extra)
        written.insert(e.Name);
    auto add = [&](projecttool::TRawEntry e) {
        if (written.insert(e.Name).second)
            entries.push_back(std::move(e));
    };
    std::string names, keys, values;
    for (std::size_t i = 0; i < content.Steps.size(); ++i) {
        const TStepContent& s = content.Steps[i];
        // A step without a key gets P and its position counted from 1, so the third step is P3 and
        // its script is P3.sql.
        const std::string key = s.Key.empty() ? "P" + std::to_string(i + 1) : s.Key;
        names += s.Name + "\r\n";
        keys += key + "\r\n";
        // A step with no script gets no entry. This is how the missing-script case is made.
        if (s.Script)
            add({ScriptEntryName(key), {}, *s.Script, {}});
    }
    // One "1" per definition line, so every definition is on unless Values replaces the whole
    // list.
    for (std::size_t i = 0; i < SplitLines(content.Definitions).size(); ++i)
        values += "1\r\n";
    if (!content.Values.empty())
        values = content.Values;
    add({StepNamesEntry, {}, names, {}});
    add({StepKeysEntry, {}, keys, {}});
    add({DefinitionsEntry, {}, content.Definitions, {}});
    add({DefinitionValuesEntry, {}, values, {}});
    // The second field is the file name the check prints beside the key, as in "(a.txt)".
    add({kBlobKey + ".HASH", "a.txt", "a", {}});
    for (const auto& e : content.Extra)
        entries.push_back(e);
    projecttool::WriteProjectFile(entries, path, true);
}

// A step that uses the project's external file, so that only the faults
// a case adds are found.
TStepContent Clean(std::string name = "Dane [1.0]")
{
    // CONNECT comes first so INSERT has a database. The :BLOB names the external file WriteProject
    // adds. The $IFDEF block uses the default definition WERSJA and holds a COMMIT.
    return {std::move(name), "CONNECT 'x.fdb';\r\nINSERT INTO T (B) VALUES (:BLOB \"" + kBlobKey + "\");\r\n"
                             "$IFDEF WERSJA;\r\nCOMMIT;\r\n$ENDIF;\r\n"};
}

// Each case writes the same P.upr again and runs check on it. The exit code and the exact output
// lines are compared, with the project path cut to P.upr.
TEST(Check, FaultyProjectsGiveTheirFindingLines)
{
    // Notable cases follow. Version tags are compared with the highest earlier tag, so only C
    // warns: D equals C, and B has no tag. O1.sql belongs to step 1 and is not reported. JEST.SQL
    // gets the same relative-name warning as jest.sql rather than "does not exist".
    const struct {
        // Case name, shown by SCOPED_TRACE when a case fails.
        const char* what;
        TProjectContent content;
        // In the table, the clean project exits 0, each case with only warnings exits 1, and each
        // case with an error or an unopenable project exits 2.
        int code;
        // Expected stdout lines, in order. Step names written in cp1250 are printed in UTF-8. An
        // empty list together with code 2 means one general error line whose text is not fixed.
        std::vector<std::string> findings;
    } cases[] = {
        {"clean", {{Clean(), {"Bez tagu", "COMMIT;"}, Clean("Nowsze [1.0.1]")}}, 0, {}},
        {"a statement the parser refuses",
         {{Clean(), {Cp("Zły"), "COMMIT;\r\n\r\nFOO BAR;\r\nSET TERM;\r\n"}}},
         2,
         {"P.upr: step 2 \"Z\xC5\x82y\": line 3: error: Invalid statement: FOO BAR",
          "P.upr: step 2 \"Z\xC5\x82y\": line 4: error: Invalid statement: SET TERM"}},
        {"an unclosed comment",
         {{{"K", "COMMIT;\r\n/* never closed\r\nCOMMIT;\r\n"}, Clean()}},
         2,
         {"P.upr: step 1 \"K\": line 2: error: Invalid Comment"}},
        {"unbalanced blocks",
         {{{"B", "$IFDEF WERSJA;\r\n$IFCHECK PARAM X = '1';\r\nCOMMIT;\r\n$ENDIF;\r\n"}, {"C", "$ENDIF;\r\n"}, Clean()}},
         2,
         {"P.upr: step 1 \"B\": line 1: error: $IFDEF without $ENDIF",
          "P.upr: step 2 \"C\": line 1: error: $ENDIF without an opening $IFDEF, $IFNDEF, $IFCHECK or $IFNCHECK"}},
        {"a definition the project lacks",
         {{{"D", "$IFNDEF Nieznana ;\r\nCOMMIT;\r\n$ENDIF;\r\n"}, Clean()}},
         1,
         {"P.upr: step 1 \"D\": line 1: warning: the definition Nieznana is not defined in the project"}},
        {"a :BLOB key the archive lacks",
         {{Clean(), {"E", "CONNECT 'x.fdb';\r\nINSERT INTO T (B)\r\n VALUES (:BLOB \"FFFF\");\r\n"}}},
         2,
         {"P.upr: step 2 \"E\": line 2: error: :BLOB \"FFFF\" names an external file that the project does not hold"}},
        {"a key twice and a step without its script",
         {{Clean(), {"Drugi", "COMMIT;", "P1"}, {"Trzeci", std::nullopt}}},
         2,
         {"P.upr: step 2 \"Drugi\": error: the key P1 is also the key of step 1",
          "P.upr: step 3 \"Trzeci\": error: the project holds no script entry \"P3.sql\""}},
        {"version tags that go down",
         {{Clean("A [1.2]"), {"B", "COMMIT;"}, Clean("C [1.1.9]"), Clean("D [1.1.9]")}},
         1,
         {"P.upr: step 3 \"C [1.1.9]\": warning: the version tag [1.1.9] is lower than [1.2] of step 1"}},
        {"entries no step uses",
         {{Clean()}, "WERSJA\r\n",
          {{"O77.sql", {}, "old", {}}, {"K77.sql", {}, "old", {}}, {"O1.sql", {}, "mine", {}},
           {"ABCD.HASH", "notatki.txt", "x", {}}}},
         1,
         {"P.upr: warning: the description entry \"O77.sql\" belongs to no step",
          "P.upr: warning: the comment entry \"K77.sql\" belongs to no step",
          "P.upr: warning: the external file \"ABCD\" (notatki.txt) is named by no :BLOB"}},
        {"INPUT of a file that is not beside the project",
         {{{"I", "INPUT 'brak.sql';\r\nINPUT 'jest.sql';\r\nINPUT 'JEST.SQL';\r\n"}, Clean()}},
         1,
         {"P.upr: step 1 \"I\": line 1: warning: the INPUT file \"brak.sql\" does not exist beside the project",
          "P.upr: step 1 \"I\": line 2: warning: the INPUT file \"jest.sql\" is named relative to the folder the batch "
          "starts in: it is found only when the batch starts in the project's folder",
          "P.upr: step 1 \"I\": line 3: warning: the INPUT file \"JEST.SQL\" is named relative to the folder the batch "
          "starts in: it is found only when the batch starts in the project's folder"}},
        {"-- lines that hold a quote or the terminator",
         {{{"Q", "-- it's a note\r\nCOMMIT;\r\n"},
           {"M", "-- drop it;\r\nCOMMIT;\r\nSET TERM ^ ;\r\n-- now ; is harmless\r\n-- but ^\r\nSET TERM ; ^\r\n"},
           Clean()}},
         2,
         {"P.upr: step 1 \"Q\": line 1: error: Invalid statement: -- it's a note",
          "P.upr: step 1 \"Q\": line 1: error: the statement runs to the end of the step inside a string (') that is "
          "never closed: -- it's a note",
          "P.upr: step 1 \"Q\": line 1: warning: \"--\" starts no comment here: the quote after it counts",
          "P.upr: step 2 \"M\": line 1: error: Invalid statement: -- drop it",
          "P.upr: step 2 \"M\": line 1: warning: \"--\" starts no comment here: the terminator \";\" in this line ends a statement",
          "P.upr: step 2 \"M\": line 4: error: Invalid statement: -- now ; is harmless",
          "P.upr: step 2 \"M\": line 5: warning: \"--\" starts no comment here: the terminator \"^\" in this line ends a statement"}},
        {"the end of a step inside a string or a comment",
         {{{"S", "CONNECT 'x.fdb';\r\nINSERT INTO T VALUES ('abc);\r\n"},
           {"C", "CONNECT 'x.fdb';\r\nINSERT INTO T VALUES (1) /* note;\r\nCOMMIT;\r\n"},
           {"Q", "CONNECT 'x.fdb';\r\nINSERT INTO T VALUES (q'{it's}');\r\nCOMMIT;\r\n"},
           Clean()}},
         2,
         {"P.upr: step 1 \"S\": line 2: error: the statement runs to the end of the step inside a string (') that is "
          "never closed: INSERT INTO T VALUES ('abc);",
          "P.upr: step 2 \"C\": line 2: error: the statement runs to the end of the step inside a block comment "
          "(\"/*\") that is never closed: INSERT INTO T VALUES (1) /* note;",
          "P.upr: step 3 \"Q\": line 2: error: the statement runs to the end of the step inside a string (') that is "
          "never closed: INSERT INTO T VALUES (q'{it's}');"}},
        {"SET TERM left in force, and -- in the middle of a line",
         {{{"T", "CONNECT 'x.fdb';\r\nSET TERM ^ ;\r\nINSERT INTO T VALUES (1);\r\nCOMMIT;\r\n"},
           {"D", "CONNECT 'x.fdb';\r\nINSERT INTO T VALUES (1); -- it's done\r\nCOMMIT;\r\n"},
           Clean()}},
         2,
         {"P.upr: step 1 \"T\": line 3: error: SET TERM ^ is still in force: the statements ended by \";\" run to the "
          "end of the step as one statement: INSERT INTO T VALUES (1);",
          "P.upr: step 2 \"D\": line 2: error: Invalid statement: -- it's done",
          "P.upr: step 2 \"D\": line 2: error: the statement runs to the end of the step inside a string (') that is "
          "never closed: -- it's done",
          "P.upr: step 2 \"D\": line 2: warning: \"--\" starts no comment here: the quote after it counts"}},
        {"no database yet, and a lower-case :blob",
         {{{"N", "INSERT INTO T VALUES (1);\r\nCOMMIT;\r\nCONNECT 'x.fdb';\r\nDELETE FROM T;\r\n"},
           {"L", "CONNECT 'x.fdb';\r\nINSERT INTO T (B) VALUES (:blob \"" + kBlobKey + "\");\r\nCOMMIT;\r\n"},
           Clean()}},
         2,
         {"P.upr: step 1 \"N\": line 1: error: the statement needs a database, and no CONNECT or CREATE DATABASE comes "
          "before it in this step: INSERT INTO T VALUES (1)",
          "P.upr: step 2 \"L\": line 2: error: \":BLOB\" must be written in capitals: the executor reads no external "
          "file for it and the server gets the quoted name: INSERT INTO T (B) VALUES (:blob \"0CC175B9C0F1B6A831C399E2..."}},
        {"what the batch runs fine",
         {{{"W", "CONNECT 'x.fdb';\r\n$IFNDEF WERSJA;\r\nINSERT INTO T (B) VALUES (:BLOB \"FFFF\");\r\n$ENDIF;\r\n"
                 "INSERT INTO T VALUES ('a\r\n-- b; c\r\n');\r\nCOMMIT /* x\r\n-- it's; \r\n*/;\r\n"},
           Clean()}},
         1,
         {"P.upr: step 1 \"W\": line 3: warning: :BLOB \"FFFF\" names an external file that the project does not hold "
          "(in a block that is off with the project's definitions)"}},
        {"uncommitted changes before a new connection",
         {{{"R", "CONNECT 'x.fdb';\r\nINSERT INTO T VALUES (1);\r\nSET NAMES WIN1250;\r\nUPDATE T SET A = 2;\r\n"
                 "CONNECT 'x.fdb';\r\nDELETE FROM T;\r\nCOMMIT;\r\nCONNECT 'x.fdb';\r\n"},
           Clean()}},
         1,
         {"P.upr: step 1 \"R\": line 3: warning: SET NAMES connects again and rolls back the changes made since line 2: "
          "put a COMMIT before it",
          "P.upr: step 1 \"R\": line 5: warning: CONNECT connects again and rolls back the changes made since line 4: "
          "put a COMMIT before it"}},
        {"a quote in a step name, and entries that differ only in case",
         {{Clean(), {"A\": line 9: warning: fake", "COMMIT;\r\nFOO;\r\n"}}, "WERSJA\r\n",
          {{"abcd.HASH", {}, "x", {}}, {"ABCD.hash", {}, "y", {}}}},
         2,
         {"P.upr: step 2 \"A\xE2\x9F\xA8" "22\xE2\x9F\xA9: line 9: warning: fake\": line 2: error: Invalid statement: FOO",
          "P.upr: warning: the external file \"abcd\" is named by no :BLOB",
          "P.upr: warning: the external file \"ABCD\" is named by no :BLOB",
          "P.upr: warning: the entries \"abcd.HASH\" and \"ABCD.hash\" differ only in case: a lookup of a third "
          "spelling finds either"}},
        {"a project the program cannot open",
         {{Clean()}, "WERSJA\r\n", {{"DefinicjeWarunkoweW.lst", {}, "tak\r\n", {}}}},
         2,
         {}},
    };
    TTempFolder t("krk-projecttool");
    // Written beside P.upr, so only the INPUT cases naming it find an existing file.
    WriteBytes(t / "jest.sql", "COMMIT;\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = t / "P.upr";
        WriteProject(path, c.content);
        // Runs the tool's check command on the file and collects the exit code and both outputs.
        auto r = Tool({"check", path});
        EXPECT_EQ(r.Code, c.code) << r.Out << r.Err;
        std::vector<std::string> lines = Lines(r.Out);
        // The temp path differs on every run, so it is replaced with P.upr before comparing.
        for (auto& line : lines)
            if (line.compare(0, path.size(), path) == 0)
                line = "P.upr" + line.substr(path.size());
        // The unopenable project gives exactly one line, with no step, starting with "error:".
        if (c.findings.empty() && c.code == 2) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_THAT(lines[0], ::testing::StartsWith("P.upr: error: "));
        } else
            EXPECT_THAT(lines, ElementsAreArray(c.findings));
        // Every finding goes to stdout, and stderr stays empty.
        EXPECT_EQ(r.Err, "");
    }
}

// Faults inside INPUT files are found where the batch meets them; an entry
// over the size limit is an error.
TEST(Check, InputFilesAndTheSizeLimit)
{
    TTempFolder t("krk-projecttool");
    // Each file has one fault: an invalid second line, a SET TERM left in force, an unclosed
    // comment, or a stray $ENDIF.
    WriteBytes(t / "bad.sql", "COMMIT;\r\nFOO BAR;\r\n");
    WriteBytes(t / "term.sql", "SET TERM ^ ;\r\n");
    WriteBytes(t / "open.sql", "COMMIT;\r\n/* never closed\r\n");
    WriteBytes(t / "endif.sql", "$ENDIF;\r\n");
    const std::string dir = t.Path();
    // Uses an absolute INPUT path so that no relative-name warning is added. An optional statement
    // follows the INPUT before the COMMIT.
    auto input = [&](const std::string& name, const std::string& after = {}) -> TStepContent {
        return {"I", "CONNECT 'x.fdb';\r\nINPUT '" + dir + "/" + name + "';\r\n" + after + "COMMIT;\r\n"};
    };
    WriteProject(t / "P.upr", {{input("bad.sql"), input("open.sql"), input("endif.sql"),
                                input("term.sql", "INSERT INTO T VALUES (1);\r\n"), input("none.sql"), Clean()}});
    auto r = Tool({"check", t / "P.upr"});
    EXPECT_EQ(r.Code, 2);
    auto step = [&](int n) { return (t / "P.upr") + ": step " + std::to_string(n) + " \"I\": line "; };
    EXPECT_THAT(Lines(r.Out),
                ElementsAreArray({step(1) + "2: error: in the INPUT file \"" + dir + "/bad.sql\" (line 2): Invalid "
                                            "statement: FOO BAR",
                                  step(2) + "2: error: Invalid Comment",
                                  step(3) + "2: error: in the INPUT file \"" + dir + "/endif.sql\" (line 1): $ENDIF "
                                            "without an opening $IFDEF, $IFNDEF, $IFCHECK or $IFNCHECK",
                                  step(4) + "3: warning: the INPUT file \"" + dir + "/term.sql\" leaves SET TERM ^ in "
                                            "force for the rest of the step",
                                  step(4) + "3: error: SET TERM ^ is still in force: the statements ended by \";\" run "
                                            "to the end of the step as one statement: INSERT INTO T VALUES (1);",
                                  step(5) + "2: error: the INPUT file \"" + dir + "/none.sql\" does not exist"}));

    projecttool::TOpenedProject p(t / "P.upr");
    // The fourth member is the size limit. Clean's script in step 6 (P6.sql) is 122 bytes: 18 for
    // CONNECT, 70 for the INSERT, and 16, 9 and 9 for the $IFDEF, COMMIT and $ENDIF lines.
    TCheckContext context{&p.Project, p.Archive.get(), p.ProjectFolder, 110};
    std::vector<std::string> texts;
    for (const auto& f : CheckProject(context))
        if (f.Step == 0)
            texts.push_back(f.Text);
    // With the limit, Clean's :BLOB no longer counts, so the external file is reported as unused.
    // The run above with the default limit does not report it.
    EXPECT_THAT(texts, ElementsAreArray({"the entry \"P6.sql\" has 122 bytes, more than the batch reads (110)", "the external file \"0CC175B9C0F1B6A831C399E269772661\" (a.txt) is named by no :BLOB"}));
}

// The editor's use: the text being edited, checked as a step of the project.
TEST(Check, OneStepTextAsTheEditorHasIt)
{
    TTempFolder t("krk-projecttool");
    WriteProject(t / "P.upr", {{Clean("Dane [1.0]")}});
    projecttool::TOpenedProject p(t / "P.upr");
    TCheckContext context{&p.Project, p.Archive.get(), p.ProjectFolder};
    // The text given replaces the stored script, and a correct one gives no findings.
    EXPECT_TRUE(CheckStep("CONNECT 'x.fdb';\r\nCOMMIT;\r\n", context, 0).empty());
    const auto findings = CheckStep("CONNECT 'x.fdb';\r\nCOMMIT;\r\nINSERT INTO T VALUES ('x);\r\n", context, 0);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Step, 1);
    EXPECT_EQ(findings[0].StepName, "Dane [1.0]");
    EXPECT_EQ(findings[0].Line, 3);
    EXPECT_TRUE(findings[0].Error);
}

// The editor checks on a thread of its own with the entry names copied
// instead of the archive: the findings are the archive's.
TEST(Check, OneStepWithTheEntryNamesAloneFindsWhatTheArchiveFinds)
{
    TTempFolder t("krk-projecttool");
    WriteProject(t / "P.upr", {{Clean("Dane [1.0]")}});
    projecttool::TOpenedProject p(t / "P.upr");
    const TCheckContext withArchive{&p.Project, p.Archive.get(), p.ProjectFolder};
    // With no archive, the check looks the :BLOB keys up in EntryNames, which here hold only the
    // *.HASH names.
    TCheckContext withNames{&p.Project, nullptr, p.ProjectFolder};
    withNames.EntryNames = p.Archive->EntryNames("*.HASH");
    const std::string head = "CONNECT 'x.fdb';\r\nINSERT INTO T (B) VALUES (:BLOB \"";
    const std::string lower = AnsiLowerCase(kBlobKey);
    // The key as written, its lower-case spelling and an unknown key must all give the same
    // findings both ways. Only FFFF gives any.
    for (const std::string& key : {kBlobKey, lower, std::string("FFFF")}) {
        const std::string script = head + key + "\");\r\nCOMMIT;\r\n";
        const auto expected = CheckStep(script, withArchive, 0);
        const auto found = CheckStep(script, withNames, 0);
        ASSERT_EQ(found.size(), expected.size()) << key;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].Line, expected[i].Line) << key;
            EXPECT_EQ(found[i].Text, expected[i].Text) << key;
        }
        EXPECT_EQ(found.empty(), key != "FFFF") << key;
    }
}

#ifdef KROKOWNIK_PROGRAM
// Each script through check and through the batch run on a new embedded
// database: the check finds an error exactly when the batch fails.
TEST(Check, AgreesWithTheBatchRun)
{
    TTempFolder t("krk-projecttool");
    const std::string dir = t.Path();
    WriteBytes(t / "bad.sql", "FOO BAR;\r\n");
    WriteBytes(t / "term.sql", "SET TERM ^ ;\r\n");
    WriteBytes(t / "open.sql", "INSERT INTO T (A) VALUES (1);\r\n/* never closed\r\n");
    WriteBytes(t / "good.sql", "INSERT INTO T (A) VALUES (1);\r\n");
    fs::create_directories(t / "bin");
    fs::copy_file(KROKOWNIK_PROGRAM, t / "bin/krokownik");
    const std::string blob = "INSERT INTO T (B) VALUES (:BLOB \"" + kBlobKey + "\");\r\n";
    const struct {
        const char* what;
        std::string script; // {db} stands for the row's database
        bool fails;
    } rows[] = {
        {"clean", "CONNECT '{db}';\r\nINSERT INTO T (A) VALUES (1);\r\n" + blob + "COMMIT;\r\n", false},
        {"an unterminated string", "CONNECT '{db}';\r\nINSERT INTO T (A) VALUES ('1);\r\n", true},
        {"a comment open at the end", "CONNECT '{db}';\r\nINSERT INTO T (A) VALUES (1) /* x;\r\nCOMMIT;\r\n", true},
        {"a leading comment open at the end", "CONNECT '{db}';\r\nCOMMIT;\r\n/* x\r\n", true},
        {"SET TERM left in force", "CONNECT '{db}';\r\nSET TERM ^ ;\r\nINSERT INTO T (A) VALUES (1);\r\nCOMMIT;\r\n", true},
        {"SET TERM set back", "CONNECT '{db}';\r\nSET TERM ^ ;\r\nINSERT INTO T (A) VALUES (1)^\r\nSET TERM ; ^\r\nCOMMIT;\r\n", false},
        {"no connection", "INSERT INTO T (A) VALUES (1);\r\nCOMMIT;\r\n", true},
        {"a COMMIT needs none", "COMMIT;\r\nCONNECT '{db}';\r\nCOMMIT;\r\n", false},
        {"a q-string with a quote", "CONNECT '{db}';\r\nINSERT INTO T (A) VALUES (CHAR_LENGTH(q'{it's}'));\r\nCOMMIT;\r\n", true},
        {"-- with a quote after a statement", "CONNECT '{db}';\r\nINSERT INTO T (A) VALUES (1); -- it's\r\nCOMMIT;\r\n", true},
        {"a lower-case :blob", "CONNECT '{db}';\r\nINSERT INTO T (B) VALUES (:blob \"" + kBlobKey + "\");\r\nCOMMIT;\r\n", true},
        {"a missing file in a block that is off",
         "CONNECT '{db}';\r\n$IFDEF WYL;\r\nINSERT INTO T (B) VALUES (:BLOB \"FFFF\");\r\n$ENDIF;\r\n" + blob + "COMMIT;\r\n", false},
        {"a missing file in a block that is on",
         "CONNECT '{db}';\r\n$IFDEF WERSJA;\r\nINSERT INTO T (B) VALUES (:BLOB \"FFFF\");\r\n$ENDIF;\r\n" + blob + "COMMIT;\r\n", true},
        {"-- inside a string and a comment",
         "CONNECT '{db}';\r\nINSERT INTO T (A) VALUES (CHAR_LENGTH('a\r\n-- b; c\r\n'));\r\n" + blob +
             "COMMIT /* x\r\n-- it's; \r\n*/;\r\n", false},
        {"a stray $ENDIF", "CONNECT '{db}';\r\n" + blob + "$ENDIF;\r\nCOMMIT;\r\n", true},
        {"a statement the parser refuses", "CONNECT '{db}';\r\n" + blob + "FOO BAR;\r\n", true},
        {"INPUT of a good file", "CONNECT '{db}';\r\nINPUT '" + dir + "/good.sql';\r\n" + blob + "COMMIT;\r\n", false},
        {"INPUT of a bad file", "CONNECT '{db}';\r\nINPUT '" + dir + "/bad.sql';\r\nCOMMIT;\r\n", true},
        {"INPUT of a file that leaves SET TERM",
         "CONNECT '{db}';\r\nINPUT '" + dir + "/term.sql';\r\nINSERT INTO T (A) VALUES (1);\r\nCOMMIT;\r\n", true},
        {"INPUT of a file with an open comment", "CONNECT '{db}';\r\nINPUT '" + dir + "/open.sql';\r\nCOMMIT;\r\n", true},
        {"INPUT of a missing file", "CONNECT '{db}';\r\nINPUT '" + dir + "/none.sql';\r\nCOMMIT;\r\n", true},
        {"changes before SET NAMES", "CONNECT '{db}';\r\nINSERT INTO T (A) VALUES (1);\r\nSET NAMES WIN1250;\r\n" + blob +
             "COMMIT;\r\n", false},
    };
    // n numbers each row's database and project files, so every row starts from a new database.
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string db = t / ("row" + std::to_string(++n) + ".fdb");
        std::string script = row.script;
        // Every {db} is replaced with the row's database path.
        for (std::size_t at; (at = script.find("{db}")) != std::string::npos;)
            script.replace(at, 4, db);
        const std::string upr = t / ("row" + std::to_string(n) + ".upr");
        // Step Baza creates the database and table T, and step Krok runs the row's script. WERSJA
        // is on and WYL is off (values 1 and 0).
        WriteProject(upr, {{{"Baza", "CREATE DATABASE '" + db + "' DEFAULT CHARACTER SET WIN1250;\r\n"
                                     "CREATE TABLE T (A INTEGER, B BLOB SUB_TYPE 0);\r\nCOMMIT;\r\n"},
                            {"Krok", script}},
                           "WERSJA\r\nWYL\r\n", {}, "1\r\n0\r\n"});
        auto check = Tool({"check", upr});
        // Only exit code 2 counts as errors. A row with warnings alone, such as changes before SET
        // NAMES, is expected to pass.
        const bool errors = check.Code == 2;
        // Runs from the temp folder, so relative names resolve there. DISPLAY is unset and the
        // offscreen platform is used, so no display is needed. Only the exit code is kept.
        const int batch = RunShell("cd " + ShellQuote(dir) + " && env -u DISPLAY QT_QPA_PLATFORM=offscreen " +
                                   ShellQuote(t / "bin/krokownik") + " /AUTORUN /SILENT /SCRIPTNAME " + ShellQuote(upr) +
                                   " >/dev/null 2>&1");
        EXPECT_EQ(errors, row.fails) << check.Out;
        EXPECT_EQ(batch != 0, row.fails) << "exit code " << batch;
    }
}
#endif

TEST(Check, AFolderIsCheckedAsItsProject)
{
    TTempFolder t("krk-projecttool");
    WriteProject(t / "p.upr", {{Clean(), {Cp("Zły"), "FOO;\r\n"}}});
    // export writes the project out as a folder, and check then takes that folder as the project.
    ASSERT_EQ(Tool({"export", t / "p.upr", t / "dir"}).Code, 0);
    auto r = Tool({"check", t / "dir"});
    EXPECT_EQ(r.Code, 2);
    // The finding names the folder's path, and the cp1250 step name prints in UTF-8, as for the
    // archive.
    EXPECT_EQ(r.Out, (t / "dir") + ": step 2 \"Z\xC5\x82y\": line 1: error: Invalid statement: FOO\n");
}

} // namespace
