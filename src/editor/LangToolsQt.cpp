/*
 * Adapts Qt windows to the language tools' translatable-window interface, so that
 * SystemTools->ApplyTranslation can set captions, hints, fonts and item lines.
 * TQtTranslatableWindow stands for the window itself. On each Components call it wraps every named
 * descendant in a TQtComponent held in parts_. TQtComponent uses qobject_cast to choose which Qt
 * setter each text property or line goes to. InstallWindowTranslator hooks ApplyTranslation into
 * the window framework, and InstallQtTranslations loads Qt's own Polish strings once per process.
 */
#include "editor/LangToolsQt.h"
#include "editor/QtText.h"
#include "editor/QtUi.h"

#include "editor/WindowTranslator.h"
#include "editor/frmMessageBox.h"
#include "support/LangTools.h"
#include "support/SystemTools.h"
#include "support/Text.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QTranslator>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

namespace krk {

namespace {


// These are the dynamic property names read and written for texts that a component has no Qt
// setter for. A value outside the enum gives an empty name.
const char* PropertyName(TTextProperty which)
{
    switch (which) {
    case TTextProperty::Caption:
        return "Caption";
    case TTextProperty::BtnCaption:
        return "BtnCaption";
    case TTextProperty::FormCaption:
        return "FormCaption";
    case TTextProperty::Hint:
        return "Hint";
    }
    return "";
}

// Copies the widget's font, changes the one attribute and sets it back, so the font's other
// attributes stay as they were.
void SetFamily(QWidget* w, const std::string& name)
{
    QFont f = w->font();
    f.setFamily(FromCp1250(name));
    w->setFont(f);
}

// Only positive sizes change the font; a size of 0 or less leaves it as it is.
void SetPointSize(QWidget* w, int size)
{
    if (size <= 0)
        return;
    QFont f = w->font();
    f.setPointSize(size);
    w->setFont(f);
}

// Only direct children count, so radio buttons inside an inner container are not lines of this
// group. Qt's child order fixes each button's line index.
QList<QRadioButton*> RadioItems(QGroupBox* box)
{
    return box->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Depth-first, parent before children. For root A with children B and C, where B has child D, the
// indices run A=0, B=1, D=2, C=3.
void CollectTreeItems(QTreeWidgetItem* item, QList<QTreeWidgetItem*>& out)
{
    out.append(item);
    for (int i = 0; i < item->childCount(); ++i)
        CollectTreeItems(item->child(i), out);
}

QList<QTreeWidgetItem*> TreeItems(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        CollectTreeItems(tree->topLevelItem(i), out);
    return out;
}

// Captions map to each kind's visible text; BtnCaption and FormCaption
// (and a Caption the kind has no text for) to a dynamic property of that
// name when the window sets one; hints to tool tips.
class TQtComponent : public TTranslatableComponent {
public:
    // Does not own the object; it only keeps the pointer.
    explicit TQtComponent(QObject* object) : object_(object) {}

    std::string Name() const override { return ToCp1250(object_->objectName()); }

    // The tests run in order. Both text edit classes are Memo. A group box is a RadioGroup only
    // when it has at least one radio button as a direct child; otherwise it falls through to
    // Other, like every unlisted class.
    TComponentKind Kind() const override
    {
        if (qobject_cast<QPlainTextEdit*>(object_) || qobject_cast<QTextEdit*>(object_))
            return TComponentKind::Memo;
        if (qobject_cast<QComboBox*>(object_))
            return TComponentKind::ComboBox;
        if (qobject_cast<QListWidget*>(object_))
            return TComponentKind::ListBox;
        if (qobject_cast<QTreeWidget*>(object_))
            return TComponentKind::TreeView;
        if (auto* box = qobject_cast<QGroupBox*>(object_); box && !RadioItems(box).isEmpty())
            return TComponentKind::RadioGroup;
        return TComponentKind::Other;
    }

    // Font calls apply only to widgets; for an action they report no font and change nothing.
    bool HasFont() const override { return Widget() != nullptr; }
    std::string FontName() const override { return Widget() ? ToCp1250(Widget()->font().family()) : std::string(); }
    void SetFontName(const std::string& name) override
    {
        if (QWidget* w = Widget())
            SetFamily(w, name);
    }
    void SetFontSize(int size) override
    {
        if (QWidget* w = Widget())
            SetPointSize(w, size);
    }

    bool HasText(TTextProperty which) const override
    {
        // Every widget and every action can take a hint, even when it has no tool tip yet.
        if (which == TTextProperty::Hint)
            return Widget() || qobject_cast<QAction*>(object_);
        if (which == TTextProperty::Caption && HasOwnCaption())
            return true;
        // For kinds without a setter, the text exists only if the window already carries a dynamic
        // property of that name, so HasText reports nothing the window did not set.
        return object_->property(PropertyName(which)).isValid();
    }

    void SetText(TTextProperty which, const std::string& text) override
    {
        const QString value = FromCp1250(text);
        if (which == TTextProperty::Hint) {
            // Actions are checked first because an action is not a widget.
            if (auto* action = qobject_cast<QAction*>(object_))
                action->setToolTip(value);
            else if (QWidget* w = Widget())
                w->setToolTip(value);
            return;
        }
        if (which == TTextProperty::Caption && HasOwnCaption()) {
            // These are the same classes that HasOwnCaption accepts, so one branch matches
            // whenever this block is reached.
            if (auto* button = qobject_cast<QAbstractButton*>(object_))
                button->setText(value);
            else if (auto* label = qobject_cast<QLabel*>(object_))
                label->setText(value);
            else if (auto* box = qobject_cast<QGroupBox*>(object_))
                box->setTitle(value);
            else if (auto* action = qobject_cast<QAction*>(object_))
                action->setText(value);
            else if (auto* menu = qobject_cast<QMenu*>(object_))
                menu->setTitle(value);
            return;
        }
        // Also reached for a Caption on a kind without its own text, and then it sets the property
        // even where HasText reported none.
        object_->setProperty(PropertyName(which), value);
    }

    // Counts follow Kind, matching SetLine's indexing: memo lines split on newlines, tree items in
    // pre-order, and radio buttons as direct children.
    int LineCount() const override
    {
        switch (Kind()) {
        case TComponentKind::Memo:
            return static_cast<int>(MemoLines().size());
        case TComponentKind::ComboBox:
            return qobject_cast<QComboBox*>(object_)->count();
        case TComponentKind::ListBox:
            return qobject_cast<QListWidget*>(object_)->count();
        case TComponentKind::TreeView:
            return static_cast<int>(TreeItems(qobject_cast<QTreeWidget*>(object_)).size());
        case TComponentKind::RadioGroup:
            return static_cast<int>(RadioItems(qobject_cast<QGroupBox*>(object_)).size());
        case TComponentKind::Other:
            break;
        }
        return 0;
    }

    // For memos, trees and radio groups an index out of range is ignored; for list boxes the null
    // item does the same.
    void SetLine(int index, const std::string& text) override
    {
        const QString value = FromCp1250(text);
        switch (Kind()) {
        case TComponentKind::Memo: {
            // One memo line is replaced by splitting the whole text, changing one entry and
            // setting the joined text back. For "a\nb" and index 1, the list [a, b] becomes [a, X]
            // and the edit gets "a\nX". A rich text edit loses its formatting this way.
            QStringList lines = MemoLines();
            if (index < 0 || index >= lines.size())
                return;
            lines[index] = value;
            if (auto* plain = qobject_cast<QPlainTextEdit*>(object_))
                plain->setPlainText(lines.join('\n'));
            else
                qobject_cast<QTextEdit*>(object_)->setPlainText(lines.join('\n'));
            break;
        }
        case TComponentKind::ComboBox:
            qobject_cast<QComboBox*>(object_)->setItemText(index, value);
            break;
        case TComponentKind::ListBox:
            if (QListWidgetItem* item = qobject_cast<QListWidget*>(object_)->item(index))
                item->setText(value);
            break;
        case TComponentKind::TreeView: {
            auto items = TreeItems(qobject_cast<QTreeWidget*>(object_));
            if (index >= 0 && index < items.size())
                items[index]->setText(0, value);
            break;
        }
        case TComponentKind::RadioGroup: {
            auto items = RadioItems(qobject_cast<QGroupBox*>(object_));
            if (index >= 0 && index < items.size())
                items[index]->setText(value);
            break;
        }
        case TComponentKind::Other:
            break;
        }
    }

    // Only combo boxes and list widgets have a current item; other kinds report -1 and
    // SetItemIndex leaves them untouched.
    int ItemIndex() const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(object_))
            return combo->currentIndex();
        if (auto* list = qobject_cast<QListWidget*>(object_))
            return list->currentRow();
        return -1;
    }

