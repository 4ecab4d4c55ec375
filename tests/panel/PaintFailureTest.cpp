/*
 * Checks that a throw from a mesh lookup during painting stays inside the paint. A FailingCylinder
 * sits in a 200 x 200 viewport with a plain background, and grabbing the view paints it. The test
 * expects the grab not to throw and to give plain background. OnException must be reached only
 * after processEvents, with the row's message. Once the hook is cleared, the next grab must draw
 * the cylinder and add no further message.
 */
#include "TApplication.h"
#include "TCylinder.h"
#include "TViewport3D.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <functional>
#include <gtest/gtest.h>
#include <new>

namespace {

// A cylinder whose mesh cannot be had while it is told to fail.
class FailingCylinder : public TCylinder
{
public:
    using TCylinder::TCylinder;

    // Runs the hook before handing back the base mesh, so a throwing hook means no mesh reaches
    // the painter.
    const TriangleMesh *mesh() const override
    {
        if (fail)
            fail();
        return TCylinder::mesh();
    }

    std::function<void()> fail;
};

struct Failure
{
    const char *name;
    std::function<void()> raise;
    QString shown;
};

void PrintTo(const Failure &failure, std::ostream *out)
{
    *out << failure.name;
}

// Setting the top byte on both sides makes alpha fully opaque, so only red, green and blue decide
// a match.
bool allOf(const QImage &picture, QRgb colour)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if ((picture.pixel(x, y) | 0xFF000000u) != (colour | 0xFF000000u))
                return false;
        }
    }
    return true;
}

class PaintFailures : public testing::TestWithParam<Failure>
{
protected:
    void SetUp() override
    {
        application.OnException = [this](const Exception &error) {
            shown.push_back(error.Message());
        };
        view.resize(200, 200);
        view.setColor(background);
        cylinder->setWidth(10);
        cylinder->setHeight(10);
    }

    TApplication application;
    QList<QString> shown;
    const QColor background{10, 20, 30};
    TViewport3D view{nullptr};
    // Members are built in declaration order, so view already exists when it becomes the
    // cylinder's parent.
    FailingCylinder *cylinder = new FailingCylinder(&view);
};

TEST_P(PaintFailures, StayInsideThePaintAreShownFromTheLoopAndTheNextPaintDraws)
{
    cylinder->fail = GetParam().raise;
    QImage picture;
    EXPECT_NO_THROW(picture = view.grab().toImage());
    EXPECT_TRUE(allOf(picture, background.rgb())) << "not left plain background";
    EXPECT_TRUE(shown.empty()) << "shown from inside the paint";
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QList<QString>{GetParam().shown});

    // The program goes on: once the mesh is there again, it is drawn.
    cylinder->fail = nullptr;
    picture = view.grab().toImage();
    EXPECT_FALSE(allOf(picture, background.rgb())) << "the cylinder is not drawn";
    QCoreApplication::processEvents();
    // Still one entry: the paint that drew the cylinder reported nothing new.
    EXPECT_EQ(shown.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PaintFailures,
    testing::Values(Failure{"Exception", [] { throw Exception(QStringLiteral("No mesh")); },
                            QStringLiteral("No mesh")},
                    Failure{"bad_alloc", [] { throw std::bad_alloc(); },
                            QString::fromLocal8Bit(std::bad_alloc().what())}),
    [](const testing::TestParamInfo<Failure> &info) { return std::string(info.param.name); });

} // namespace
