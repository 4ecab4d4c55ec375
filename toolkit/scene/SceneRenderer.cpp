#include "SceneRenderer.h"

#include <QVector4D>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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

float dot(const QVector3D &a, const QVector3D &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

// A plain normalise: QVector3D's own goes through qHypot, which costs more
// than the rest of the lighting.
QVector3D normalised(const QVector3D &v)
{
    const float lengthSquared = dot(v, v);
    return lengthSquared > 0.0f ? v * (1.0f / std::sqrt(lengthSquared)) : v;
}

// x to a whole power, by squaring.
float power(float x, int exponent)
{
    if (exponent < 0)
        return 1.0f / power(x, -exponent);
    float result = 1.0f;
    while (exponent) {
        if (exponent & 1)
            result *= x;
        x *= x;
        exponent >>= 1;
    }
    return result;
}

struct Lighting
{
    QVector3D eye;
    QVector3D toLight;
    QVector3D lightColour;
    SurfaceColours surface;
};

// Blinn-Phong in scene space, the toolkit's one lighting formula: emissive and
// ambient, plus diffuse by the angle to the light, plus specular by the angle
// between the normal and the halfway vector, to the shininess.
QVector3D shade(const Lighting &lighting, const QVector3D &interpolatedNormal,
                const QVector3D &position)
{
    const SurfaceColours &surface = lighting.surface;
    const QVector3D normal = normalised(interpolatedNormal);
    const QVector3D toEye = normalised(lighting.eye - position);
    const QVector3D halfway = normalised(lighting.toLight + toEye);
    const float diffuse = std::max(dot(normal, lighting.toLight), 0.0f);
    float specular = 0.0f;
    if (diffuse > 0.0f)
        specular = power(std::max(dot(normal, halfway), 0.0f), surface.shininess);
    return surface.emissive + surface.ambient + surface.diffuse * lighting.lightColour * diffuse +
           surface.specular * lighting.lightColour * specular;
}

int toByte(float channel)
{
    return int(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}

struct ClipVertex
{
    QVector4D clip;
    QVector3D position; // in the scene
    QVector3D normal;   // in the scene, not normalised
};

ClipVertex between(const ClipVertex &a, const ClipVertex &b, float t)
{
    return {a.clip + (b.clip - a.clip) * t, a.position + (b.position - a.position) * t,
            a.normal + (b.normal - a.normal) * t};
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
                inside.add(between(a, b, da / (da - db)));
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
};

class Rasteriser
{
public:
    explicit Rasteriser(const SceneFrame &frame)
        : m_image(frame.pixels, QImage::Format_RGB32), m_background(frame.background),
          m_coverage(std::size_t(frame.pixels.width()) * std::size_t(frame.pixels.height()))
    {
        m_image.fill(m_background);
        m_pixels = reinterpret_cast<QRgb *>(m_image.bits());
        m_stride = m_image.bytesPerLine() / std::ptrdiff_t(sizeof(QRgb));
    }

    void draw(const SceneFrame &frame, const SceneMesh &mesh);
    QImage finish();

private:
    ScreenVertex toScreen(const ClipVertex &v) const;
    void fill(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2);
    void addSamples(int x, int y, int count, QRgb colour);

    QImage m_image;
    QRgb m_background;
    Lighting m_lighting;
    // Samples covered in each pixel so far. A pixel wholly covered by one
    // triangle holds its final colour; one covered in part holds the sums of
    // its samples' channels, ten bits each, until finish().
    std::vector<std::uint8_t> m_coverage;
    std::vector<int> m_partial;
    QRgb *m_pixels = nullptr;
    std::ptrdiff_t m_stride = 0; // in pixels
};

ScreenVertex Rasteriser::toScreen(const ClipVertex &v) const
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

void Rasteriser::draw(const SceneFrame &frame, const SceneMesh &mesh)
{
    m_lighting = {frame.eye, -frame.lightDirection, frame.lightColour, mesh.surface};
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
        for (int k = 1; k + 1 < count; ++k)
            fill(screen[0], screen[k], screen[k + 1]);
    }
}

void Rasteriser::fill(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2)
{
    std::int64_t area = Edge(v0, v1).at(v2.x, v2.y); // twice the area, in subpixels squared
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(v1, v2);
        area = -area;
    }
    // Edge i is zero at the two corners other than corner i.
    const std::array<Edge, 3> edges{Edge(v1, v2), Edge(v2, v0), Edge(v0, v1)};

    const int width = m_image.width();
    const int height = m_image.height();
    const auto [minX, maxX] = std::minmax({v0.x, v1.x, v2.x});
    const auto [minY, maxY] = std::minmax({v0.y, v1.y, v2.y});
    const int left = int(std::max<std::int64_t>(minX >> SubpixelBits, 0));
    const int right = int(std::min<std::int64_t>(maxX >> SubpixelBits, width - 1));
    const int top = int(std::max<std::int64_t>(minY >> SubpixelBits, 0));
    const int bottom = int(std::min<std::int64_t>(maxY >> SubpixelBits, height - 1));
    if (left > right || top > bottom)
        return;

    // Each edge function at the samples and at the centre, relative to the
    // pixel's corner; the sample offsets carry the fill rule's bias.
    // The least and the most of them tell at once whether a pixel has none,
    // or all, of its samples on the inner side of an edge.
    std::array<std::array<std::int64_t, 4>, 3> sampleOffset;
    std::array<std::int64_t, 3> centreOffset;
    std::array<std::int64_t, 3> leastOffset;
    std::array<std::int64_t, 3> mostOffset;
    for (int e = 0; e < 3; ++e) {
        for (int s = 0; s < 4; ++s) {
            const std::int64_t dx = SamplePattern[s].x * Subpixels / 16;
            const std::int64_t dy = (16 - SamplePattern[s].y) * Subpixels / 16;
            sampleOffset[e][s] = edges[e].a * dx + edges[e].b * dy + edges[e].bias;
        }
        const auto [least, most] =
            std::minmax_element(sampleOffset[e].begin(), sampleOffset[e].end());
        leastOffset[e] = *least;
        mostOffset[e] = *most;
        centreOffset[e] = (edges[e].a + edges[e].b) * HalfPixel;
    }

    const float inverseArea = 1.0f / float(area);
    const std::array<const ScreenVertex *, 3> corner{&v0, &v1, &v2};
    for (int y = top; y <= bottom; ++y) {
        std::array<std::int64_t, 3> atCorner;
        for (int e = 0; e < 3; ++e)
            atCorner[e] = edges[e].at(std::int64_t(left) * Subpixels, std::int64_t(y) * Subpixels);
        bool entered = false;
        for (int x = left; x <= right; ++x) {
            int covered = 0;
            if (((atCorner[0] + mostOffset[0]) | (atCorner[1] + mostOffset[1]) |
                 (atCorner[2] + mostOffset[2])) < 0) {
                // No sample can be inside; past the triangle, none will be
                // further along the row either: it is convex.
                if (entered)
                    break;
            } else if (((atCorner[0] + leastOffset[0]) | (atCorner[1] + leastOffset[1]) |
                        (atCorner[2] + leastOffset[2])) >= 0) {
                covered = 4;
            } else {
                for (int s = 0; s < 4; ++s) {
                    if (((atCorner[0] + sampleOffset[0][s]) | (atCorner[1] + sampleOffset[1][s]) |
                         (atCorner[2] + sampleOffset[2][s])) >= 0)
                        ++covered;
                }
            }
            if (covered) {
                entered = true;
                // Perspective-correct weights at the centre, which may lie
                // outside the triangle: they are extrapolated, as a GPU does.
                float weight[3];
                float sum = 0.0f;
                for (int e = 0; e < 3; ++e) {
                    weight[e] =
                        float(atCorner[e] + centreOffset[e]) * inverseArea * corner[e]->inverseW;
                    sum += weight[e];
                }
                const float inverseSum = 1.0f / sum;
                QVector3D normal;
                QVector3D position;
                for (int e = 0; e < 3; ++e) {
                    normal += corner[e]->normal * weight[e];
                    position += corner[e]->position * (weight[e] * inverseSum);
                }
                const QVector3D colour = shade(m_lighting, normal, position);
                addSamples(x, y, covered,
                           qRgb(toByte(colour.x()), toByte(colour.y()), toByte(colour.z())));
            }
            for (int e = 0; e < 3; ++e)
                atCorner[e] += edges[e].a * Subpixels;
        }
    }
}

