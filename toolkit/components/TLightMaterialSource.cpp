/*
 * Converts the four colours with colourVector and passes the shininess on unchanged.
 */
#include "TLightMaterialSource.h"

#include "ColourVector.h"

TLightMaterialSource::TLightMaterialSource(QObject *parent) : QObject(parent) {}

SurfaceColours TLightMaterialSource::colours() const
{
    return {colourVector(m_ambient), colourVector(m_diffuse), colourVector(m_specular),
            colourVector(m_emissive), m_shininess};
}
