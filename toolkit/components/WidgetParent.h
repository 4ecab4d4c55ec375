#pragma once

#include <QWidget>

// The parent of a 2D component, which must itself be 2D; an Exception otherwise.
QWidget *widgetParent(QObject *parent, const char *componentClass);