void Rasteriser::addSamples(int x, int y, int count, QRgb colour)
{
    const int index = y * m_image.width() + x;
    std::uint8_t &coverage = m_coverage[std::size_t(index)];
    count = std::min(count, 4 - int(coverage));
    if (count <= 0)
        return;
    QRgb *pixel = m_pixels + std::ptrdiff_t(y) * m_stride + x;
    if (count == 4) {
        *pixel = colour;
    } else {
        if (coverage == 0) {
            *pixel = 0;
            m_partial.push_back(index);
        }
        *pixel += QRgb(qRed(colour) * count) << 20 | QRgb(qGreen(colour) * count) << 10 |
                  QRgb(qBlue(colour) * count);
    }
    coverage += std::uint8_t(count);
}

QImage Rasteriser::finish()
{
    // The samples of a pixel covered in part: the triangles' and the
    // background's, averaged.
    const int width = m_image.width();
    for (const int index : m_partial) {
        QRgb *pixel = m_pixels + std::ptrdiff_t(index / width) * m_stride + index % width;
        const int rest = 4 - m_coverage[std::size_t(index)];
        const QRgb sums = *pixel;
        const auto average = [&](int shift, int background) {
            return (int((sums >> shift) & 0x3FF) + background * rest + 2) / 4;
        };
        *pixel = qRgb(average(20, qRed(m_background)), average(10, qGreen(m_background)),
                      average(0, qBlue(m_background)));
    }
    return std::move(m_image);
}

} // namespace

QImage renderScene(const SceneFrame &frame)
{
    if (frame.pixels.isEmpty())
        return {};
    Rasteriser rasteriser(frame);
    for (const SceneMesh &mesh : frame.meshes)
        rasteriser.draw(frame, mesh);
    return rasteriser.finish();
}
