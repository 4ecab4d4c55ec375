#include "Shading.h"

#include "SurfaceLighting.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

// The lighting of a set of pixels of one triangle, in steps of plain loops
// over the lanes with no branches, which GCC turns into vector instructions
// (checked with -fopt-info-vec: each loop here is vectorised). This file alone
// is compiled without errno for square roots and without floating-point traps
// to keep, so that the loops' selects become vector blends; and with no
// multiply and add fused (-ffp-contract=off), so that a wider instruction set
// draws the same pixels.

namespace raster {

namespace {

constexpr float Third = 1.0f / 3.0f;

// NaN, should any number come to it, is taken for 0: a defined byte.
int toByte(float channel)
{
    const float clamped = channel > 0.0f ? std::min(channel, 1.0f) : 0.0f;
    return int(clamped * 255.0f + 0.5f);
}

// The factor that makes a vector of this squared length one long; 1 for a
// zero vector, which stays as it is.
inline float unitScale(float lengthSquared)
{
    const float scale = 1.0f / std::sqrt(lengthSquared);
    return lengthSquared > 0.0f ? scale : 1.0f;
}

// The corners' values mixed by the weights w times `scale`, or the corners'
// mean where the weights are not finite.
inline void mix(const std::array<QVector3D, 3> &corner, const float (&w)[3], float scale,
                bool finite, float &x, float &y, float &z)
{
    const float v0 = finite ? w[0] * scale : Third;
    const float v1 = finite ? w[1] * scale : Third;
    const float v2 = finite ? w[2] * scale : Third;
    x = 0.0f + corner[0].x() * v0 + corner[1].x() * v1 + corner[2].x() * v2;
    y = 0.0f + corner[0].y() * v0 + corner[1].y() * v1 + corner[2].y() * v2;
    z = 0.0f + corner[0].z() * v0 + corner[1].z() * v1 + corner[2].z() * v2;
}

class LaneShader
{
public:
    // A run along a row.
    LaneShader(const RasterTriangle &triangle, int x, int y);
    // Lanes past the pixels' size are given the last pixel, so that every
    // lane computes on numbers it may.
    LaneShader(const RasterTriangle &triangle, LanePixels &pixels);
    void shade(QRgb *colours);

private:
    // The weights of the corners (see interpolate) at a pixel's centre.
    using Weights = float[3][Lanes];
    void weigh(const LanePixels *gathered, int x, int y, Weights &weight) const;
    void interpolate(const Weights &weight);
    void light();
    void raiseToShininess();
    void colour(QRgb *colours) const;

