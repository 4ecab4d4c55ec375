#include "SceneRenderer.h"

#include "BandWorkers.h"

#include <QVector4D>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <tuple>

// A small rasteriser for convex lit meshes, drawn the way a GPU draws them
// with 4x multisampling:
// - vertices go to clip space, triangles are clipped there (Sutherland-Hodgman)
//   and mapped to the viewport, positions snapped to 1/256 pixel;
// - coverage is decided at the four sample positions of each pixel with
//   integer edge functions and a fill rule, so that a sample on an edge that two
//   triangles share belongs to exactly one of them;
// - each covered pixel is lit once, at its centre, with the normal and the
//   scene position interpolated perspective-correctly (barycentric weights
//   divided by w, then normalised), and the samples are averaged.
// The faces that look away from the camera are skipped: in a convex mesh the
// others never overlap, so no depth buffer is needed.
//
// The cost follows the covered pixels: each row of a triangle is found by
// solving its edge functions, the pixels wholly inside skip the sample tests
// and are lit in runs along the row, and the rest (edges, short rows) are
// gathered to be lit together (see PixelRun), with the widest vector
// instructions the processor has. A large picture is drawn in bands of rows
// on all cores; a pixel's colour depends only on the triangles in their order,
// never on the band, the grouping or the vector width, so the picture is the
// same however it is split.

