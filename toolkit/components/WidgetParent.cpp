/*
 * Returns the parent as a widget, or throws an Exception naming both classes when a non-null
 * parent is not one.
 */
#include "WidgetParent.h"

#include "Exception.h"

QWidget *widgetParent(QObject *parent, const char *componentClass)
{
    auto *widget = qobject_cast<QWidget *>(parent);
    // A null parent passes and yields null; only a non-widget object is refused.
    if (parent && !widget)
        throw Exception(QStringLiteral("A %1 needs a 2D parent, not %2")
                            .arg(QLatin1String(componentClass),
                                 QLatin1String(parent->metaObject()->className())));
    return widget;
}
