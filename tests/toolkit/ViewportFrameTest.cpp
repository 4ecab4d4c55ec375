#include "SceneRenderer.h"
#include "TCylinder.h"
#include "TLight.h"
#include "TLightMaterialSource.h"
#include "TViewport3D.h"

#include <QBackingStore>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

// The frame a viewport draws: made once for each change of the scene, of its
// size or of its pixel ratio, and the one every paint after the change draws.
namespace {

// Each frame the viewport makes asks every object it draws for its surface once.
class CountedCylinder : public TCylinder
{
public:
    using TCylinder::TCylinder;

    SurfaceColours surface() const override
    {
        ++asked;
        return TCylinder::surface();
    }

    mutable int asked = 0;
};

QScreen *screenOfRatio(qreal ratio)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->devicePixelRatio() == ratio)
            return screen;
    throw std::runtime_error("no screen of that pixel ratio");
}

class Scene
{
public:
    Scene()
    {
        viewport.resize(200, 150);
        viewport.setColor(QColor(200, 210, 220));
        light->setQuaternion(QQuaternion::fromEulerAngles(30, 40, 0));
        counted->setProperty("MaterialSource", QVariant::fromValue(material));
        counted->setPosition({-1.5f, 0, 0});
        other->setPosition({1.5f, 0, 0});
        viewport.createWinId();
        viewport.windowHandle()->setScreen(screenOfRatio(1));
        viewport.show();
        if (!QTest::qWaitForWindowExposed(&viewport))
            throw std::runtime_error("the viewport did not come out");
    }

    QObject form; // holds the material, as a stored design's form does
    TViewport3D viewport{nullptr};
    TLight *light = new TLight(&viewport);
    TLightMaterialSource *material = new TLightMaterialSource(&form);
    CountedCylinder *counted = new CountedCylinder(&viewport);
    TCylinder *other = new TCylinder(&viewport);
};

// The viewport's picture, as a grab of it and as its window holds it.
QImage grabbed(TViewport3D &viewport)
{
    return viewport.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The offscreen platform's window is its backing store's image.
QImage onScreen(TViewport3D &viewport)
{
    QCoreApplication::processEvents(); // the repaint the change asked for
    QPaintDevice *device = viewport.backingStore()->paintDevice();
    if (device->devType() != QInternal::Image)
        throw std::runtime_error("the window's pixels are not an image");
    return static_cast<QImage *>(device)->convertToFormat(QImage::Format_RGB32);
}

// The picture a frame made now draws.
QImage expected(const TViewport3D &viewport)
{
    return renderScene(viewport.sceneFrame());
}

struct Change
{
    const char *name;
    std::function<void(Scene &)> make;
};

void PrintTo(const Change &change, std::ostream *out)
{
    *out << change.name;
}

const Change changes[] = {
    {"Height", [](Scene &scene) { scene.counted->setHeight(2.5f); }},
    {"Position",
     [](Scene &scene) {
         scene.other->setPosition({1.0f, 1.0f, 0});
     }},
    {"Visible", [](Scene &scene) { scene.other->setVisible(false); }},
    {"Colour", [](Scene &scene) { scene.viewport.setColor(QColor(90, 60, 30)); }},
    {"LightColour", [](Scene &scene) { scene.light->setColor(QColor(255, 0, 0)); }},
    {"LightOff", [](Scene &scene) { scene.light->setEnabled(false); }},
    {"Material", [](Scene &scene) { scene.material->setProperty("Diffuse", QColor(0, 0, 255)); }},
    {"MaterialGoes", [](Scene &scene) { delete scene.material; }},
    {"Size", [](Scene &scene) { scene.viewport.resize(260, 120); }},
    {"PixelRatio",
     [](Scene &scene) {
         scene.viewport.windowHandle()->setScreen(screenOfRatio(2));
         QCoreApplication::processEvents();
         ASSERT_EQ(scene.viewport.devicePixelRatio(), 2.0);
     }},
    {"ObjectJoins", [](Scene &scene) { new TCylinder(&scene.viewport); }},
    {"ObjectLeaves", [](Scene &scene) { delete scene.other; }},
};

class ViewportFrame : public testing::TestWithParam<Change>
{
protected:
    Scene scene;
};

TEST_P(ViewportFrame, IsMadeOnceAChangeAndDrawnByEveryPaintAfterIt)
{
    const QImage before = onScreen(scene.viewport);
    ASSERT_EQ(before, expected(scene.viewport));
    scene.counted->asked = 0;

    GetParam().make(scene);
    const QImage shown = onScreen(scene.viewport);
    const QImage grab = grabbed(scene.viewport);
    scene.viewport.repaint();
    const int framesMade = scene.counted->asked;

    const QImage now = expected(scene.viewport);
    EXPECT_NE(now, before) << "the change changes nothing: no test";
    // The offscreen platform keeps a window's pixels at its logical size.
    if (scene.viewport.devicePixelRatio() == 1) {
        EXPECT_EQ(shown, now) << "on screen";
    }
    EXPECT_EQ(grab, now) << "grabbed";
    EXPECT_EQ(framesMade, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ViewportFrame, testing::ValuesIn(changes),
                         [](const testing::TestParamInfo<Change> &info) {
                             return std::string(info.param.name);
                         });

TEST(ViewportFrame, PaintsWithoutAChangeMakeNone)
{
    Scene scene;
    (void)onScreen(scene.viewport);
    scene.counted->asked = 0;
    scene.viewport.update();
    (void)onScreen(scene.viewport);
    (void)grabbed(scene.viewport);
    scene.viewport.repaint();
    EXPECT_EQ(scene.counted->asked, 0);
}

} // namespace
