/*
 * Builds the window from its stored design while it is being constructed, resizes each direct
 * child aligned alClient to fill the window on every resize, and emits closed only when a close is
 * accepted.
 */
#include "TForm.h"

#include "DesignLoader.h"
#include "StandardComponents.h"
#include "ToolkitTypes.h"

#include <QCloseEvent>

TForm::TForm(QWidget *owner, const QMetaObject &formClass) : QWidget(owner, Qt::Window)
{
    DesignLoader(*this, formClass, standardComponents())
        .load(DesignLoader::storedDesign(formClass));
}

void TForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->property("Align").value<TAlign>() == TAlign::alClient)
            child->setGeometry(rect());
    }
}

void TForm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}
