// The statement parser on arbitrary bytes. The first byte picks the
// terminator and how the owner answers errors; the rest is the script, with
// an optional "\x01" separating the content that every INPUT statement
// reads (no file is ever opened). Beyond "no crash, no hang" the target
// checks what the parser promises its owner.

#include "script/OrvFIBSQLParser.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> SplitLines(std::string_view text)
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

class TFuzzParser : public krk::TOrvFIBSQLParser {
public:
    std::vector<std::string> InputFile;
    bool InputMissing = false;

protected:
    std::string ResolveInputFile(const std::string& fileName) override { return fileName; }
    std::vector<std::string> ReadInputFile(const std::string& path) override
    {
        if (InputMissing)
            throw std::runtime_error("Cannot open file \"" + path + "\"");
        return InputFile;
    }
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

void CheckWords(const std::vector<std::string>& words)
{
    for (const std::string& w : words)
        Check(!w.empty() && !IsBlank(w.front()) && !IsBlank(w.back()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t options = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view script = rest;
    std::string_view input;
    if (std::size_t sep = rest.find('\x01'); sep != std::string_view::npos) {
        script = rest.substr(0, sep);
        input = rest.substr(sep + 1);
    }

    static const char* const terminators[] = {";", "^", "!!", "GO", "*/", "'", "", " ;"};
    TFuzzParser parser;
    parser.Terminator = terminators[options & 7];
    parser.InputFile = SplitLines(input);
    parser.InputMissing = (options & 8) != 0;
    // 0: errors ignored; 1: errors pause, the owner resumes afterwards;
    // 2: errors pause and resume at once inside the callback (nested).
    const int mode = (options >> 4) % 3;
    int nested = 0;

    parser.OnParse = [&](void* sender, krk::TOrvFIBParseKind kind, std::string text) {
        Check(sender == &parser);
        Check(kind != krk::pkEmpty && kind != krk::pkError && kind != krk::pkInput);
        Check(parser.StatementLine() >= 0 && parser.StatementLine() <= parser.ScriptLine());
        CheckWords(parser.Words());
        if (kind == krk::pkTerm)
            Check(parser.Words().size() == 3 && text == parser.Words()[2]);
    };
    parser.OnError = [&](void* sender, std::string error, std::string text, std::int32_t line) {
        Check(sender == &parser);
        Check(line == parser.StatementLine());
        CheckWords(parser.Words());
        if (mode == 0)
            return;
        parser.SetPaused(true);
        if (mode == 2 && nested < 64) {
            ++nested;
            parser.SetPaused(false);
            --nested;
        }
    };

    parser.SetScript(SplitLines(script));
    parser.Parse();
    for (int resumes = 0; parser.Paused() && resumes < 100000; ++resumes)
        parser.SetPaused(false);
    if (!parser.Paused())
        Check(parser.ScriptLine() == static_cast<std::int32_t>(parser.Script().size()));
    return 0;
}
