#pragma once

#include <QAccessibleWidget>

class TViewport3D;

// A 3D viewport for assistive technology: its children are the buttons of
// its scene, then its 2D children except the labels that name a button.
// While a 3D object holds the focus, the focus is that object's, not the
// viewport's.
class AccessibleViewport : public QAccessibleWidget
{
public:
    explicit AccessibleViewport(TViewport3D *viewport);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessible::State state() const override;

private:
    TViewport3D *viewport() const;
    QObjectList children() const;
};
