#include "support/LangTools.h"

#include "support/AppFolders.h"
#include "support/CompressedIni.h"
#include "support/Messages.h"
#include "support/Stream.h"
#include "support/SystemTools.h"
#include "support/Text.h"
#include "support/Ui.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace krk {

namespace {

// POSIX language (and territory) -> locale identifier -> the three-letter
// abbreviation that names the language file. A language alone takes its
// first row.
//
//   pl      PL  0x0415 PLK    en      US  0x0409 ENU    en GB 0x0809 ENG
//   en CA 0x1009 ENC          en AU 0x0C09 ENA          en IE 0x1809 ENI
//   en NZ 0x1409 ENZ          de DE 0x0407 DEU          de AT 0x0C07 DEA
//   de CH 0x0807 DES          fr FR 0x040C FRA          fr BE 0x080C FRB
//   fr CA 0x0C0C FRC          fr CH 0x100C FRS          es ES 0x0C0A ESN
//   es MX 0x080A ESM          it IT 0x0410 ITA          it CH 0x0810 ITS
//   nl NL 0x0413 NLD          nl BE 0x0813 NLB          pt BR 0x0416 PTB
//   pt PT 0x0816 PTG          cs CZ 0x0405 CSY          sk SK 0x041B SKY
//   hu HU 0x040E HUN          ru RU 0x0419 RUS          uk UA 0x0422 UKR
//   be BY 0x0423 BEL          lt LT 0x0427 LTH          lv LV 0x0426 LVI
//   et EE 0x0425 ETI          fi FI 0x040B FIN          sv SE 0x041D SVE
//   da DK 0x0406 DAN          nb NO 0x0414 NOR          nn NO 0x0814 NON
//   ro RO 0x0418 ROM          bg BG 0x0402 BGR          hr HR 0x041A HRV
//   sl SI 0x0424 SLV          sr RS 0x081A SRL          el GR 0x0408 ELL
//   tr TR 0x041F TRK          ja JP 0x0411 JPN          ko KR 0x0412 KOR
//   zh CN 0x0804 CHS          zh TW 0x0404 CHT
//
// "no" (the older name of Norwegian Bokmål) maps like "nb".
struct TLocaleRow {
    const char* language;
    const char* territory;
    int id;
    const char* abbreviation;
};

const TLocaleRow kLocales[] = {
    {"pl", "PL", 0x0415, "PLK"}, {"en", "US", 0x0409, "ENU"}, {"en", "GB", 0x0809, "ENG"},
    {"en", "CA", 0x1009, "ENC"}, {"en", "AU", 0x0C09, "ENA"}, {"en", "IE", 0x1809, "ENI"},
    {"en", "NZ", 0x1409, "ENZ"}, {"de", "DE", 0x0407, "DEU"}, {"de", "AT", 0x0C07, "DEA"},
    {"de", "CH", 0x0807, "DES"}, {"fr", "FR", 0x040C, "FRA"}, {"fr", "BE", 0x080C, "FRB"},
    {"fr", "CA", 0x0C0C, "FRC"}, {"fr", "CH", 0x100C, "FRS"}, {"es", "ES", 0x0C0A, "ESN"},
    {"es", "MX", 0x080A, "ESM"}, {"it", "IT", 0x0410, "ITA"}, {"it", "CH", 0x0810, "ITS"},
    {"nl", "NL", 0x0413, "NLD"}, {"nl", "BE", 0x0813, "NLB"}, {"pt", "BR", 0x0416, "PTB"},
    {"pt", "PT", 0x0816, "PTG"}, {"cs", "CZ", 0x0405, "CSY"}, {"sk", "SK", 0x041B, "SKY"},
    {"hu", "HU", 0x040E, "HUN"}, {"ru", "RU", 0x0419, "RUS"}, {"uk", "UA", 0x0422, "UKR"},
    {"be", "BY", 0x0423, "BEL"}, {"lt", "LT", 0x0427, "LTH"}, {"lv", "LV", 0x0426, "LVI"},
    {"et", "EE", 0x0425, "ETI"}, {"fi", "FI", 0x040B, "FIN"}, {"sv", "SE", 0x041D, "SVE"},
    {"da", "DK", 0x0406, "DAN"}, {"nb", "NO", 0x0414, "NOR"}, {"no", "NO", 0x0414, "NOR"},
    {"nn", "NO", 0x0814, "NON"}, {"ro", "RO", 0x0418, "ROM"}, {"bg", "BG", 0x0402, "BGR"},
    {"hr", "HR", 0x041A, "HRV"}, {"sl", "SI", 0x0424, "SLV"}, {"sr", "RS", 0x081A, "SRL"},
    {"el", "GR", 0x0408, "ELL"}, {"tr", "TR", 0x041F, "TRK"}, {"ja", "JP", 0x0411, "JPN"},
    {"ko", "KR", 0x0412, "KOR"}, {"zh", "CN", 0x0804, "CHS"}, {"zh", "TW", 0x0404, "CHT"},
};

// Renames a file that is about to be replaced to the first free name
// "path.damaged", "path.damaged-2", ...; throws when it cannot.
void MoveAside(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return; // gone meanwhile: nothing to keep
    for (int n = 1; n < 1000; ++n) {
        std::string aside = path + ".damaged" + (n > 1 ? "-" + std::to_string(n) : std::string());
        if (::lstat(aside.c_str(), &st) == 0)
            continue;
        if (::rename(path.c_str(), aside.c_str()) != 0)
            break;
        return;
    }
    throw EWriteError("Cannot move \"" + path + "\" aside: " + std::strerror(errno));
}

std::string DecodeEscapes(const std::string& text)
{
    return ReplaceAll(ReplaceAll(text, "&rownasie&", "="), "*|*", "\r\n");
}

} // namespace

