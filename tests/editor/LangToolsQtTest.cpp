/*
 * Writes a language file with a properties section and a form section into a temporary folder,
 * builds a widget tree whose object names match that section, and applies the file through the Qt
 * window adapter. The checks cover the caption, the font, button texts and hints, and indexed
 * lines and items. A second test checks that Qt's own dialog strings come out in Polish once its
 * translations are installed.
 */
#include "QtTestApp.h"

#include "editor/LangToolsQt.h"
#include "support/LangTools.h"
#include "support/Stream.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <unistd.h>

using namespace krk;

TEST(LangToolsQt, TranslatesWidgetsByObjectName)
{
    krk_test::QtApp();
    namespace fs = std::filesystem;
    // The process id keeps the folder apart from those of parallel test runs.
    fs::path dir = fs::temp_directory_path() / ("krk-langqt-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteFileAtomically((dir / "Krk.CUS").string(),
                        "[Language properties]\r\nName=Serif\r\nSize=13\r\nChange Font=1\r\nChange Font Size=1\r\n\r\n"
                        "[frmTest]\r\n"
                        "Caption=Okno t\xB3umaczone\r\n"
                        "frmTest.btnOk.Caption=&Zapisz&rownasie&*|*dalej\r\n"
                        "btnOk.Hint=Podpowied\x9F\r\n"
                        "frmTest.lblOpis.Caption=Etykieta\r\n"
                        "frmTest.mmoOpis.lines[1]=druga \xB3\r\n"
                        "cbxLista.items[1]=dwa\r\n"
                        "frmTest.rgpWybor.items[0]=pierwszy\r\n"
                        "frmTest.rgpWybor.Caption=Wyb\xF3r\r\n"
                        "lbxKroki.items[0]=krok\r\n"
                        "tvwDrzewo.items[1]=dziecko\r\n");
    // Constructed with an executable path in the same folder, the tools read the Krk.CUS written
    // beside it, as the checks below show.
    TLangTools tools((dir / "Krk.exe").string(), false);

    QWidget window;
    window.setObjectName("frmTest");
    auto* ok = new QPushButton("OK", &window);
    ok->setObjectName("btnOk");
    auto* label = new QLabel("x", &window);
    label->setObjectName("lblOpis");
    auto* memo = new QPlainTextEdit("a\nb\nc", &window);
    memo->setObjectName("mmoOpis");
    auto* combo = new QComboBox(&window);
    combo->setObjectName("cbxLista");
    combo->addItems({"jeden", "2"});
    combo->setCurrentIndex(1);
    auto* group = new QGroupBox("grupa", &window);
    group->setObjectName("rgpWybor");
    auto* first = new QRadioButton("1", group);
    new QRadioButton("2", group);
    auto* list = new QListWidget(&window);
    list->setObjectName("lbxKroki");
    list->addItems({"a", "b"});
    auto* tree = new QTreeWidget(&window);
    tree->setObjectName("tvwDrzewo");
    auto* root = new QTreeWidgetItem(tree, QStringList{"korzeń"});
    new QTreeWidgetItem(root, QStringList{"liść"});

    TQtTranslatableWindow adapter(&window);
    tools.ApplyTranslation(adapter);

    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Okno tłumaczone"));
    EXPECT_EQ(window.font().family(), "Serif");
    EXPECT_EQ(ok->font().pointSize(), 13);
    // Going by the expectations, "&rownasie&" turns into "=" and "*|*" into CRLF, while the first
    // "&" stays as a mnemonic.
    EXPECT_EQ(ok->text(), QString::fromUtf8("&Zapisz=\r\ndalej"));
    EXPECT_EQ(ok->toolTip(), QString::fromUtf8("Podpowiedź"));
    EXPECT_EQ(label->text(), "Etykieta");
    // lines[1] replaces only the second line, so the index counts from zero and the other lines
    // stay as they were.
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8("a\ndruga ł\nc"));
    EXPECT_EQ(combo->itemText(1), "dwa");
    // Replacing an item's text keeps the current selection.
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(group->title(), QString::fromUtf8("Wybór"));
    // items[0] of the group applies to its first radio button.
    EXPECT_EQ(first->text(), "pierwszy");
    EXPECT_EQ(list->item(0)->text(), "krok");
    // items[1] of the tree is the child under the root, while the root's own text stays as it was.
    EXPECT_EQ(root->child(0)->text(0), "dziecko");
    EXPECT_EQ(root->text(0), QString::fromUtf8("korzeń"));

    fs::remove_all(dir);
}

TEST(LangToolsQt, QtDialogsSpeakPolish)
{
    krk_test::QtApp();
    // Skips rather than fails on systems that lack Qt's translation files.
    if (!krk::InstallQtTranslations())
        GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) are not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Anuluj"));
}
