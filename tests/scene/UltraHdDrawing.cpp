// Draws the 4K scene as the program would, and writes how many band workers
// it had, then the picture's pixels, to standard output. Run as a child under
// a limit on its tasks.
#include "BandWorkers.h"
#include "LitCylinderScenes.h"

#include <cstdint>
#include <cstdio>

int main()
{
    const QImage picture = renderScene(ultraHdScene());
    const std::int32_t workers = BandWorkers::shared().threads();
    std::fwrite(&workers, sizeof workers, 1, stdout);
    for (int y = 0; y < picture.height(); ++y)
        std::fwrite(picture.constScanLine(y), sizeof(QRgb), std::size_t(picture.width()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
