#pragma once

#include "TControl3D.h"

#include <QColor>

// A light of the scene. Lights are directional: one shines along its local Z
// axis as turned by its orientation; its position and size play no part. A
// point or spot light, or a cone narrower than all around (SpotCutOff 180),
// would not be drawn as asked, so they are refused with an Exception; so is
// hiding it, which would change nothing.
class TLight : public TControl3D
{
    Q_OBJECT
    Q_PROPERTY(TLightType LightType READ lightType WRITE setLightType)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(float SpotCutOff READ spotCutOff WRITE setSpotCutOff)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    // A light itself is never seen: Enabled switches it. Visible stays on.
    Q_PROPERTY(bool Visible READ isVisible WRITE setLightVisible)

public:
    enum TLightType { ltDirectional, ltPoint, ltSpot };
    Q_ENUM(TLightType)

    explicit TLight(QObject *parent);

    TLightType lightType() const { return m_type; }
    void setLightType(TLightType type);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    float spotCutOff() const { return m_spotCutOff; }
    void setSpotCutOff(float degrees);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setLightVisible(bool visible);

    // The direction the light travels, in scene space.
    QVector3D direction() const;

private:
    TLightType m_type = ltDirectional;
    QColor m_color = Qt::white;
    float m_spotCutOff = 180.0f;
    bool m_enabled = true;
};