    const RasterTriangle &m_triangle;
    const SurfaceLighting &m_lighting;
    // Scene-space normal and position of each pixel's centre, then the
    // diffuse and specular factors.
    alignas(LaneAlignment) float m_normalX[Lanes], m_normalY[Lanes], m_normalZ[Lanes];
    alignas(LaneAlignment) float m_positionX[Lanes], m_positionY[Lanes], m_positionZ[Lanes];
    alignas(LaneAlignment) float m_diffuse[Lanes], m_specular[Lanes];
};

LaneShader::LaneShader(const RasterTriangle &triangle, int x, int y)
    : m_triangle(triangle), m_lighting(*triangle.lighting)
{
    alignas(LaneAlignment) Weights weight;
    weigh(nullptr, x, y, weight);
    interpolate(weight);
}

LaneShader::LaneShader(const RasterTriangle &triangle, LanePixels &pixels)
    : m_triangle(triangle), m_lighting(*triangle.lighting)
{
    for (int i = pixels.size; i < Lanes; ++i) {
        pixels.x[i] = pixels.x[pixels.size - 1];
        pixels.y[i] = pixels.y[pixels.size - 1];
    }
    alignas(LaneAlignment) Weights weight;
    weigh(&pixels, 0, 0, weight);
    interpolate(weight);
}

void LaneShader::shade(QRgb *colours)
{
    light();
    raiseToShininess();
    colour(colours);
}

// Each edge function at the pixels' centres, over twice the triangle's area
// and w: at the gathered pixels, or (none gathered) along the run from (x, y).
// The edge functions are exact integers below 2^53, and so is every product
// and sum that makes them here, in any order: doubles hold them exactly and
// convert to the same floats as the integers.
void LaneShader::weigh(const LanePixels *gathered, int x, int y, Weights &weight) const
{
    const RasterTriangle &t = m_triangle;
    for (int e = 0; e < 3; ++e) {
        const EdgeFunction &edge = t.edges[e];
        const double perColumn = double(edge.a * Subpixels);
        const double perRow = double(edge.b * Subpixels);
        const double atOrigin = double(edge.c + t.centreOffset[e]);
        const float inverseArea = t.inverseArea;
        const float inverseW = t.inverseW[e];
        if (!gathered) {
            const double atFirst = perColumn * double(x) + (perRow * double(y) + atOrigin);
            for (int i = 0; i < Lanes; ++i) {
                const double at = atFirst + perColumn * double(i);
                weight[e][i] = float(at) * inverseArea * inverseW;
            }
            continue;
        }
        for (int i = 0; i < Lanes; ++i) {
            const double at =
                perColumn * double(gathered->x[i]) + perRow * double(gathered->y[i]) + atOrigin;
            weight[e][i] = float(at) * inverseArea * inverseW;
        }
    }
}

// Perspective-correct weights at each centre, which may lie outside the
// triangle: they are extrapolated, as a GPU does.
void LaneShader::interpolate(const Weights &weight)
{
    const RasterTriangle &t = m_triangle;
    for (int i = 0; i < Lanes; ++i) {
        const float w[3] = {weight[0][i], weight[1][i], weight[2][i]};
        const float sum = 0.0f + w[0] + w[1] + w[2];
        const float inverseSum = 1.0f / sum;
        const float most = std::numeric_limits<float>::max();
        const bool finite = std::abs(sum) <= most && std::abs(inverseSum) <= most;
        // The normal's weights go unscaled, as it is made one long later, but
        // with the sum's sign: past the horizon of the triangle's plane (a
        // centre outside a face seen edge on) the sum is negative. On the
        // horizon itself the point is infinitely far: it is lit as the
        // triangle's middle is.
        const float sign = sum < 0.0f ? -1.0f : 1.0f;
        mix(t.normal, w, sign, finite, m_normalX[i], m_normalY[i], m_normalZ[i]);
        mix(t.position, w, inverseSum, finite, m_positionX[i], m_positionY[i], m_positionZ[i]);
    }
}

// Blinn-Phong in scene space, the toolkit's one lighting formula: emissive and
// ambient, plus diffuse by the angle to the light, plus specular by the angle
// between the normal and the halfway vector, to the shininess.
void LaneShader::light()
{
    const QVector3D &eye = m_lighting.eye;
    const QVector3D &toLight = m_lighting.toLight;
    for (int i = 0; i < Lanes; ++i) {
        const float normalScale =
            unitScale(m_normalX[i] * m_normalX[i] + m_normalY[i] * m_normalY[i] +
                      m_normalZ[i] * m_normalZ[i]);
        const float nx = m_normalX[i] * normalScale;
        const float ny = m_normalY[i] * normalScale;
        const float nz = m_normalZ[i] * normalScale;
        float ex = eye.x() - m_positionX[i];
        float ey = eye.y() - m_positionY[i];
        float ez = eye.z() - m_positionZ[i];
        const float eyeScale = unitScale(ex * ex + ey * ey + ez * ez);
        ex *= eyeScale;
        ey *= eyeScale;
        ez *= eyeScale;
        float hx = toLight.x() + ex;
        float hy = toLight.y() + ey;
        float hz = toLight.z() + ez;
        const float halfwayScale = unitScale(hx * hx + hy * hy + hz * hz);
        hx *= halfwayScale;
        hy *= halfwayScale;
        hz *= halfwayScale;
        m_diffuse[i] = std::max(nx * toLight.x() + ny * toLight.y() + nz * toLight.z(), 0.0f);
        m_specular[i] = std::max(nx * hx + ny * hy + nz * hz, 0.0f);
    }
}

// The specular factor to the shininess, by squaring; none where the light
// falls on the back of the surface.
void LaneShader::raiseToShininess()
{
    const int shininess = m_lighting.shininess;
    alignas(LaneAlignment) float result[Lanes];
    std::fill(std::begin(result), std::end(result), 1.0f);
    for (unsigned exponent = shininess < 0 ? 0u - unsigned(shininess) : unsigned(shininess);
         exponent; exponent >>= 1) {
        if (exponent & 1) {
            for (int i = 0; i < Lanes; ++i)
                result[i] *= m_specular[i];
        }
        for (int i = 0; i < Lanes; ++i)
            m_specular[i] *= m_specular[i];
    }
    if (shininess < 0) {
        for (int i = 0; i < Lanes; ++i)
            result[i] = 1.0f / result[i];
    }
    for (int i = 0; i < Lanes; ++i)
        m_specular[i] = m_diffuse[i] > 0.0f ? result[i] : 0.0f;
}

void LaneShader::colour(QRgb *colours) const
{
    const QVector3D &base = m_lighting.emissiveAmbient;
    const QVector3D &diffuse = m_lighting.diffuseLight;
    const QVector3D &specular = m_lighting.specularLight;
    alignas(LaneAlignment) QRgb rgb[Lanes];
    if (m_lighting.grey) {
        for (int i = 0; i < Lanes; ++i) {
            const QRgb level =
                QRgb(toByte(base.x() + diffuse.x() * m_diffuse[i] + specular.x() * m_specular[i]) &
                     0xFF);
            rgb[i] = 0xFF000000u | level << 16 | level << 8 | level;
        }
        std::copy(std::begin(rgb), std::end(rgb), colours);
        return;
    }
    for (int i = 0; i < Lanes; ++i) {
        const float d = m_diffuse[i];
        const float s = m_specular[i];
        const int red = toByte(base.x() + diffuse.x() * d + specular.x() * s);
        const int green = toByte(base.y() + diffuse.y() * d + specular.y() * s);
        const int blue = toByte(base.z() + diffuse.z() * d + specular.z() * s);
        rgb[i] = 0xFF000000u | QRgb(red & 0xFF) << 16 | QRgb(green & 0xFF) << 8 | QRgb(blue & 0xFF);
    }
    std::copy(std::begin(rgb), std::end(rgb), colours);
}

// Each width has the whole lighting compiled into it again (flatten).
__attribute__((flatten)) void shadeRun(const RasterTriangle &triangle, int x, int y, QRgb *colours)
{
    LaneShader(triangle, x, y).shade(colours);
}

__attribute__((flatten)) void shadeGathered(const RasterTriangle &triangle, LanePixels &pixels,
                                            QRgb *colours)
{
    LaneShader(triangle, pixels).shade(colours);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"), flatten)) void shadeRunAvx2(const RasterTriangle &triangle, int x,
                                                           int y, QRgb *colours)
{
    LaneShader(triangle, x, y).shade(colours);
}

__attribute__((target("avx2"), flatten)) void shadeGatheredAvx2(const RasterTriangle &triangle,
                                                                LanePixels &pixels, QRgb *colours)
{
    LaneShader(triangle, pixels).shade(colours);
}
#endif

} // namespace

const LaneShading PlainLaneShading{shadeRun, shadeGathered};
#if defined(__x86_64__) || defined(__i386__)
const LaneShading Avx2LaneShading{shadeRunAvx2, shadeGatheredAvx2};
#endif

} // namespace raster