namespace {

constexpr int SubpixelBits = 8;
constexpr std::int64_t Subpixels = std::int64_t(1) << SubpixelBits;
constexpr std::int64_t HalfPixel = Subpixels / 2;

// The standard 4x multisampling pattern, in sixteenths of a pixel from the
// pixel's corner, with y counted up as in the window coordinates of OpenGL.
struct SampleOffset
{
    int x;
    int y;
};
constexpr std::array<SampleOffset, 4> SamplePattern{{{6, 2}, {14, 6}, {2, 10}, {10, 14}}};

// How far outside the viewport (in viewport sizes) a triangle may reach before
// it is cut: far enough that cutting is rare, near enough for exact integers.
constexpr float GuardBand = 8.0f;

// Rows a band of the picture has; pictures of fewer pixels than
// SharedPixels are drawn on the calling thread alone.
constexpr int BandRows = 32;
constexpr qsizetype SharedPixels = 512 * 512;

float dot(const QVector3D &a, const QVector3D &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

// The constant parts of the toolkit's one lighting formula for one mesh.
struct Lighting
{
    QVector3D eye;
    QVector3D toLight;
    QVector3D emissiveAmbient; // emissive + ambient
    QVector3D diffuseLight;    // diffuse colour * light colour
    QVector3D specularLight;   // specular colour * light colour
    int shininess = 0;
    // Red, green and blue are lit alike (a grey surface in a white or grey
    // light): the same numbers give the same byte, worked out once.
    bool grey = false;

    Lighting(const SceneFrame &frame, const SurfaceColours &surface)
        : eye(frame.eye), toLight(-frame.lightDirection),
          emissiveAmbient(surface.emissive + surface.ambient),
          diffuseLight(surface.diffuse * frame.lightColour),
          specularLight(surface.specular * frame.lightColour), shininess(surface.shininess),
          grey(isGrey(emissiveAmbient) && isGrey(diffuseLight) && isGrey(specularLight))
    {
    }

private:
    static bool isGrey(const QVector3D &colour)
    {
        return colour.x() == colour.y() && colour.y() == colour.z();
    }
};

struct ClipVertex
{
    QVector4D clip;
    QVector3D position; // in the scene
    QVector3D normal;   // in the scene, not normalised
};

// The point of the edge from a to b where dot(plane, clip) is zero. It is
// worked out from the same end whichever way round the edge is walked, so that
// two triangles that share the edge are cut at the same point to the last bit
// and leave no sample between them.
ClipVertex cutPoint(const ClipVertex &a, const ClipVertex &b, const QVector4D &plane)
{
    const auto key = [](const ClipVertex &v) {
        return std::tuple(v.clip.x(), v.clip.y(), v.clip.z(), v.clip.w());
    };
    const bool forward = !(key(b) < key(a));
    const ClipVertex &from = forward ? a : b;
    const ClipVertex &to = forward ? b : a;
    const float dFrom = QVector4D::dotProduct(plane, from.clip);
    const float dTo = QVector4D::dotProduct(plane, to.clip);
    const float t = dFrom / (dFrom - dTo);
    return {from.clip + (to.clip - from.clip) * t,
            from.position + (to.position - from.position) * t,
            from.normal + (to.normal - from.normal) * t};
}

// At most a triangle cut by six planes: nine corners.
struct Polygon
{
    std::array<ClipVertex, 9> corners;
    int size = 0;
    void add(const ClipVertex &v) { corners[size++] = v; }
};

// The clip volume's planes as p with dot(p, clip) >= 0 inside: near and far,
// and the guard band around the viewport's sides.
constexpr std::array<QVector4D, 6> ClipPlanes{{
    {0.0f, 0.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, -1.0f, 1.0f},
    {1.0f, 0.0f, 0.0f, GuardBand},
    {-1.0f, 0.0f, 0.0f, GuardBand},
    {0.0f, 1.0f, 0.0f, GuardBand},
    {0.0f, -1.0f, 0.0f, GuardBand},
}};

// Sutherland-Hodgman: the part of the polygon on the inner side of each plane.
Polygon clipped(Polygon polygon)
{
    for (const QVector4D &plane : ClipPlanes) {
        Polygon inside;
        for (int i = 0; i < polygon.size; ++i) {
            const ClipVertex &a = polygon.corners[i];
            const ClipVertex &b = polygon.corners[(i + 1) % polygon.size];
            const float da = QVector4D::dotProduct(plane, a.clip);
            const float db = QVector4D::dotProduct(plane, b.clip);
            if (da >= 0.0f)
                inside.add(a);
            if ((da >= 0.0f) != (db >= 0.0f))
                inside.add(cutPoint(a, b, plane));
        }
        polygon = inside;
        if (polygon.size < 3)
            return {};
    }
    return polygon;
}

bool insideAllPlanes(const QVector4D &clip)
{
    return std::all_of(ClipPlanes.begin(), ClipPlanes.end(), [&](const QVector4D &plane) {
        return QVector4D::dotProduct(plane, clip) >= 0.0f;
    });
}

struct ScreenVertex
{
    std::int64_t x; // subpixels from the image's left edge
    std::int64_t y; // subpixels from the image's top edge
    float inverseW;
    QVector3D position;
    QVector3D normal;
};

// An edge function: a*x + b*y + c, zero on the edge from one corner to the
// next, positive on the triangle's side.
struct Edge
{
    std::int64_t a;
    std::int64_t b;
    std::int64_t c;
    std::int64_t bias; // 0 where a sample on the edge is inside, -1 where not

    Edge(const ScreenVertex &from, const ScreenVertex &to)
        : a(from.y - to.y), b(to.x - from.x), c(-(a * from.x + b * from.y))
    {
        // Fill rule: of the two directions of an edge, one owns its samples.
        const bool owns = a > 0 || (a == 0 && b < 0);
        bias = owns ? 0 : -1;
    }
    std::int64_t at(std::int64_t x, std::int64_t y) const { return a * x + b * y + c; }
    // At the corner of pixel (x, y).
    std::int64_t atPixel(int x, int y) const { return at(x * Subpixels, y * Subpixels); }
};

// A triangle ready to fill: its edges and where its samples lie against them,
// its corners' values to interpolate, and the pixels it may touch.
struct Triangle
{
    std::array<Edge, 3> edges; // edge i is zero at the two corners other than corner i
    // Each edge function at the samples and at the centre, relative to the
    // pixel's corner; the sample offsets carry the fill rule's bias.
    // The least and the most of them tell at once whether a pixel has none,
    // or all, of its samples on the inner side of an edge.
    std::array<std::array<std::int64_t, 4>, 3> sampleOffset;
    std::array<std::int64_t, 3> centreOffset;
    std::array<std::int64_t, 3> leastOffset;
    std::array<std::int64_t, 3> mostOffset;
    float inverseArea;
    std::array<float, 3> inverseW;
    std::array<QVector3D, 3> normal;
    std::array<QVector3D, 3> position;
    const Lighting *lighting;
    QRect pixels; // its bounding box within the image
};

std::optional<Triangle> setUpTriangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2,
                                      const QSize &image, const Lighting &lighting)
{
    std::int64_t area = Edge(v0, v1).at(v2.x, v2.y); // twice the area, in subpixels squared
    if (area == 0)
        return {};
    if (area < 0) {
        std::swap(v1, v2);
        area = -area;
    }
    const auto [minX, maxX] = std::minmax({v0.x, v1.x, v2.x});
    const auto [minY, maxY] = std::minmax({v0.y, v1.y, v2.y});
    const int left = int(std::max<std::int64_t>(minX >> SubpixelBits, 0));
    const int right = int(std::min<std::int64_t>(maxX >> SubpixelBits, image.width() - 1));
    const int top = int(std::max<std::int64_t>(minY >> SubpixelBits, 0));
    const int bottom = int(std::min<std::int64_t>(maxY >> SubpixelBits, image.height() - 1));
    if (left > right || top > bottom)
        return {};

    Triangle triangle{{Edge(v1, v2), Edge(v2, v0), Edge(v0, v1)},
                      {},
                      {},
                      {},
                      {},
                      1.0f / float(area),
                      {v0.inverseW, v1.inverseW, v2.inverseW},
                      {v0.normal, v1.normal, v2.normal},
                      {v0.position, v1.position, v2.position},
                      &lighting,
                      QRect(QPoint(left, top), QPoint(right, bottom))};
    for (int e = 0; e < 3; ++e) {
        const Edge &edge = triangle.edges[e];
        auto &offsets = triangle.sampleOffset[e];
        for (int s = 0; s < 4; ++s) {
            const std::int64_t dx = SamplePattern[s].x * Subpixels / 16;
            const std::int64_t dy = (16 - SamplePattern[s].y) * Subpixels / 16;
            offsets[s] = edge.a * dx + edge.b * dy + edge.bias;
        }
        triangle.leastOffset[e] = *std::min_element(offsets.begin(), offsets.end());
        triangle.mostOffset[e] = *std::max_element(offsets.begin(), offsets.end());
        triangle.centreOffset[e] = (edge.a + edge.b) * HalfPixel;
    }
    return triangle;
}

// Every triangle of the frame that faces the camera, in the order drawn.
class SceneTriangles
{
public:
    explicit SceneTriangles(const SceneFrame &frame);

