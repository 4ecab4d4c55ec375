#include "ShownPanel.h"

#include <QVector4D>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// The light as the picture on screen shows it, against what the design's
// light and material say: faces the light only grazes show little more than
// the material's own colour, faces turned to it are lit the more the more they
// face it, and the highlight lies on the side where the light's mirror image
// meets the eye. The shading formula itself is the renderer's affair.
namespace {

struct Sample
{
    int x;            // device pixel column
    int grey;         // its brightness, 0..255 (the scene is grey on white light)
    float facing;     // cosine between the surface's normal and the way to the light
    float mirrorness; // cosine between the normal and the halfway to light and eye
};

// The way to the light: a directional light shines along its local Z axis
// as turned by the design's stored orientation.
QVector3D towardsTheLight()
{
    return -storedQuaternion("Light1", "Quaternion").rotatedVector({0, 0, 1}).normalized();
}

// Which face of the cylinder a ray meets, and its normal there.
enum class Face { None, Side, Cap };

struct Hit
{
    Face face = Face::None;
    QVector3D where;
    QVector3D normal;
};

Hit hitAt(ShownPanel &panel, const QPointF &point)
{
    const TViewport3D &viewport = panel.viewport();
    const TCylinder &cylinder = *panel.form().Cylinder1;
    const Ray ray = viewport.camera().rayThrough(point, viewport.size());
    const auto t = cylinder.rayHit(ray.origin, ray.direction);
    if (!t)
        return {};
    Hit hit;
    hit.where = ray.origin + *t * ray.direction;
    const QMatrix4x4 model = cylinder.modelMatrix();
    const QVector3D local = model.inverted().map(hit.where);
    // The unit cylinder: caps at y = +-0.5, the side's normal points away from the axis.
    hit.face = std::abs(local.y()) > 0.499f ? Face::Cap : Face::Side;
    const QVector3D normal = hit.face == Face::Cap ? QVector3D(0, local.y() > 0 ? 1.0f : -1.0f, 0)
                                                   : QVector3D(local.x(), 0, local.z());
    hit.normal = model.inverted().transposed().mapVector(normal).normalized();
    return hit;
}

// The pixels well inside one face: a pixel where faces meet mixes their colours.
std::vector<Sample> samples(ShownPanel &panel, const QImage &picture)
{
    const qreal r = panel.ratio();
    const int w = picture.width();
    const int h = picture.height();
    std::vector<Hit> hits(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            hits[std::size_t(y) * w + x] = hitAt(panel, QPointF((x + 0.5) / r, (y + 0.5) / r));

    const int margin = qCeil(2 * r);
    const auto insideOneFace = [&](int x, int y) {
        const Face face = hits[std::size_t(y) * w + x].face;
        for (int ny = qMax(0, y - margin); ny <= qMin(h - 1, y + margin); ++ny)
            for (int nx = qMax(0, x - margin); nx <= qMin(w - 1, x + margin); ++nx)
                if (hits[std::size_t(ny) * w + nx].face != face)
                    return false;
        return true;
    };

    const QVector3D toLight = towardsTheLight();
    const QVector3D eye = panel.viewport().camera().position();
    std::vector<Sample> found;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Hit &hit = hits[std::size_t(y) * w + x];
            if (hit.face == Face::None || isBackground(picture, x, y) ||
                !awayFromEdges(picture, x, y, margin) || !insideOneFace(x, y))
                continue;
            const QVector3D halfway = (toLight + (eye - hit.where).normalized()).normalized();
            found.push_back({x, qGray(picture.pixel(x, y)),
                             QVector3D::dotProduct(hit.normal, toLight),
                             QVector3D::dotProduct(hit.normal, halfway)});
        }
    }
    return found;
}

class Light : public testing::Test
{
protected:
    void SetUp() override
    {
        HiddenWhileInScope noCaption(*panel.form().Label1);
        HiddenWhileInScope noDescription(*panel.form().Label2);
        picture = panel.picture();
        drawn = samples(panel, picture);
        ASSERT_GT(drawn.size(), 1000u) << "too little of the cylinder to judge";
    }

    ShownPanel &panel = ShownPanel::instance();
    QImage picture;
    std::vector<Sample> drawn;
};

TEST_F(Light, FacesBarelyTurnedToItShowLittleMoreThanTheMaterialsOwnColour)
{
    // Light adds to the material's own colour at most its share that falls on the face.
    const QColor ambient = storedColor("LightMaterialSource1", "Ambient");
    const QColor emissive = storedColor("LightMaterialSource1", "Emissive");
    const int own = qGray(ambient.rgb()) + (emissive.alpha() ? qGray(emissive.rgb()) : 0);
    constexpr float Grazing = 0.1f;
    int grazed = 0;
    for (const Sample &sample : drawn) {
        if (sample.facing < Grazing) {
            ++grazed;
            EXPECT_GE(sample.grey, own - 3) << "column " << sample.x;
            EXPECT_LE(sample.grey, own + qMax(0.0f, sample.facing) * 255 + 6)
                << "column " << sample.x << ", facing " << sample.facing;
        }
    }
    EXPECT_GT(grazed, 100) << "no part of the cylinder seen that the light only grazes";
}

TEST_F(Light, FacesTurnedToItAreLitTheMoreTheMoreTheyFaceIt)
{
    const int own = qGray(storedColor("LightMaterialSource1", "Ambient").rgb());
    long long dimSum = 0, brightSum = 0;
    int dim = 0, bright = 0;
    for (const Sample &sample : drawn) {
        if (sample.facing > 0.5f) {
            EXPECT_GT(sample.grey, own + 100)
                << "column " << sample.x << " is unlit, facing " << sample.facing;
            brightSum += sample.grey;
            ++bright;
        } else if (sample.facing > 0.02f && sample.facing < 0.3f) {
            dimSum += sample.grey;
            ++dim;
        }
    }
    ASSERT_GT(bright, 100);
    ASSERT_GT(dim, 100);
    EXPECT_GT(double(brightSum) / bright, double(dimSum) / dim + 50);
}

TEST_F(Light, TheBrightestPartLiesOnTheSideOfTheMirroredLight)
{
    // Where the normal is nearest the halfway between light and eye, the
    // light is mirrored into the eye.
    const auto mirror = std::max_element(
        drawn.begin(), drawn.end(), [](auto &a, auto &b) { return a.mirrorness < b.mirrorness; });
    const int brightest = std::max_element(drawn.begin(), drawn.end(), [](auto &a, auto &b) {
                              return a.grey < b.grey;
                          })->grey;
    double sum = 0;
    int count = 0;
    for (const Sample &sample : drawn) {
        if (sample.grey >= brightest - 2) {
            sum += sample.x;
            ++count;
        }
    }
    const double centre = picture.width() / 2.0;
    const double brightCentre = sum / count;
    const double margin = picture.width() * 0.05;
    if (mirror->x < centre)
        EXPECT_LT(brightCentre, centre - margin) << "mirror at column " << mirror->x;
    else
        EXPECT_GT(brightCentre, centre + margin) << "mirror at column " << mirror->x;
}

} // namespace
