#pragma once

#include "Exception.h"

#include <QString>
#include <QWidget>

// A window built from its stored design. The design is the resource
// ":/forms/<class name>.json": the components it lists are created and set
// up by name, and their events are bound by name to the form class's handlers.
class TForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(int ClientWidth READ width WRITE setClientWidth)
    Q_PROPERTY(int ClientHeight READ height WRITE setClientHeight)
    // Left and Top are kept as the design stores them and are otherwise ignored:
    // they do not move the window, which opens where the system puts a new one.
    Q_PROPERTY(int Left MEMBER m_storedLeft)
    Q_PROPERTY(int Top MEMBER m_storedTop)

public:
    // `formClass` is the meta-object of the class being built, whose design
    // and handlers are meant: while this constructor runs, the object is not
    // yet of that class.
    TForm(QWidget *owner, const QMetaObject &formClass);

    void setClientWidth(int width) { resize(width, height()); }
    void setClientHeight(int height) { resize(width(), height); }

    // The component of the design with this name; an Exception if there is
    // none of that class.
    template <class T> T *Component(const QString &name) const
    {
        if (T *component = findChild<T *>(name))
            return component;
        throw Exception(QStringLiteral("The form has no %1 named %2")
                            .arg(QString::fromLatin1(T::staticMetaObject.className()), name));
    }

signals:
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    int m_storedLeft = 0;
    int m_storedTop = 0;
};