    const std::vector<Triangle> &triangles() const { return m_triangles; }
    // The pixels any triangle touches.
    QRect bounds() const;

private:
    void addMesh(const SceneFrame &frame, const SceneMesh &mesh, const Lighting &lighting);
    ScreenVertex toScreen(const ClipVertex &v) const;

    QSize m_image;
    std::vector<Lighting> m_lightings; // one a mesh, never moved once made
    std::vector<Triangle> m_triangles;
};

SceneTriangles::SceneTriangles(const SceneFrame &frame) : m_image(frame.pixels)
{
    m_lightings.reserve(frame.meshes.size());
    for (const SceneMesh &mesh : frame.meshes)
        addMesh(frame, mesh, m_lightings.emplace_back(frame, mesh.surface));
}

QRect SceneTriangles::bounds() const
{
    QRect bounds;
    for (const Triangle &triangle : m_triangles)
        bounds |= triangle.pixels;
    return bounds;
}

ScreenVertex SceneTriangles::toScreen(const ClipVertex &v) const
{
    const float inverseW = 1.0f / v.clip.w();
    const float width = float(m_image.width());
    const float height = float(m_image.height());
    // OpenGL's viewport mapping, y counted up; the image counts rows down.
    const float x = (v.clip.x() * inverseW * 0.5f + 0.5f) * width;
    const float yUp = (v.clip.y() * inverseW * 0.5f + 0.5f) * height;
    return {std::llround(x * Subpixels),
            m_image.height() * Subpixels - std::llround(yUp * Subpixels), inverseW, v.position,
            v.normal};
}

void SceneTriangles::addMesh(const SceneFrame &frame, const SceneMesh &mesh,
                             const Lighting &lighting)
{
    const QMatrix4x4 toClip = frame.viewProjection * mesh.model;
    const QMatrix3x3 normalMatrix = mesh.model.normalMatrix();
    const auto &vertices = mesh.vertices;
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        std::array<ClipVertex, 3> corners;
        QVector3D outward;
        for (int k = 0; k < 3; ++k) {
            const MeshVertex &v = vertices[i + k];
            const float *n = normalMatrix.constData(); // column-major
            const QVector3D normal(n[0] * v.normal.x() + n[3] * v.normal.y() + n[6] * v.normal.z(),
                                   n[1] * v.normal.x() + n[4] * v.normal.y() + n[7] * v.normal.z(),
                                   n[2] * v.normal.x() + n[5] * v.normal.y() + n[8] * v.normal.z());
            corners[k] = {toClip * QVector4D(v.position, 1.0f), mesh.model.map(v.position), normal};
            outward += normal;
        }
        // Whatever the order of its corners, a face looks the way its vertex
        // normals do; it is drawn when it looks at the camera.
        QVector3D face = QVector3D::crossProduct(corners[1].position - corners[0].position,
                                                 corners[2].position - corners[0].position);
        if (dot(face, outward) < 0.0f)
            face = -face;
        if (dot(face, frame.eye - corners[0].position) <= 0.0f)
            continue;

        std::array<ScreenVertex, 9> screen;
        int count = 3;
        if (std::all_of(corners.begin(), corners.end(),
                        [](const ClipVertex &v) { return insideAllPlanes(v.clip); })) {
            for (int k = 0; k < 3; ++k)
                screen[k] = toScreen(corners[k]);
        } else {
            Polygon polygon;
            for (const ClipVertex &v : corners)
                polygon.add(v);
            polygon = clipped(polygon);
            count = polygon.size;
            for (int k = 0; k < count; ++k)
                screen[k] = toScreen(polygon.corners[k]);
        }
        for (int k = 1; k + 1 < count; ++k) {
            if (auto triangle =
                    setUpTriangle(screen[0], screen[k], screen[k + 1], m_image, lighting))
                m_triangles.push_back(*triangle);
        }
    }
}

