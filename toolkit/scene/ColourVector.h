#pragma once

#include <QColor>
#include <QVector3D>

// A colour's red, green and blue, from 0 to 1, as the renderer takes them.
inline QVector3D colourVector(const QColor &color)
{
    return {float(color.redF()), float(color.greenF()), float(color.blueF())};
}