std::string LanguageAbbreviation(int localeId)
{
    for (const auto& row : kLocales)
        if (row.id == localeId)
            return row.abbreviation;
    return {};
}

int LocaleIdFromPosixName(const std::string& name)
{
    // language[_territory][.codeset][@modifier]
    std::string base = name.substr(0, name.find_first_of(".@"));
    auto underscore = base.find('_');
    std::string language = AnsiLowerCase(base.substr(0, underscore));
    std::string territory = underscore == std::string::npos ? std::string() : AnsiUpperCase(base.substr(underscore + 1));
    int first = 0;
    for (const auto& row : kLocales) {
        if (language != row.language)
            continue;
        if (territory == row.territory)
            return row.id;
        if (!first)
            first = row.id;
    }
    return first;
}

int SystemLocaleId()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            int id = LocaleIdFromPosixName(value);
            return id ? id : kLocaleUsEnglish;
        }
    }
    return kLocaleUsEnglish;
}

void TLangTools::ShowError(const std::string& text)
{
    if (ui_)
        ui_->ShowMessageBox(text, mkError, mbOK, 0);
}

TLangTools::TLangTools(const std::string& name, bool compressed, TUiServices* ui) : ui_(ui)
{
    auto slash = name.find_last_of('/');
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    auto dot = file.find_last_of('.');
    BaseName = dot == std::string::npos ? file : file.substr(0, dot);
    Folder = slash == std::string::npos ? WritableAppDataDir() : name.substr(0, slash + 1);

    std::string custom = Folder + BaseName + ".CUS";
    Compressed = FileExists(custom) ? HasCompressedIniHeader(custom) : compressed;
    LanguageId = 0;

    if (!MakeAppDataDir(Folder))
        ShowError(Message(TMessage::FolderNotCreated, {Folder}));
    SelectLanguage(0);
    Active = true;
}

TLangTools::~TLangTools()
{
    try {
        ReleaseLanguageFile();
    } catch (...) {
    }
}

std::string TLangTools::LanguageFileName(int localeId) const
{
    std::string extension = localeId == 0 ? std::string("CUS") : LanguageAbbreviation(localeId);
    if (extension.empty())
        return {};
    return Folder + BaseName + "." + extension;
}

void TLangTools::ReleaseLanguageFile()
{
    if (!file_)
        return;
    std::unique_ptr<RAduzOvudUvi> file = std::move(file_);
    std::string damaged = std::move(damaged_);
    damaged_.clear();
    if (!damaged.empty())
        MoveAside(damaged);
    file->Release();
}