// Pixels lit at once: enough for the compiler to work on whole vectors.
constexpr int Lanes = 16;
// The lanes' arrays start at AVX2's vector width, 32 bytes; AVX-512 loads them
// unaligned at little cost. Not more: AddressSanitizer's stack frames, for
// one, are aligned no further.
constexpr std::size_t LaneAlignment = 32;

// NaN, should any number come to it, is taken for 0: a defined byte.
int toByte(float channel)
{
    const float clamped = channel > 0.0f ? std::min(channel, 1.0f) : 0.0f;
    return int(clamped * 255.0f + 0.5f);
}

// Up to Lanes pixels of one triangle to light together: a run along a row,
// or pixels gathered from the triangle's edges and short rows.
struct PixelSet
{
    alignas(LaneAlignment) int x[Lanes];
    alignas(LaneAlignment) int y[Lanes];
    int size = 0;
    bool oneRow = false; // a run: pixel i at (x[0] + i, y[0])

    void add(int atX, int atY)
    {
        x[size] = atX;
        y[size] = atY;
        ++size;
    }
    static PixelSet run(int atX, int atY, int count)
    {
        PixelSet set;
        for (int i = 0; i < count; ++i)
            set.add(atX + i, atY);
        set.oneRow = true;
        return set;
    }
};

// The lighting of a set of pixels of one triangle, in steps of plain loops
// over the pixels with no branches, which GCC turns into vector instructions
// (checked with -fopt-info-vec: each loop below is vectorised). Each pixel
// gets exactly the float operations, in the order, that lighting it alone
// would take: the picture does not depend on how pixels are grouped.
class PixelRun
{
public:
    // Lights the set's pixels; lanes past its size are given its last pixel.
    PixelRun(const Triangle &triangle, PixelSet &pixels);
    // The pixels' colours, in the set's order.
    void shade(QRgb *colours);

private:
    void interpolate(const PixelSet &pixels);
    void light();
    void raiseToShininess();
    void colour(QRgb *colours) const;

    const Triangle &m_triangle;
    const Lighting &m_lighting;
    // Scene-space normal and position of each pixel's centre, then the
    // diffuse and specular factors.
    alignas(LaneAlignment) float m_normalX[Lanes], m_normalY[Lanes], m_normalZ[Lanes];
    alignas(LaneAlignment) float m_positionX[Lanes], m_positionY[Lanes], m_positionZ[Lanes];
    alignas(LaneAlignment) float m_diffuse[Lanes], m_specular[Lanes];
};

// Lanes past the set's size light its last pixel again, so that every lane
// computes on numbers it may.
PixelRun::PixelRun(const Triangle &triangle, PixelSet &pixels)
    : m_triangle(triangle), m_lighting(*triangle.lighting)
{
    for (int i = pixels.size; i < Lanes; ++i) {
        pixels.x[i] = pixels.x[pixels.size - 1];
        pixels.y[i] = pixels.y[pixels.size - 1];
    }
    interpolate(pixels);
}

