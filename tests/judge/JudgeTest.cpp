/*
 * Checks the panel viewport's own drawing against a Mesa OpenGL rendering of the same scene frame
 * over a table of poses. For each pose the test sets the window size, the cylinder height and
 * turn, and the light turn. It then takes the viewport's SceneFrame, renders that frame with
 * ReferenceRenderer and grabs the viewport. The two images must have identical silhouette boxes,
 * and only a small share of their pixels may differ by more than Tolerance. Every pose sets every
 * attribute, so no pose inherits another's settings.
 */
#include "ReferenceRenderer.h"
#include "Unit1.h"

#include <QPixmap>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace {

// A pose without a turn falls back to the design's turn, which is captured before the first pose
// changes it.
struct Pose
{
    const char *name;
    QSize size; // logical pixels
    float height;
    std::optional<QVector3D> cylinderTurn; // degrees about X, Y, Z; none: the design's
    std::optional<QVector3D> lightTurn;
};

// The design's scene open and closed at the window's size and at two others,
// then other turns of the cylinder and other light directions.
const Pose Poses[] = {
    {"open", {386, 261}, 6.0f, {}, {}},
    {"closed", {386, 261}, 2.0f, {}, {}},
    {"open, tall window", {200, 400}, 6.0f, {}, {}},
    {"closed, tall window", {200, 400}, 2.0f, {}, {}},
    {"open, full HD", {1920, 1080}, 6.0f, {}, {}},
    {"closed, full HD", {1920, 1080}, 2.0f, {}, {}},
    {"turned to show a cap", {386, 261}, 6.0f, QVector3D(55, 0, 0), {}},
    {"turned about all axes", {386, 261}, 6.0f, QVector3D(30, 40, 15), {}},
    {"end on", {386, 261}, 6.0f, QVector3D(10, 80, 0), {}},
    {"light from the camera", {386, 261}, 6.0f, {}, QVector3D(0, 0, 0)},
    {"light from above left", {386, 261}, 2.0f, {}, QVector3D(-50, 30, 0)},
    {"light from behind", {200, 400}, 6.0f, QVector3D(30, 40, 15), QVector3D(0, 180, 0)},
};

// A pixel counts as beyond when its largest channel difference exceeds 8.
constexpr int Tolerance = 8; // of 255, in any channel
constexpr double AllowedBeyond = 0.0005;

// The smallest rectangle around every pixel that is not the background.
QRect silhouette(const QImage &image, QRgb background)
{
    // A null QRect united with a pixel's rect becomes that rect, so the first non-background pixel
    // starts the box, and an all-background image stays null.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        // Reading rows as QRgb relies on both images being converted to Format_RGB32 before this
        // call.
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // The OR sets the alpha byte on both sides, so only red, green and blue decide whether a
        // pixel is background.
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] | 0xFF000000) != (background | 0xFF000000))
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

struct Difference
{
    // Pixels differing at all, pixels differing by more than Tolerance, and the greatest
    // difference seen.
    int differing = 0;
    int beyond = 0;
    int largest = 0;
};

// Both images must be the same size, which the caller asserts first. Each pixel scores its largest
// channel difference, with alpha ignored: (100,50,200) against (103,50,190) scores 10, which
// counts both as differing and as beyond.
Difference compare(const QImage &a, const QImage &b)
{
    Difference difference;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            // The comparison adds 1 when true and 0 when false.
            difference.differing += most > 0;
            difference.beyond += most > Tolerance;
            difference.largest = std::max(difference.largest, most);
        }
    }
    return difference;
}

std::string text(const QRect &box)
{
    // A box gives text such as "12,30 100x50", and a null box gives "empty", so a failed
    // comparison prints both boxes readably.
    return box.isNull() ? "empty"
                        : QStringLiteral("%1,%2 %3x%4")
                              .arg(box.x())
                              .arg(box.y())
                              .arg(box.width())
                              .arg(box.height())
                              .toStdString();
}

TEST(Judge, CpuPictureMatchesMesaOverThePoses)
{
    ReferenceRenderer mesa;
    std::cout << "judge: " << mesa.description().toStdString() << "\n";
    // The description holds the GL renderer and version strings, and a judge other than Mesa stops
    // the test.
    ASSERT_TRUE(mesa.description().contains(QLatin1String("Mesa")))
        << "the judge is Mesa's OpenGL, not " << mesa.description().toStdString();

    // The panel as designed, never shown: its viewport alone is drawn.
    TForm1 form(nullptr);
    form.Label1->hide();
    form.Label2->hide();
    TViewport3D &viewport = *form.Viewport3D1;
    // Captured once, before any pose overrides them.
    const QQuaternion designTurn = form.Cylinder1->quaternion();
    const QQuaternion designLight = form.Light1->quaternion();

    for (const Pose &pose : Poses) {
        SCOPED_TRACE(pose.name);
        // The form and its viewport are both resized so that the viewport fills the pose's size.
        form.resize(pose.size);
        viewport.setGeometry(QRect(QPoint(0, 0), pose.size));
        form.Cylinder1->setHeight(pose.height);
        form.Cylinder1->setQuaternion(
            pose.cylinderTurn ? QQuaternion::fromEulerAngles(*pose.cylinderTurn) : designTurn);
        form.Light1->setQuaternion(pose.lightTurn ? QQuaternion::fromEulerAngles(*pose.lightTurn)
                                                  : designLight);

        // Taken after every setting, so the frame describes the same scene the grab draws.
        const SceneFrame frame = viewport.sceneFrame();
        const QImage reference = mesa.render(frame);
        const QImage drawn = viewport.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // frame.pixels is in device pixels; both images must match it before they are compared
        // pixel by pixel.
        ASSERT_EQ(drawn.size(), frame.pixels);
        ASSERT_EQ(reference.size(), frame.pixels);

        const QRect box = silhouette(drawn, frame.background);
        const QRect referenceBox = silhouette(reference, frame.background);
        const Difference difference = compare(drawn, reference);
        const int pixels = frame.pixels.width() * frame.pixels.height();
        std::cout << "judge: " << pose.name << ", " << frame.pixels.width() << "x"
                  << frame.pixels.height() << " device pixels: silhouette " << text(box)
                  << " (Mesa " << text(referenceBox) << "); " << difference.differing
                  << " pixels differ, " << difference.beyond << " by more than " << Tolerance
                  << "/255 (" << 100.0 * difference.beyond / pixels << "%), at most "
                  << difference.largest << "/255\n";

        // A reference that drew nothing would make the silhouette check meaningless.
        EXPECT_FALSE(referenceBox.isEmpty());
        // Compared as text, so the boxes must match exactly: one pixel of edge difference fails.
        EXPECT_EQ(text(box), text(referenceBox));
        EXPECT_LE(difference.beyond, AllowedBeyond * pixels);
    }
}

} // namespace
