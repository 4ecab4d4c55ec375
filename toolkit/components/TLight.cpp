/*
 * Holds the light's colour, switch and direction for the viewport. Any setting it cannot draw
 * throws before anything is stored, and each accepted setter emits changed.
 */
#include "TLight.h"

#include "Exception.h"

#include <QMetaEnum>

TLight::TLight(QObject *parent) : TControl3D(parent)
{
    // A light takes no part in pointer hits.
    setHitTest(false);
}

void TLight::setLightType(TLightType type)
{
    if (type != ltDirectional)
        throw Exception(QStringLiteral("LightType %1 of %2 cannot be drawn: lights are directional")
                            .arg(QLatin1String(QMetaEnum::fromType<TLightType>().valueToKey(type)),
                                 objectName()));
    m_type = type;
    emit changed();
}

void TLight::setColor(const QColor &color)
{
    m_color = color;
    emit changed();
}

void TLight::setSpotCutOff(float degrees)
{
    if (degrees != 180.0f)
        throw Exception(QStringLiteral("SpotCutOff %1 of %2 cannot be drawn: lights shine all "
                                       "around (180)")
                            .arg(double(degrees))
                            .arg(objectName()));
    m_spotCutOff = degrees;
    emit changed();
}

void TLight::setEnabled(bool enabled)
{
    m_enabled = enabled;
    emit changed();
}

void TLight::setLightVisible(bool visible)
{
    // Visible true is accepted and stores nothing, emitting no signal.
    if (!visible)
        throw Exception(QStringLiteral("Visible false of %1 hides nothing: Enabled switches a "
                                       "light off")
                            .arg(objectName()));
}

QVector3D TLight::direction() const
{
    // With no turn this gives (0,0,1); a turn of 90 degrees about Y gives (1,0,0).
    return quaternion().rotatedVector({0.0f, 0.0f, 1.0f}).normalized();
}
