/*
 * Sets up the process-wide TSystemTools, which seeds rand, records the program's folder, title and
 * version, and owns the language tools. Also provides stream helpers for big-endian 32-bit
 * integers and zero-terminated text, plus string splitting and replacement. InitSystemTools must
 * run before SystemTools is used, and DoneSystemTools frees it.
 */
#include "support/SystemTools.h"

#include "support/LangTools.h"
#include "support/Stream.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#ifndef KROKOWNIK_VERSION_TEXT
#define KROKOWNIK_VERSION_TEXT ""
#endif

namespace krk {

TSystemTools* SystemTools = nullptr;

std::string ProgramFilePath()
{
    std::string buf(4096, '\0');
    // readlink adds no terminator; one byte is kept back and the string is cut to the length
    // returned.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

std::string ApplicationTitleOf(const std::string& programPath)
{
    // With no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is used.
    // "/usr/bin/MyTool.bin" becomes "Mytool": the extension goes, and only the letters after the
    // first are lowercased; a name that only begins with a dot is kept whole.
    std::string name = programPath.substr(programPath.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z')
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
    return name;
}

TSystemTools::TSystemTools()
{
    // Seed from the UTC time of day in milliseconds.
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // The seed lies between 0 and 86399999.
    auto msOfDay = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 86400000LL;
    std::srand(static_cast<unsigned>(msOfDay));

    std::string exe = ProgramFilePath();
    auto slash = exe.find_last_of('/');
    // AppDir keeps its trailing slash.
    AppDir = slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
    VersionText = std::string(KROKOWNIK_VERSION_TEXT).substr(0, 255);
    ApplicationTitle = ApplicationTitleOf(exe);
}

TSystemTools::~TSystemTools() = default;

void TSystemTools::StartLangTools()
{
    LangTools = std::make_unique<TLangTools>(ApplicationTitle, false);
    LangTools->SelectLanguage(SystemLocaleId());
    LangTools->Active = false;
}

void TSystemTools::ApplyTranslation(TTranslatableWindow& window)
{
    if (LangTools)
        LangTools->ApplyTranslation(window);
}

void TSystemTools::SelectLanguage(int localeId)
{
    if (LangTools)
        LangTools->SelectLanguage(localeId);
}

TSystemTools& InitSystemTools()
{
    if (!SystemTools) {
        SystemTools = new TSystemTools();
        // A failed start frees the instance and clears the pointer before rethrowing, so a later
        // call tries again.
        try {
            SystemTools->StartLangTools();
        } catch (...) {
            DoneSystemTools();
            throw;
        }
    }
    return *SystemTools;
}

void DoneSystemTools()
{
    delete SystemTools;
    SystemTools = nullptr;
}

void StreamWriteInt32(std::int32_t value, TStream& stream)
{
    auto v = static_cast<std::uint32_t>(value);
    // Most significant byte first: 0x01020304 is written as 01 02 03 04.
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    stream.WriteBuffer(b, 4);
}

std::int32_t StreamReadInt32(TStream& stream)
{
    unsigned char b[4];
    stream.ReadBuffer(b, 4); // fewer than 4 bytes left: EReadError
    std::uint32_t v = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    return static_cast<std::int32_t>(v);
}

void StreamWriteText(const std::string& text, TStream& stream)
{
    stream.WriteBuffer(text.data(), text.size());
    // One zero byte ends the text, so a text with a zero inside reads back cut short at it.
    stream.WriteBuffer("", 1);
}

std::string StreamReadText(TStream& stream)
{
    // A stream that ends before the terminating zero gives what was read.
    std::string out;
    char c;
    while (stream.Read(&c, 1) == 1 && c != '\0')
        out.push_back(c);
    return out;
}

std::string ExtractToken(std::string& source, char separator)
{
    // "a,b,c" with ',' returns "a" and leaves "b,c"; with no separator, the whole source is
    // returned and source is emptied.
    auto pos = source.find(separator);
    std::string token;
    if (pos == std::string::npos) {
        token.swap(source);
        return token;
    }
    token = source.substr(0, pos);
    source.erase(0, pos + 1);
    return token;
}

std::string ReplaceAll(const std::string& source, const std::string& search, const std::string& replacement)
{
    // An empty search returns the source unchanged, since it would match at every position.
    if (search.empty() || source.empty())
        return source;
    std::string out;
    out.reserve(source.size());
    std::size_t from = 0;
    // Matches are found left to right without overlap: "aaa" with "aa" replaced by "X" gives "Xa".
    for (;;) {
        auto hit = source.find(search, from);
        if (hit == std::string::npos)
            break;
        out.append(source, from, hit - from);
        out += replacement;
        from = hit + search.size();
    }
    out.append(source, from, std::string::npos);
    return out;
}

} // namespace krk
