/*
 * Checks the panel's picture against the scene's geometry: the corners are plain background, the
 * cylinder is centred from left to right, its rows match a projection of its mesh through the
 * camera at two heights, the caption only darkens the cylinder under it, and each character of the
 * description draws a real glyph. Every test takes its pictures through the one shared ShownPanel
 * and hides the labels while they would spoil a measurement. Any height or text a test changes is
 * set back, so the tests that follow see the same panel. drawnRows measures in device pixels and
 * predictedSpan predicts in device pixels, so the two compare directly.
 */
#include "ShownPanel.h"

#include <QVector4D>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Both fields stay -1 when no row holds anything drawn, so callers check that top is at least 0
// before using the span.
struct RowSpan
{
    int top = -1;
    int bottom = -1;
};

// The rows that hold anything but background.
RowSpan drawnRows(const QImage &picture)
{
    // Each row is scanned only up to its first drawn pixel. top is set once and bottom is
    // overwritten row after row, so both rows are inclusive.
    RowSpan rows;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!isBackground(picture, x, y)) {
                if (rows.top < 0)
                    rows.top = y;
                rows.bottom = y;
                break;
            }
        }
    }
    return rows;
}

// Fractional device-pixel edges, where bottom is the lower edge of the last row and is compared
// with rows.bottom + 1.
struct Span
{
    qreal top;
    qreal bottom;
};

// Where the camera model puts the cylinder's vertices on screen, in device pixels.
Span predictedSpan(ShownPanel &panel)
{
    const TViewport3D &viewport = panel.viewport();
    const TCylinder &cylinder = *panel.form().Cylinder1;
    const QMatrix4x4 toClip =
        viewport.camera().viewProjection(viewport.size()) * cylinder.modelMatrix();
    // Starts inverted so that the first vertex sets both ends.
    Span span{1e9, -1e9};
    for (const MeshVertex &vertex : cylinder.mesh()->vertices()) {
        const QVector4D clip = toClip * QVector4D(vertex.position, 1.0f);
        // Normalised y runs from -1 at the bottom to +1 at the top, and (1 - y) / 2 turns that
        // into a fraction measured downward from the viewport's top. For example, y/w = 0.5 with a
        // height of 200 and a ratio of 2 gives 0.25 * 200 * 2 = 100.
        const qreal y = (1.0 - clip.y() / clip.w()) / 2.0 * viewport.height() * panel.ratio();
        span.top = std::min(span.top, y);
        span.bottom = std::max(span.bottom, y);
    }
    return span;
}

// All tests share one panel, so whatever a test changes on it stays for the next test unless it is
// set back.
class Picture : public testing::Test
{
protected:
    ShownPanel &panel = ShownPanel::instance();
};

TEST_F(Picture, CornersAreTheBackgroundColourExactly)
{
    const QImage picture = panel.picture();
    const qreal r = panel.ratio();
    // The logical size is scaled by the device ratio, so a ratio of 2 expects 772 by 522.
    ASSERT_EQ(picture.size(), (QSize(386, 261) * r));
    const int right = picture.width() - 1;
    const int bottom = picture.height() - 1;
    // QColor::name() compares #rrggbb only, so alpha plays no part.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        EXPECT_EQ(QColor(picture.pixel(corner)).name(), QColor(background()).name())
            << "at " << corner.x() << "," << corner.y();
}

TEST_F(Picture, CylinderIsCentredLeftToRight)
{
    HiddenWhileInScope noCaption(*panel.form().Label1);
    HiddenWhileInScope noDescription(*panel.form().Label2);
    const QImage picture = panel.picture();
    const qreal centre = picture.width() / 2.0;
    const RowSpan rows = drawnRows(picture);
    ASSERT_GE(rows.top, 0) << "nothing drawn";
    for (int y = rows.top; y <= rows.bottom; ++y) {
        int left = 0;
        while (isBackground(picture, left, y))
            ++left;
        // Pixels left..right span [left, right + 1), so the midpoint is (left + right + 1) / 2.
        // For example, 100 and 285 give 193, the centre of a picture 386 pixels wide.
        int right = picture.width() - 1;
        while (isBackground(picture, right, y))
            --right;
        // Pixels left..right cover [left, right + 1).
        EXPECT_NEAR((left + right + 1) / 2.0, centre, 1.5 * panel.ratio()) << "row " << y;
    }
}