void PixelRun::shade(QRgb *colours)
{
    light();
    raiseToShininess();
    colour(colours);
}

constexpr float Third = 1.0f / 3.0f;

// Perspective-correct weights at each centre, which may lie outside the
// triangle: they are extrapolated, as a GPU does. The edge functions are exact
// integers below 2^53, and so is every product and sum that makes them here,
// in any order: doubles hold them exactly and convert to the same floats as
// the integers.
void PixelRun::interpolate(const PixelSet &pixels)
{
    const Triangle &t = m_triangle;
    alignas(LaneAlignment) float weight[3][Lanes];
    for (int e = 0; e < 3; ++e) {
        const Edge &edge = t.edges[e];
        const double perColumn = double(edge.a * Subpixels);
        const double perRow = double(edge.b * Subpixels);
        const double atOrigin = double(edge.c + t.centreOffset[e]);
        const float inverseArea = t.inverseArea;
        const float inverseW = t.inverseW[e];
        if (pixels.oneRow) {
            const double atFirst =
                perColumn * double(pixels.x[0]) + (perRow * double(pixels.y[0]) + atOrigin);
            for (int i = 0; i < Lanes; ++i) {
                const double at = atFirst + perColumn * double(i);
                weight[e][i] = float(at) * inverseArea * inverseW;
            }
            continue;
        }
        for (int i = 0; i < Lanes; ++i) {
            const double at =
                perColumn * double(pixels.x[i]) + perRow * double(pixels.y[i]) + atOrigin;
            weight[e][i] = float(at) * inverseArea * inverseW;
        }
    }
    const auto &n = t.normal;
    const auto &p = t.position;
    for (int i = 0; i < Lanes; ++i) {
        const float w0 = weight[0][i], w1 = weight[1][i], w2 = weight[2][i];
        const float sum = 0.0f + w0 + w1 + w2;
        const float inverseSum = 1.0f / sum;
        const float most = std::numeric_limits<float>::max();
        const bool finite = std::abs(sum) <= most && std::abs(inverseSum) <= most;
        // The normal's weights go unscaled, as it is made one long later, but
        // with the sum's sign: past the horizon of the triangle's plane (a
        // centre outside a face seen edge on) the sum is negative. On the
        // horizon itself the point is infinitely far: it is lit as the
        // triangle's middle is.
        const float sign = sum < 0.0f ? -1.0f : 1.0f;
        const float v0 = finite ? w0 * sign : Third;
        const float v1 = finite ? w1 * sign : Third;
        const float v2 = finite ? w2 * sign : Third;
        m_normalX[i] = 0.0f + n[0].x() * v0 + n[1].x() * v1 + n[2].x() * v2;
        m_normalY[i] = 0.0f + n[0].y() * v0 + n[1].y() * v1 + n[2].y() * v2;
        m_normalZ[i] = 0.0f + n[0].z() * v0 + n[1].z() * v1 + n[2].z() * v2;
        const float u0 = finite ? w0 * inverseSum : Third;
        const float u1 = finite ? w1 * inverseSum : Third;
        const float u2 = finite ? w2 * inverseSum : Third;
        m_positionX[i] = 0.0f + p[0].x() * u0 + p[1].x() * u1 + p[2].x() * u2;
        m_positionY[i] = 0.0f + p[0].y() * u0 + p[1].y() * u1 + p[2].y() * u2;
        m_positionZ[i] = 0.0f + p[0].z() * u0 + p[1].z() * u1 + p[2].z() * u2;
    }
}

// The factor that makes a vector of this squared length one long; 1 for a
// zero vector, which stays as it is.
inline float unitScale(float lengthSquared)
{
    const float scale = 1.0f / std::sqrt(lengthSquared);
    return lengthSquared > 0.0f ? scale : 1.0f;
}

// Blinn-Phong in scene space, the toolkit's one lighting formula: emissive and
// ambient, plus diffuse by the angle to the light, plus specular by the angle
// between the normal and the halfway vector, to the shininess.
void PixelRun::light()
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
void PixelRun::raiseToShininess()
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

void PixelRun::colour(QRgb *colours) const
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

// The pixels of one band of rows, and the samples covered in each so far.
class Band
{
public:
    // Fills the area with the background; `scene` holds every pixel the
    // triangles may touch.
    Band(const QRect &rows, QRgb *pixels, qsizetype pixelsPerLine, QRgb background,
         const QRect &scene);

