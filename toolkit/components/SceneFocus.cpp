/*
 * Makes the viewport's first visible, hit-testable, meshed TControl3D child work as a keyboard
 * button. An event filter on the viewport tracks whether the keyboard or the pointer was used
 * last, which decides whether the focus is shown. It turns a Return or Enter press, or a real
 * Space release, into clickRequested, and announces the focused object. m_keys tells auto-repeats
 * apart, so a held key clicks once.
 */
#include "SceneFocus.h"

#include "Announcer.h"
#include "TControl3D.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

// A modifier pressed alone does not count as keyboard use, so holding Shift or Ctrl before a click
// shows no outline.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// Keys held with Ctrl, Alt or Meta are shortcuts, not presses of a button.
bool isShortcut(const QKeyEvent &event)
{
    return event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// These click on their first press; Space clicks on its release, through keyReleased.
bool clicksOnPress(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

SceneFocus::SceneFocus(QWidget &viewport) : QObject(&viewport), m_viewport(viewport)
{
    connect(&m_keys, &KeyRepeatFilter::released, this, &SceneFocus::keyReleased);
    viewport.installEventFilter(this);
}

bool SceneFocus::isButton(const TControl3D &object)
{
    return object.isVisible() && object.hitTest() && object.mesh();
}

TControl3D *SceneFocus::focusObject() const
{
    // Children are searched in order: only the first that qualifies can take the focus, and any
    // later ones are never reached by keyboard.
    for (QObject *child : m_viewport.children()) {
        auto *object = qobject_cast<TControl3D *>(child);
        if (object && isButton(*object))
            return object;
    }
    return nullptr;
}

TControl3D *SceneFocus::focusedObject() const
{
    return m_viewport.hasFocus() ? focusObject() : nullptr;
}

bool SceneFocus::showsFocus() const
{
    return m_keyboardUsed && focusedObject();
}

void SceneFocus::setFocusTo(TControl3D *object)
{
    // Any object but the one focusObject picks, or null, is ignored. A viewport that already has
    // the focus gets no FocusIn, so the announcement is made here.
    if (!object || object != focusObject())
        return;
    setKeyboardUsed(true);
    if (m_viewport.hasFocus())
        announceFocus(object);
    else
        m_viewport.setFocus(Qt::OtherFocusReason);
}

bool SceneFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return keyPress(static_cast<QKeyEvent &>(*event));
    case QEvent::KeyRelease:
        return keyRelease(static_cast<QKeyEvent &>(*event));
    case QEvent::FocusIn:
        focusIn(static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::FocusOut:
        focusOut();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        setKeyboardUsed(false);
        break;
    default:
        break;
    }
    return false;
}

bool SceneFocus::keyPress(const QKeyEvent &event)
{
    if (!isModifierKey(event.key()))
        setKeyboardUsed(true);
    TControl3D *object = focusedObject();
    if (!object || isShortcut(event))
        return false;
    // Space only marks itself down; the click waits for the filter's released(). Repeats are
    // consumed too, so the viewport never sees them.
    if (event.key() == Qt::Key_Space) {
        if (m_keys.press(event))
            m_spaceDown = true;
        return true;
    }
    if (clicksOnPress(event.key())) {
        if (m_keys.press(event))
            emit clickRequested(object);
        return true;
    }
    return false;
}

bool SceneFocus::keyRelease(const QKeyEvent &event)
{
    const int key = event.key();
    // Releases of Space, Return and Enter are consumed and given to the filter, which needs them
    // to tell repeats apart.
    if (key != Qt::Key_Space && !clicksOnPress(key))
        return false;
    m_keys.release(event);
    return true;
}

void SceneFocus::keyReleased(int key)
{
    // Return and Enter releases also arrive here but clicked on their press. After focusOut,
    // m_spaceDown is false, so a Space pressed before the focus left never clicks.
    if (key != Qt::Key_Space || !m_spaceDown)
        return;
    m_spaceDown = false;
    if (TControl3D *object = focusedObject())
        emit clickRequested(object);
}

void SceneFocus::focusIn(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        setKeyboardUsed(true);
        break;
    case Qt::MouseFocusReason:
        setKeyboardUsed(false);
        break;
    default:
        break;
    }
    if (showsFocus())
        m_viewport.update();
    // Qt announces the viewport itself once this event is handled; the object
    // that really holds the focus must come after it.
    if (TControl3D *object = focusObject())
        announceFocus(object);
}

void SceneFocus::focusOut()
{
    // Held keys are forgotten without released(), so no release reports for them later.
    m_keys.clear();
    m_spaceDown = false;
    if (m_keyboardUsed)
        m_viewport.update();
}

void SceneFocus::setKeyboardUsed(bool used)
{
    if (used == m_keyboardUsed)
        return;
    m_keyboardUsed = used;
    if (focusedObject())
        m_viewport.update();
}
