#pragma once

#include "SceneRenderer.h"

#include <QColor>
#include <QObject>

// The colours of a lit surface: ambient, diffuse, specular with its
// shininess exponent, and emissive.
class TLightMaterialSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor Diffuse MEMBER m_diffuse NOTIFY changed)
    Q_PROPERTY(QColor Ambient MEMBER m_ambient NOTIFY changed)
    Q_PROPERTY(QColor Emissive MEMBER m_emissive NOTIFY changed)
    Q_PROPERTY(QColor Specular MEMBER m_specular NOTIFY changed)
    Q_PROPERTY(int Shininess MEMBER m_shininess NOTIFY changed)

public:
    explicit TLightMaterialSource(QObject *parent);

    QColor diffuse() const { return m_diffuse; }
    QColor ambient() const { return m_ambient; }
    QColor emissive() const { return m_emissive; }
    QColor specular() const { return m_specular; }
    int shininess() const { return m_shininess; }

    // The colours as the renderer takes them.
    SurfaceColours colours() const;

signals:
    void changed();

private:
    QColor m_diffuse = QColor::fromRgba(0xFFFFFFFF);
    QColor m_ambient = QColor::fromRgba(0xFF202020);
    QColor m_emissive = QColor::fromRgba(0x00000000);
    QColor m_specular = QColor::fromRgba(0xFF606060);
    int m_shininess = 30;
};
