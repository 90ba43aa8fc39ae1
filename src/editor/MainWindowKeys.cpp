#include "editor/frmKrokownikMain.h"

#include "editor/ScriptEdit.h"

#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <iterator>

namespace krk {

// The step list from the keyboard: arrows browse the steps without leaving
// the list, Ctrl+Tab and Shift+Ctrl+Tab step from anywhere in the window, and
// Tab walks the list, the panes and the buttons in their visual order.
void T_frmKrokownikMain::ConnectStepKeys()
{
    // A click on a step goes on into its script.
    connect(lbxKrokiAktualizacji, &QAbstractItemView::pressed, this, [this] {
        if (mmoTekstSkryptu->isEnabled())
            mmoTekstSkryptu->setFocus(Qt::MouseFocusReason);
    });
    auto step = [this](int delta) {
        const int count = lbxKrokiAktualizacji->count();
        if (count == 0)
            return;
        const int row = lbxKrokiAktualizacji->currentRow();
        const int to = row < 0 ? (delta > 0 ? 0 : count - 1) : std::clamp(row + delta, 0, count - 1);
        if (to != row)
            lbxKrokiAktualizacji->setCurrentRow(to);
    };
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [step] { step(1); });
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                    QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [step] { step(-1); });
    for (krk::TScriptEdit* pane : {mmoTekstSkryptu, mmoOpis, mmoKomentarz})
        for (int key : {int(Qt::CTRL | Qt::Key_PageDown), int(Qt::CTRL | Qt::Key_PageUp)})
            pane->ReleaseKey(key);

    // Go to line: the script pane's caret to the start of the line asked for.
    auto* goToLine = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(goToLine, &QShortcut::activated, this, [this] {
        if (!mmoTekstSkryptu->isEnabled())
            return;
        int line = 0, column = 0;
        mmoTekstSkryptu->getCursorPosition(&line, &column);
        bool ok = false;
        const int to = AskLineNumber(line + 1, mmoTekstSkryptu->lines(), ok);
        if (!ok)
            return;
        mmoTekstSkryptu->setCursorPosition(to - 1, 0);
        mmoTekstSkryptu->ensureLineVisible(to - 1);
        mmoTekstSkryptu->setFocus(Qt::ShortcutFocusReason);
    });
    for (krk::TScriptEdit* pane : {mmoTekstSkryptu, mmoOpis, mmoKomentarz})
        pane->ReleaseKey(int(Qt::CTRL | Qt::Key_G));

    QWidget* order[] = {lbxKrokiAktualizacji, btnDodajKrok,  btnUsunKrok, btnPrzesunKrokWDol, btnPrzesunKrokWGore,
                        mmoTekstSkryptu,      mmoOpis,       mmoKomentarz};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QWidget* w : order)
        if (w->focusPolicy() == Qt::NoFocus || w->focusPolicy() == Qt::ClickFocus)
            w->setFocusPolicy(Qt::StrongFocus);
}

int T_frmKrokownikMain::AskLineNumber(int current, int lines, bool& ok)
{
    return QInputDialog::getInt(this, QStringLiteral("Przejdź do linii"),
                                QStringLiteral("Numer linii (1 - %1):").arg(lines), current, 1, std::max(lines, 1), 1,
                                &ok);
}

} // namespace krk