TEST_F(Picture, HeightOnScreenIsWhatTheCameraPredictsOpenAndClosed)
{
    HiddenWhileInScope noCaption(*panel.form().Label1);
    HiddenWhileInScope noDescription(*panel.form().Label2);
    TCylinder &cylinder = *panel.form().Cylinder1;
    // Two logical pixels, expressed in device pixels.
    const qreal tolerance = 2.0 * panel.ratio();

    std::optional<qreal> measuredOpen, predictedOpen;
    // The second pass, at the shorter height, compares itself with the first: the drawn span must
    // shrink, and by as much as the projection predicts.
    for (const float height : {6.0f, 2.0f}) {
        cylinder.setHeight(height);
        const RowSpan rows = drawnRows(panel.picture());
        const Span predicted = predictedSpan(panel);
        EXPECT_NEAR(rows.top, predicted.top, tolerance) << "height " << height;
        EXPECT_NEAR(rows.bottom + 1, predicted.bottom, tolerance) << "height " << height;
        const qreal measured = rows.bottom + 1 - rows.top;
        // Empty on the first pass, so the comparison only runs once both heights have been
        // measured.
        if (measuredOpen) {
            EXPECT_GT(*measuredOpen, measured);
            EXPECT_NEAR(*measuredOpen - measured,
                        *predictedOpen - (predicted.bottom - predicted.top), tolerance);
        }
        measuredOpen = measured;
        predictedOpen = predicted.bottom - predicted.top;
    }
    // The panel outlives this test, so the height goes back to 6 rather than staying at 2.
    cylinder.setHeight(6.0f);
}

TEST_F(Picture, CaptionIsInkOverTheCylinder)
{
    TLabel &caption = *panel.form().Label1;
    const QRect box = panel.deviceRect(caption);
    const QImage withCaption = panel.picture();
    QImage without;
    {
        // The caption comes back when this scope closes, before the pixels are compared.
        HiddenWhileInScope noCaption(caption);
        without = panel.picture();
    }
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor under(without.pixel(x, y));
            const QColor over(withCaption.pixel(x, y));
            // The cylinder lies all under the box, so the label only ever darkens it.
            ASSERT_FALSE(isBackground(without, x, y)) << "at " << x << "," << y;
            // The +1 allows for rounding in the lightness.
            ASSERT_LE(over.lightness(), under.lightness() + 1) << "at " << x << "," << y;
            // A pixel counts as ink when it goes from light to dark. The threshold grows with
            // ratio squared because the caption's area does, so a ratio of 2 needs more than 40
            // such pixels.
            if (under.lightness() > 180 && over.lightness() < 100)
                ++ink;
        }
    }
    EXPECT_GT(ink, 10 * panel.ratio() * panel.ratio()) << "the caption left next to no dark pixels";
}

// The label's picture with this text on screen.
QImage labelPicture(ShownPanel &panel, TLabel &label, const QString &text)
{
    // picture() lets the text change through before it grabs, and the crop keeps only the label's
    // device pixels.
    label.setText(text);
    return panel.picture().copy(panel.deviceRect(label));
}

// Uses the same darkness threshold as the ink count in CaptionIsInkOverTheCylinder.
bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 100)
                return true;
    return false;
}

TEST_F(Picture, DescriptionCharactersHaveGlyphs)
{
    TLabel &description = *panel.form().Label2;
    const QString text = description.text();
    // No font has U+0378: what is drawn for it is the missing-glyph box.
    const QImage missing = labelPicture(panel, description, QString(QChar(0x0378)));
    // The missing-glyph box must itself show ink, or EXPECT_NE below could pass against a blank
    // image.
    ASSERT_TRUE(hasInk(missing));
    // Each character is drawn alone and must differ from the missing-glyph picture.
    for (const QChar character : text) {
        const QImage drawn = labelPicture(panel, description, QString(character));
        EXPECT_TRUE(hasInk(drawn)) << "U+" << std::hex << int(character.unicode()) << " is blank";
        EXPECT_NE(drawn, missing) << "U+" << std::hex << int(character.unicode())
                                  << " has no glyph";
    }
    // Puts back the description's text that was saved before the loop.
    description.setText(text);
}

} // namespace
