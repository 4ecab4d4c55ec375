/*
 * Light settings, each setter emitting changed. The light is taken out of hit-testing, so the
 * pointer picks objects behind it.
 */
#include "TLight.h"

TLight::TLight(QObject *parent) : TControl3D(parent)
{
    setHitTest(false);
}

void TLight::setLightType(TLightType type)
{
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
    m_spotCutOff = degrees;
    emit changed();
}

void TLight::setEnabled(bool enabled)
{
    m_enabled = enabled;
    emit changed();
}

QVector3D TLight::direction() const
{
    // The light points along local +Z, turned by the control's orientation.
    return quaternion().rotatedVector({0.0f, 0.0f, 1.0f}).normalized();
}
