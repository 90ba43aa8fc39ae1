#pragma once
// The program folder, its version text, and the small routines that read
// and write fixed-layout values in the project's files.

#include <cstdint>
#include <memory>
#include <string>

namespace krk {

class TStream;
class TLangTools;
class TTranslatableWindow;

class TSystemTools {
public:
    TSystemTools();
    ~TSystemTools();
    TSystemTools(const TSystemTools&) = delete;
    TSystemTools& operator=(const TSystemTools&) = delete;

    // Folder of the running program, ending in a path separator.
    std::string AppDir;
    // Folder prefix of window placement files; empty in this program.
    std::string PlacementDir;
    // The program's version as four numbers joined by ".".
    std::string VersionText;
    // Program file name without folder and extension: first character as it
    // is, the rest in lower case.
    std::string ApplicationTitle;
    // The interface language files; made by InitSystemTools.
    std::unique_ptr<TLangTools> LangTools;

    // Creates LangTools for the application title in the plain format,
    // selects the system's language and switches translating off. Throws
    // ECorruptFile for a damaged compressed language file.
    void StartLangTools();
    void ApplyTranslation(TTranslatableWindow& window);
    void SelectLanguage(int localeId);
};

// The one instance, created before any window and freed at exit.
extern TSystemTools* SystemTools;
// Creates the instance when there is none yet (the program's entry and the
// tests call it), with its language tools, and returns it.
TSystemTools& InitSystemTools();
void DoneSystemTools();

// Path of the running program file, resolved.
std::string ProgramFilePath();
// Title as the program derives it from its file name.
std::string ApplicationTitleOf(const std::string& programPath);

void StreamWriteInt32(std::int32_t value, TStream& stream);
std::int32_t StreamReadInt32(TStream& stream);
void StreamWriteText(const std::string& text, TStream& stream);
std::string StreamReadText(TStream& stream);

// Cuts the text before the first separator off source (the separator too).
std::string ExtractToken(std::string& source, char separator);
// Every occurrence of search replaced, left to right, without overlaps.
std::string ReplaceAll(const std::string& source, const std::string& search, const std::string& replacement);

} // namespace krk