    const QRect &area() const { return m_area; }
    // Adds `count` samples of a triangle in a colour to a pixel, as far as
    // earlier triangles have left samples free.
    void addSamples(int x, int y, int count, QRgb colour);
    // Adds all four samples of Lanes pixels from (x, y) on, in these colours.
    void addPixels(int x, int y, const QRgb *colours);
    // The pixels covered in part get their average with the background.
    void finish();

private:
    QRgb *pixel(int x, int y) const
    {
        return m_pixels + (y - m_area.top()) * m_stride + (x - m_area.left());
    }

    QRect m_area;
    QRect m_touched; // the part of the area the triangles may touch
    QRgb *m_pixels;  // of the area's top left corner
    qsizetype m_stride;
    QRgb m_background;
    // A pixel wholly covered by one triangle holds its final colour; one
    // covered in part holds the sums of its samples' channels, ten bits each,
    // until finish(). Kept for the touched part only, row by row.
    std::vector<std::uint8_t> &m_coverage;
    std::vector<int> &m_partial;
};

// Each thread's counts of covered samples and list of pixels covered in part,
// kept from band to band: a band's worth of memory taken and given back at
// every band costs the kernel more than drawing it.
std::vector<std::uint8_t> &coverageOfThisThread()
{
    thread_local std::vector<std::uint8_t> coverage;
    return coverage;
}

std::vector<int> &partialOfThisThread()
{
    thread_local std::vector<int> partial;
    return partial;
}

Band::Band(const QRect &area, QRgb *pixels, qsizetype pixelsPerLine, QRgb background,
           const QRect &scene)
    : m_area(area), m_touched(scene & area), m_pixels(pixels), m_stride(pixelsPerLine),
      m_background(background), m_coverage(coverageOfThisThread()), m_partial(partialOfThisThread())
{
    m_coverage.assign(std::size_t(m_touched.width()) * std::size_t(m_touched.height()), 0);
    m_partial.clear();
    // Qt's own fill, the fastest this machine has, on the band's pixels.
    QImage(reinterpret_cast<uchar *>(m_pixels), area.width(), area.height(),
           m_stride * qsizetype(sizeof(QRgb)), QImage::Format_RGB32)
        .fill(m_background);
}

void Band::addSamples(int x, int y, int count, QRgb colour)
{
    const int index = (y - m_touched.top()) * m_touched.width() + (x - m_touched.left());
    std::uint8_t &coverage = m_coverage[std::size_t(index)];
    count = std::min(count, 4 - int(coverage));
    if (count <= 0)
        return;
    QRgb *target = pixel(x, y);
    if (count == 4) {
        *target = colour;
    } else {
        if (coverage == 0) {
            *target = 0;
            m_partial.push_back(index);
        }
        *target += QRgb(qRed(colour) * count) << 20 | QRgb(qGreen(colour) * count) << 10 |
                   QRgb(qBlue(colour) * count);
    }
    coverage += std::uint8_t(count);
}

void Band::addPixels(int x, int y, const QRgb *colours)
{
    const int index = (y - m_touched.top()) * m_touched.width() + (x - m_touched.left());
    std::uint8_t *coverage = m_coverage.data() + index;
    // Inside a convex mesh, most pixels are met by one triangle only: none
    // of their samples is taken yet, and the colours go straight in.
    std::uint8_t taken = 0;
    for (int i = 0; i < Lanes; ++i)
        taken |= coverage[i];
    if (taken == 0) {
        std::copy_n(colours, Lanes, pixel(x, y));
        std::fill_n(coverage, Lanes, std::uint8_t(4));
        return;
    }
    for (int i = 0; i < Lanes; ++i)
        addSamples(x + i, y, 4, colours[i]);
}

void Band::finish()
{
    // The samples of a pixel covered in part: the triangles' and the
    // background's, averaged.
    const int width = m_touched.width();
    for (const int index : m_partial) {
        QRgb *target = pixel(m_touched.left() + index % width, m_touched.top() + index / width);
        const int rest = 4 - m_coverage[std::size_t(index)];
        const QRgb sums = *target;
        const auto average = [&](int shift, int background) {
            return (int((sums >> shift) & 0x3FF) + background * rest + 2) / 4;
        };
        *target = qRgb(average(20, qRed(m_background)), average(10, qGreen(m_background)),
                       average(0, qBlue(m_background)));
    }
}

