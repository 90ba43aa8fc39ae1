/*
 * An application-wide event filter. On mouse enter and leave it works out the hint of the control
 * under the mouse and passes it to the router only when it changes. On focus in and out it tints
 * the background of edit controls inside base windows and later restores their saved colour. It
 * never consumes an event.
 */
#include "editor/AppEventsFilter.h"
#include "editor/AppEventRouter.h"
#include "editor/frmAncestor.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace krk {

namespace {

const QColor EditFocused(218, 233, 243);

T_frmAncestor* BaseWindowOf(QWidget* w)
{
    return w ? qobject_cast<T_frmAncestor*>(w->window()) : nullptr;
}

bool IsEditControl(QObject* o)
{
    return qobject_cast<QLineEdit*>(o) || qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<QPlainTextEdit*>(o) ||
           qobject_cast<QTextEdit*>(o) || qobject_cast<QComboBox*>(o);
}

QString HintOf(QWidget* w)
{
    // Climbs from the control through its parents and stops at the top-level window; at each level
    // the status tip wins over the tool tip, so a control without tips shows its nearest parent's.
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->statusTip().isEmpty())
            return w->statusTip();
        if (!w->toolTip().isEmpty())
            return w->toolTip();
    }
    return {};
}

void ColourEdit(QWidget* w, bool focused)
{
    const char* saved = "krkUnfocusedBase";
    QPalette p = w->palette();
    if (focused) {
        // The colour from before the first focus is stored once, so a repeated FocusIn never saves
        // the tint itself as the original.
        if (!w->property(saved).isValid())
            w->setProperty(saved, p.color(QPalette::Base));
        p.setColor(QPalette::Base, EditFocused);
    } else {
        QVariant v = w->property(saved);
        // A FocusOut on a control that never got the tint leaves its palette untouched.
        if (!v.isValid())
            return;
        p.setColor(QPalette::Base, v.value<QColor>());
    }
    w->setPalette(p);
}

} // namespace

bool TAppEventsFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (auto* w = qobject_cast<QWidget*>(watched))
            SetHint(HintOf(w));
        break;
    case QEvent::Leave:
        if (auto* w = qobject_cast<QWidget*>(watched))
            SetHint(w->isWindow() ? QString() : HintOf(w->parentWidget()));
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (IsEditControl(watched)) {
            auto* w = static_cast<QWidget*>(watched);
            if (BaseWindowOf(w))
                ColourEdit(w, event->type() == QEvent::FocusIn);
        }
        break;
    default:
        break;
    }
    // Returning false lets every event go on to its receiver.
    return false;
}

void TAppEventsFilter::SetHint(const QString& hint)
{
    // Enter and Leave arrive for each widget crossed, so repeats of the same hint are dropped
    // here.
    if (hint == lastHint_)
        return;
    lastHint_ = hint;
    HandleAppHint(hint);
}

} // namespace krk
