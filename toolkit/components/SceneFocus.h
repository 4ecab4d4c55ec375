#pragma once

#include "KeyRepeatFilter.h"

#include <QObject>

class QKeyEvent;
class QWidget;
class TControl3D;

// The keyboard's part in a 3D viewport: which of its objects holds the focus
// while the viewport has it, the keys that click that object, and whether the
// outline that shows where the focus is should be seen (the viewport draws it).
//
// Space clicks on release, Return and keypad Enter on press, as push buttons
// do; a held key clicks once. The outline shows only once the keyboard has
// been used, and goes when the pointer is: the picture at start and after
// pointer use is the scene alone.
class SceneFocus : public QObject
{
    Q_OBJECT

public:
    explicit SceneFocus(QWidget &viewport);

    // Whether an object can be clicked and focused: it is drawn and takes pointer input.
    static bool isButton(const TControl3D &object);

    // The object the viewport gives its focus to: its first button.
    TControl3D *focusObject() const;
    // That object while the viewport has the focus, else none.
    TControl3D *focusedObject() const;

    // Whether the focused object's outline is to be drawn.
    bool showsFocus() const;

    // Assistive technology moves the focus to an object of the viewport.
    void setFocusTo(TControl3D *object);

signals:
    // A key clicked the focused object, as the pointer would.
    void clickRequested(TControl3D *object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(const QKeyEvent &event);
    bool keyRelease(const QKeyEvent &event);
    void keyReleased(int key);
    void focusIn(Qt::FocusReason reason);
    void focusOut();
    void setKeyboardUsed(bool used);

    QWidget &m_viewport;
    KeyRepeatFilter m_keys;
    bool m_keyboardUsed = false;
    bool m_spaceDown = false;
};