void TLangTools::SelectLanguage(int localeId)
{
    try {
        ReleaseLanguageFile();
    } catch (const std::exception&) {
        // A language file that cannot be written back keeps its old content.
    }

    std::string fileName = LanguageFileName(localeId);
    std::string custom = Folder + BaseName + ".CUS";
    if (FileExists(custom))
        Compressed = HasCompressedIniHeader(custom);
    if (!fileName.empty() && (localeId == 0 || FileExists(fileName))) {
        try {
            file_ = std::make_unique<RAduzOvudUvi>(fileName, Compressed);
        } catch (const std::exception&) {
            // Damaged or unreadable: a language file falls back to the
            // custom one; the custom file starts empty.
            if (localeId == 0) {
                file_ = std::make_unique<RAduzOvudUvi>(fileName, Compressed, false);
                damaged_ = fileName;
            }
        }
    }
    LanguageId = localeId;
    if (!file_) {
        SelectLanguage(0);
        return;
    }

    const char* props = "Language properties";
    Font.Charset = static_cast<std::uint8_t>(file_->ReadInteger(props, "Charset", 1));
    Font.Name = file_->ReadString(props, "Name", "Arial");
    Font.Size = file_->ReadInteger(props, "Size", 8);
    Font.ChangeFont = file_->ReadBool(props, "Change Font", false);
    Font.ChangeFontSize = file_->ReadBool(props, "Change Font Size", false);
    Font.ChangeCharset = file_->ReadBool(props, "Change Charset", true);
}

std::string TLangTools::Read(const std::string& section, const std::string& key) const
{
    return file_->ReadString(section, key, std::string());
}

void TLangTools::ApplyFont(TTranslatableComponent& target)
{
    if (Font.ChangeFont)
        target.SetFontName(Font.Name);
    if (Font.ChangeFontSize)
        target.SetFontSize(Font.Size);
    if (Font.ChangeCharset)
        target.SetFontCharset(Font.Charset);
}

void TLangTools::ApplyTranslation(TTranslatableWindow& window)
{
    if (!Active || !file_)
        return;
    const std::string w = window.Name();
    auto firstOf = [&](const std::string& a, const std::string& b) {
        std::string v = Read(w, a);
        return v.empty() ? Read(w, b) : v;
    };

    std::string caption = firstOf(w + ".Caption", "Caption");
    if (!caption.empty())
        window.SetText(TTextProperty::Caption, caption);

    if (window.HasFont() && !w.empty()) {
        try {
            ApplyFont(window);
        } catch (const std::exception&) {
            ShowError(Message(TMessage::FontCharset, {window.FontName()}));
        }
    }

    static const struct {
        TTextProperty which;
        const char* suffix;
    } kTexts[] = {{TTextProperty::Caption, ".Caption"},
                  {TTextProperty::BtnCaption, ".BtnCaption"},
                  {TTextProperty::FormCaption, ".FormCaption"},
                  {TTextProperty::Hint, ".Hint"}};

    for (TTranslatableComponent* component : window.Components()) {
        const std::string c = component->Name();
        if (component->HasFont() && !c.empty())
            ApplyFont(*component);

        for (const auto& t : kTexts) {
            if (!component->HasText(t.which))
                continue;
            std::string v = firstOf(w + "." + c + t.suffix, c + t.suffix);
            if (!v.empty())
                component->SetText(t.which, DecodeEscapes(v));
        }

        const TComponentKind kind = component->Kind();
        const int count = component->LineCount();
        auto key = [&](bool longForm, const char* list, int i) {
            return (longForm ? w + "." : std::string()) + c + "." + list + "[" + std::to_string(i) + "]";
        };
        switch (kind) {
        case TComponentKind::Memo:
            for (int i = 0; i < count; ++i) {
                // "fsdef" marks a missing key, so an empty value empties the line.
                std::string v = file_->ReadString(w, key(true, "lines", i), "fsdef");
                if (v == "fsdef")
                    v = file_->ReadString(w, key(false, "lines", i), "fsdef");
                if (v != "fsdef")
                    component->SetLine(i, v);
            }
            break;
        case TComponentKind::RadioGroup:
            for (int i = 0; i < count; ++i) {
                std::string v = firstOf(key(true, "items", i), key(false, "items", i));
                if (!v.empty())
                    component->SetLine(i, v);
            }
            break;
        case TComponentKind::ComboBox:
        case TComponentKind::TreeView:
        case TComponentKind::ListBox: {
            const bool keepIndex = kind != TComponentKind::TreeView;
            int selected = keepIndex ? component->ItemIndex() : -1;
            for (int i = 0; i < count; ++i) {
                std::string v = firstOf(key(false, "items", i), key(true, "items", i));
                if (!v.empty())
                    component->SetLine(i, v);
            }
            if (keepIndex)
                component->SetItemIndex(selected);
            break;
        }
        case TComponentKind::Other:
            break;
        }
    }
}

} // namespace krk
