#include "../baseline/BaselineView.h"
#include "TApplication.h"
#include "Unit1.h"
#include "raster/VectorWidth.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// Frame times at one window size and the screen's pixel ratio: the panel's
// scene drawn alone, the whole panel window repainted with the scene changed
// (as after a click), and the baseline window repainted, each timed over many
// frames taking turns; and the scene drawn into an image that is kept, as the
// window draws it into its backing store. Prints one line of figures in
// milliseconds. With `widths`, the scene alone (as the program starts) into
// the kept image with each width of vector instructions the renderer has for
// this machine, taking turns frame by frame: a line a width, its median,
// least, quartiles and most.
// Usage: kelsor_frametime WIDTH HEIGHT [FRAMES [widths]]

namespace {

struct Figures
{
    std::vector<double> ms;
    double median() { return share(0.5); }
    double p99()
    {
        std::sort(ms.begin(), ms.end());
        return ms[std::size_t(std::ceil(0.99 * double(ms.size()))) - 1];
    }
    double share(double part)
    {
        std::sort(ms.begin(), ms.end());
        return ms[std::size_t(part * double(ms.size() - 1) + 0.5)];
    }
};

template <class Draw> void timed(Figures &figures, Draw draw)
{
    QElapsedTimer timer;
    timer.start();
    draw();
    figures.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
}

// The panel's scene with each vector width in turn, into the kept image.
void timeVectorWidths(TForm1 &panel, QImage &kept, int frames)
{
    auto *pixels = reinterpret_cast<QRgb *>(kept.bits());
    const qsizetype perLine = kept.bytesPerLine() / qsizetype(sizeof(QRgb));
    const std::vector<raster::VectorWidth> widths = raster::vectorWidthsOfThisMachine();
    std::vector<Figures> figures(widths.size());
    // The cylinder as the program starts: one picture, timed again and again.
    const SceneFrame frame = panel.Viewport3D1->sceneFrame();
    for (int i = 0; i < frames + 5; ++i) {
        for (std::size_t k = 0; k < widths.size(); ++k) {
            const std::size_t w = (k + std::size_t(i)) % widths.size();
            raster::useVectorWidth(widths[w]);
            Figures warmUp;
            timed(i < 5 ? warmUp : figures[w],
                  [&] { renderScene(frame, kept.rect(), pixels, perLine); });
        }
    }
    for (std::size_t w = 0; w < widths.size(); ++w) {
        Figures &f = figures[w];
        std::printf("%dx%d device pixels, %d bits: median %.3f least %.3f q1 %.3f q3 %.3f most "
                    "%.3f\n",
                    kept.width(), kept.height(), raster::bitsOf(widths[w]), f.median(),
                    f.share(0.0), f.share(0.25), f.share(0.75), f.share(1.0));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kelsor_frametime WIDTH HEIGHT [FRAMES [widths]]\n");
        return 2;
    }
    const QSize size(std::atoi(argv[1]), std::atoi(argv[2]));
    const int frames = argc > 3 ? std::atoi(argv[3]) : 200;

    TApplication toolkit;
    toolkit.Initialize();
    TForm1 panel(nullptr);
    panel.resize(size);
    panel.Viewport3D1->setGeometry(QRect(QPoint(0, 0), size));
    QWidget baselineWindow;
    baselineWindow.resize(size);
    BaselineView baseline(&baselineWindow);
    baseline.setGeometry(baselineWindow.rect());

    // The scene as the window draws it: into pixels that are already there.
    QImage kept(panel.Viewport3D1->sceneFrame().pixels, QImage::Format_RGB32);
    auto *keptPixels = reinterpret_cast<QRgb *>(kept.bits());
    const qsizetype keptPerLine = kept.bytesPerLine() / qsizetype(sizeof(QRgb));
    if (argc > 4 && std::strcmp(argv[4], "widths") == 0) {
        timeVectorWidths(panel, kept, frames);
        return 0;
    }

    Figures scene, inPlace, window, plain;
    for (int i = 0; i < frames + 5; ++i) {
        panel.Cylinder1->setHeight(i % 2 ? 2.0f : 6.0f);
        const SceneFrame frame = panel.Viewport3D1->sceneFrame();
        Figures warmUp;
        Figures &sceneFigures = i < 5 ? warmUp : scene;
        timed(sceneFigures, [&] { (void)renderScene(frame); });
        timed(i < 5 ? warmUp : inPlace,
              [&] { renderScene(frame, kept.rect(), keptPixels, keptPerLine); });
        panel.Cylinder1->setHeight(i % 2 ? 6.0f : 2.0f);
        timed(i < 5 ? warmUp : window, [&] { (void)panel.grab(); });
        timed(i < 5 ? warmUp : plain, [&] { (void)baselineWindow.grab(); });
    }
    std::printf(
        "%dx%d ratio %g: scene %.2f %.2f window %.2f %.2f baseline %.2f %.2f in-place %.2f %.2f\n",
        size.width(), size.height(), panel.devicePixelRatio(), scene.median(), scene.p99(),
        window.median(), window.p99(), plain.median(), plain.p99(), inPlace.median(),
        inPlace.p99());
    return 0;
}
