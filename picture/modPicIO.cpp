#include "modPicIO.h"

#include <cstdlib>

bool IsValidDib(DibHandle dib)
{
    if (dib == 0) return false;
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
    if (h->biSize != 40 || h->biPlanes != 1) return false;
    if (h->biWidth < 1 || h->biWidth > 32767 || h->biHeight < 1 || h->biHeight > 32767) return false;
    if (static_cast<int32_t>(h->biSizeImage) < 0 || static_cast<int32_t>(h->biClrUsed) < 0) return false;
    switch (h->biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

int64_t DibTotalSize(DibHandle dib)
{
    if (dib == 0) return 0;
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
    int64_t colors = 0;
    if (h->biClrUsed > 0) colors = h->biClrUsed;
    else if (h->biBitCount <= 8) colors = int64_t{1} << h->biBitCount;
    // A top-down header counts its rows as well: the size never falls short of the pixels.
    const int64_t rowBytes = (std::llabs(int64_t{h->biWidth}) * h->biBitCount + 31) / 32 * 4;
    const int64_t rows = std::llabs(int64_t{h->biHeight});
    int64_t image = rowBytes * rows;
    if (int64_t{h->biSizeImage} > image) image = h->biSizeImage;
    return 40 + 4 * colors + image;
}