struct Span
{
    int first;
    int last; // empty when before first
    bool isEmpty() const { return last < first; }
};

std::int64_t floorDivision(std::int64_t n, std::int64_t d) // d > 0
{
    const std::int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// The pixels of row y, within `span`, where each edge function plus its
// offset is at least zero: solved for x rather than tested pixel by pixel.
Span solveRow(const Triangle &triangle, int y, const std::array<std::int64_t, 3> &offset, Span span)
{
    std::int64_t first = span.first;
    std::int64_t last = span.last;
    for (int e = 0; e < 3; ++e) {
        const Edge &edge = triangle.edges[e];
        // a * Subpixels * x + rest >= 0
        const std::int64_t slope = edge.a * Subpixels;
        const std::int64_t rest = edge.b * (y * Subpixels) + edge.c + offset[e];
        if (slope > 0)
            first = std::max(first, -floorDivision(rest, slope));
        else if (slope < 0)
            last = std::min(last, floorDivision(rest, -slope));
        else if (rest < 0)
            return {span.first, span.first - 1};
    }
    if (first > last)
        return {span.first, span.first - 1};
    return {int(first), int(last)};
}

// The samples of pixel (x, y) inside the triangle, by the fill rule.
int samplesCovered(const Triangle &triangle, int x, int y)
{
    std::array<std::int64_t, 3> atCorner;
    for (int e = 0; e < 3; ++e)
        atCorner[e] = triangle.edges[e].atPixel(x, y);
    int covered = 0;
    for (int s = 0; s < 4; ++s) {
        if (((atCorner[0] + triangle.sampleOffset[0][s]) |
             (atCorner[1] + triangle.sampleOffset[1][s]) |
             (atCorner[2] + triangle.sampleOffset[2][s])) >= 0)
            ++covered;
    }
    return covered;
}

// Pixels of one triangle waiting to be lit together, with the samples of each
// that lie inside: those on its edges and in rows too short for a whole run.
// Flushed before the next triangle's, as a pixel's samples go to the first
// triangle that covers them.
class PixelQueue
{
public:
    PixelQueue(const Triangle &triangle, Band &band) : m_triangle(triangle), m_band(band) {}

    void add(int x, int y, int samples)
    {
        m_samples[m_pixels.size] = samples;
        m_pixels.add(x, y);
        if (m_pixels.size == Lanes)
            flush();
    }
    void flush()
    {
        if (m_pixels.size == 0)
            return;
        std::array<QRgb, Lanes> colours;
        PixelRun(m_triangle, m_pixels).shade(colours.data());
        for (int i = 0; i < m_pixels.size; ++i)
            m_band.addSamples(m_pixels.x[i], m_pixels.y[i], m_samples[i], colours[i]);
        m_pixels.size = 0;
    }

private:
    const Triangle &m_triangle;
    Band &m_band;
    PixelSet m_pixels;
    std::array<int, Lanes> m_samples;
};

// One row of a triangle: the pixels with all four samples inside, found at
// once and lit in whole runs; the few on its edges tested sample by sample.
void fillRow(const Triangle &triangle, int y, Span columns, Band &band, PixelQueue &queue)
{
    const Span reached = solveRow(triangle, y, triangle.mostOffset, columns);
    if (reached.isEmpty())
        return;
    const Span inside = solveRow(triangle, y, triangle.leastOffset, reached);
    const auto addEdge = [&](int first, int last) {
        for (int x = first; x <= last; ++x) {
            if (const int samples = samplesCovered(triangle, x, y))
                queue.add(x, y, samples);
        }
    };
    if (inside.isEmpty()) {
        addEdge(reached.first, reached.last);
        return;
    }
    addEdge(reached.first, inside.first - 1);
    int x = inside.first;
    for (; inside.last - x + 1 >= Lanes; x += Lanes) {
        std::array<QRgb, Lanes> colours;
        PixelSet run = PixelSet::run(x, y, Lanes);
        PixelRun(triangle, run).shade(colours.data());
        band.addPixels(x, y, colours.data());
    }
    for (; x <= inside.last; ++x)
        queue.add(x, y, 4);
    addEdge(inside.last + 1, reached.last);
}

void drawBand(const std::vector<Triangle> &triangles, Band &band)
{
    const QRect &area = band.area();
    for (const Triangle &triangle : triangles) {
        const QRect pixels = triangle.pixels & area;
        if (pixels.isEmpty())
            continue;
        PixelQueue queue(triangle, band);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            fillRow(triangle, y, {pixels.left(), pixels.right()}, band, queue);
        queue.flush();
    }
    band.finish();
}

// The band drawn with each width of vector instructions: everything it calls
// is compiled into it again. The widths give the same pixels, as the lanes do
// not mix and no multiply and add are fused (-ffp-contract=off). Other
// processors than x86 have the compiler's one width.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx512f"), flatten)) void drawBand512(const std::vector<Triangle> &triangles,
                                                             Band &band)
{
    drawBand(triangles, band);
}