    void SetItemIndex(int index) override
    {
        if (auto* combo = qobject_cast<QComboBox*>(object_))
            combo->setCurrentIndex(index);
        else if (auto* list = qobject_cast<QListWidget*>(object_))
            list->setCurrentRow(index);
    }

private:
    QWidget* Widget() const { return qobject_cast<QWidget*>(object_); }

    // These are the kinds whose Caption SetText sends to a Qt setter; the two places must list the
    // same classes.
    bool HasOwnCaption() const
    {
        return qobject_cast<QAbstractButton*>(object_) || qobject_cast<QLabel*>(object_) ||
               qobject_cast<QGroupBox*>(object_) || qobject_cast<QAction*>(object_) || qobject_cast<QMenu*>(object_);
    }

    // Empty text gives no lines rather than one empty line, so an empty memo has LineCount 0. The
    // text "a\n" gives two lines, the second one empty.
    QStringList MemoLines() const
    {
        QString text;
        if (auto* plain = qobject_cast<QPlainTextEdit*>(object_))
            text = plain->toPlainText();
        else if (auto* rich = qobject_cast<QTextEdit*>(object_))
            text = rich->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    QObject* object_;
};

} // namespace

// An empty name falls back to the window's object name, converted with ToCp1250.
TQtTranslatableWindow::TQtTranslatableWindow(QWidget* window, std::string name)
    : window_(window), name_(name.empty() ? ToCp1250(window->objectName()) : std::move(name))
{
}

TQtTranslatableWindow::~TQtTranslatableWindow() = default;

std::string TQtTranslatableWindow::Name() const
{
    return name_;
}

std::string TQtTranslatableWindow::FontName() const
{
    return ToCp1250(window_->font().family());
}

void TQtTranslatableWindow::SetFontName(const std::string& name)
{
    SetFamily(window_, name);
}

void TQtTranslatableWindow::SetFontSize(int size)
{
    SetPointSize(window_, size);
}

// The window itself offers only its title, as Caption, and its tool tip, as Hint.
bool TQtTranslatableWindow::HasText(TTextProperty which) const
{
    return which == TTextProperty::Caption || which == TTextProperty::Hint;
}

void TQtTranslatableWindow::SetText(TTextProperty which, const std::string& text)
{
    if (which == TTextProperty::Caption)
        window_->setWindowTitle(FromCp1250(text));
    else if (which == TTextProperty::Hint)
        window_->setToolTip(FromCp1250(text));
}

// Each call clears parts_, which destroys the components returned by the previous call, so
// pointers from an earlier call must not be kept.
std::vector<TTranslatableComponent*> TQtTranslatableWindow::Components()
{
    parts_.clear();
    std::vector<TTranslatableComponent*> out;
    // findChildren searches recursively, so nested widgets, actions and menus all become
    // components, each wrapped whatever its class.
    for (QObject* child : window_->findChildren<QObject*>()) {
        const QString name = child->objectName();
        // Qt's own helpers carry names starting with "qt_".
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        parts_.push_back(std::make_unique<TQtComponent>(child));
        out.push_back(parts_.back().get());
    }
    return out;
}

// Does nothing without a window or SystemTools. The adapter lives only for this call, and its
// components go with it.
void ApplyTranslation(QWidget* window)
{
    if (!window || !SystemTools)
        return;
    TQtTranslatableWindow adapter(window);
    SystemTools->ApplyTranslation(adapter);
}

// Like the overload above, but the window is named by componentName instead of its object name.
void ApplyTranslation(QWidget& window, const QString& componentName)
{
    if (!SystemTools)
        return;
    TQtTranslatableWindow adapter(&window, ToCp1250(componentName));
    SystemTools->ApplyTranslation(adapter);
}

void InstallWindowTranslator()
{
    // The language tools get the Qt UI first, when they exist. The window translator is installed
    // even without them, because ApplyTranslation checks SystemTools again at each call.
    if (SystemTools && SystemTools->LangTools)
        SystemTools->LangTools->SetUi(&QtUi());
    SetWindowTranslator([](QWidget& window, const QString& componentName) { ApplyTranslation(window, componentName); });
}

bool InstallQtTranslations()
{
    // Once a load has succeeded, later calls return true without loading again. A failed load
    // leaves the pointer null, so the next call tries again.
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    auto* t = new QTranslator(qApp);
    // Looks for qtbase files for the Polish locale in Qt's translations folder. The translator is
    // parented to the application, which deletes it.
    if (!t->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

} // namespace krk
