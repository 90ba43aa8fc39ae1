#pragma once
// Interface language files: choosing the file for a language, its font
// settings, and translating a window's texts from it. Windows are reached
// through TTranslatableWindow so that the engine stays free of the window
// toolkit; the editor library adapts its widgets to it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace krk {

class RAduzOvudUvi;
class TUiServices;

enum class TTextProperty { Caption, BtnCaption, FormCaption, Hint };
enum class TComponentKind { Other, Memo, RadioGroup, ComboBox, TreeView, ListBox };

// One named component of a window. Texts are Windows-1250 bytes.
class TTranslatableComponent {
public:
    virtual ~TTranslatableComponent() = default;

    virtual std::string Name() const = 0;
    virtual TComponentKind Kind() const { return TComponentKind::Other; }

    // The font, for controls that have one. The setters may throw.
    virtual bool HasFont() const { return false; }
    virtual std::string FontName() const { return {}; }
    virtual void SetFontName(const std::string& name) {}
    virtual void SetFontSize(int size) {}
    virtual void SetFontCharset(int charset) {}

    virtual bool HasText(TTextProperty which) const { return false; }
    virtual void SetText(TTextProperty which, const std::string& text) {}

    // Memo lines, list, combo box and radio group items, or tree nodes in
    // their absolute order, by the component's kind.
    virtual int LineCount() const { return 0; }
    virtual void SetLine(int index, const std::string& text) {}
    virtual int ItemIndex() const { return -1; }
    virtual void SetItemIndex(int index) {}
};

// A window: its own name, caption (TTextProperty::Caption) and font, and
// the components it owns in their order.
class TTranslatableWindow : public TTranslatableComponent {
public:
    virtual std::vector<TTranslatableComponent*> Components() = 0;
};

struct TFontProperty {
    std::uint8_t Charset = 1;
    std::string Name = "Arial";
    int Size = 8;
    bool ChangeFont = false;
    bool ChangeFontSize = false;
    bool ChangeCharset = true;
};

// Locale identifiers of the language abbreviations that name language
// files; see the table in LangTools.cpp.
constexpr int kLocaleUsEnglish = 0x0409;
// The three-letter abbreviation for a locale identifier; empty when the
// table does not know it.
std::string LanguageAbbreviation(int localeId);
// The locale identifier for a POSIX locale name such as "pl_PL.UTF-8";
// 0 when the language is not in the table.
int LocaleIdFromPosixName(const std::string& name);
// The language of the running process from LC_ALL, LC_MESSAGES or LANG
// (the first one set); US English when none names a known language.
int SystemLocaleId();

class TLangTools {
public:
    // name: a file name whose folder (if any) and base name the language
    // files take; without a folder they live in WritableAppDataDir().
    // ui shows the errors (a folder that cannot be made, a bad charset);
    // without it they go unseen.
    TLangTools(const std::string& name, bool compressed, TUiServices* ui = nullptr);
    // Writes the open language file back; errors are swallowed here.
    ~TLangTools();
    TLangTools(const TLangTools&) = delete;
    TLangTools& operator=(const TLangTools&) = delete;

    std::string Folder;
    std::string BaseName;
    int LanguageId = 0;
    bool Compressed = false;
    TFontProperty Font;
    bool Active = false;

    // The language file's full name; empty for a locale without an
    // abbreviation.
    std::string LanguageFileName(int localeId) const;
    // Language files are optional: one that cannot be read is ignored (the
    // custom file then starts empty), and one that cannot be written back
    // is left as it is. Neither stops the program.
    void SelectLanguage(int localeId);
    void ApplyTranslation(TTranslatableWindow& window);
    // Writes the open file back and closes it (throws when it cannot). A
    // custom file that could not be read is first moved aside under a new
    // name ("krokownik.CUS.damaged", ".damaged-2", ...), never overwritten.
    void ReleaseLanguageFile();
    RAduzOvudUvi* LanguageFile() { return file_.get(); }
    // The windows hand over their message boxes once they exist.
    void SetUi(TUiServices* ui) { ui_ = ui; }

private:
    std::string Read(const std::string& section, const std::string& key) const;
    void ApplyFont(TTranslatableComponent& target);

    void ShowError(const std::string& text);

    std::unique_ptr<RAduzOvudUvi> file_;
    std::string damaged_; // the open file's name when it could not be read
    TUiServices* ui_ = nullptr;
};

} // namespace krk
