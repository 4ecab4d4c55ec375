#pragma once

#include <QAccessibleObject>

class TControl3D;
class TViewport3D;

// A clickable 3D object for assistive technology: a button, named by the
// label that captions it, described by its AccessibleDescription, placed at
// the box around its drawn silhouette. Pressing it clicks it as the pointer
// does, from the event loop: a handler run inside the request would keep the
// screen reader waiting for as long as the handler takes.
class AccessibleControl3D : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit AccessibleControl3D(TControl3D *control);

    bool isValid() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QRect rect() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    TControl3D *control() const;
    TViewport3D *viewport() const;
};