__attribute__((target("avx2"), flatten)) void drawBand256(const std::vector<Triangle> &triangles,
                                                          Band &band)
{
    drawBand(triangles, band);
}

#endif

__attribute__((flatten)) void drawBand128(const std::vector<Triangle> &triangles, Band &band)
{
    drawBand(triangles, band);
}

VectorWidth widestOfThisMachine()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return VectorWidth::Bits512;
    if (__builtin_cpu_supports("avx2"))
        return VectorWidth::Bits256;
#endif
    return VectorWidth::Bits128;
}

std::atomic<VectorWidth> &widthInUse()
{
    static std::atomic<VectorWidth> width{widestOfThisMachine()};
    return width;
}

using BandDrawing = void (*)(const std::vector<Triangle> &, Band &);

BandDrawing bandDrawingInUse()
{
#if defined(__x86_64__) || defined(__i386__)
    switch (widthInUse().load(std::memory_order_relaxed)) {
    case VectorWidth::Bits512:
        return drawBand512;
    case VectorWidth::Bits256:
        return drawBand256;
    case VectorWidth::Bits128:
        break;
    }
#endif
    return drawBand128;
}

} // namespace

class PreparedScene::Triangles : public SceneTriangles
{
public:
    using SceneTriangles::SceneTriangles;
};

PreparedScene::PreparedScene(const SceneFrame &frame)
    : m_triangles(std::make_unique<const Triangles>(frame)), m_pixels(frame.pixels),
      m_background(frame.background | 0xFF000000u), m_bounds(m_triangles->bounds())
{
}

PreparedScene::~PreparedScene() = default;

void PreparedScene::draw(const QRect &area, QRgb *pixels, qsizetype pixelsPerLine) const
{
    // Only the part of the area that lies in the frame is drawn.
    const QRect drawn = area & QRect(QPoint(0, 0), m_pixels);
    if (drawn.isEmpty())
        return;
    pixels += (drawn.top() - area.top()) * pixelsPerLine + (drawn.left() - area.left());
    const int bands = (drawn.height() + BandRows - 1) / BandRows;
    const BandDrawing drawBandWithWidth = bandDrawingInUse();
    const auto drawBandNumber = [&](int number) {
        const QRect rows(drawn.left(), drawn.top() + number * BandRows, drawn.width(),
                         std::min(BandRows, drawn.height() - number * BandRows));
        Band band(rows, pixels + qsizetype(number) * BandRows * pixelsPerLine, pixelsPerLine,
                  m_background, m_bounds);
        drawBandWithWidth(m_triangles->triangles(), band);
    };
    if (qsizetype(drawn.width()) * drawn.height() < SharedPixels) {
        for (int number = 0; number < bands; ++number)
            drawBandNumber(number);
    } else {
        BandWorkers::shared().run(bands, drawBandNumber);
    }
}

void renderScene(const SceneFrame &frame, const QRect &area, QRgb *pixels, qsizetype pixelsPerLine)
{
    PreparedScene(frame).draw(area, pixels, pixelsPerLine);
}

VectorWidth widestVectorWidth()
{
    static const VectorWidth widest = widestOfThisMachine();
    return widest;
}

void useVectorWidth(VectorWidth width)
{
    if (width > widestVectorWidth())
        throw std::invalid_argument("this machine has no vector instructions that wide");
    widthInUse().store(width, std::memory_order_relaxed);
}

QRect sceneBounds(const SceneFrame &frame)
{
    return PreparedScene(frame).bounds();
}

QImage renderScene(const SceneFrame &frame)
{
    if (frame.pixels.isEmpty())
        return {};
    QImage image(frame.pixels, QImage::Format_RGB32);
    renderScene(frame, image.rect(), reinterpret_cast<QRgb *>(image.bits()),
                image.bytesPerLine() / qsizetype(sizeof(QRgb)));
    return image;
}
