/*
 * Makes a TLabel static text named by its own text; other texts come from QAccessibleWidget.
 */
#include "AccessibleLabel.h"

#include "TLabel.h"

AccessibleLabel::AccessibleLabel(TLabel *label) : QAccessibleWidget(label, QAccessible::StaticText)
{
}

QString AccessibleLabel::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return static_cast<const TLabel *>(object())->text();
    return QAccessibleWidget::text(t);
}
