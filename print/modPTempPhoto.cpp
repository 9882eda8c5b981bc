/*
 * Loads the pictures a template names and reshapes photos for their frames. The photo operations
 * work out a new size, draw into a fresh bitmap, free the old one and put the new handle in the
 * caller's variable, so copies of the old handle become invalid. Overlays pass from the file
 * through the decoder and the size cap into a cache supplied by the caller, and are then resampled
 * onto each photo. That cache owns its bitmap and has no destructor, so Clear must end the job,
 * and TemplatePath must be set before the first overlay named without a folder.
 */
#include "modPTempPhoto.h"

#include "Dib.h"
#include "DibBlt.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "Rotation.h"
#include "Strech.h"
#include "modPicIO.h"
#include "modStdLib.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cmath>

namespace {

// Template pictures are read whole up to this size, and decoded only up to this many pixels
// (and sides up to kMaxPictureSide, modPicIO.h).
constexpr int64_t kMaxPictureFile = 256LL * 1048576;
// At 24 bits a pixel this bounds a decoded picture to about 150 MB.
constexpr int64_t kMaxPicturePixels = 50'000'000;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

void Free(DibHandle dib)
{
    if (dib) KAVREL(PicIO_DibFree)(dib);
}

void Size(DibHandle dib, int32_t& w, int32_t& h)
{
    int32_t bits = 0;
    GetDibInfo(dib, w, h, bits);
}

// A side of zero or less gives 0, which callers handle like a failed allocation.
DibHandle Create(int32_t w, int32_t h) { return w > 0 && h > 0 ? KAVREL(PicIO_DibCreate)(w, h, 24) : 0; }

// The overlay of the cache, loaded when the name differs from the one cached.
DibHandle CachedOverlay(const PTempOverlayRec& overlay, int32_t cap, PTempOverlayCache& cache)
{
    // Only the name is compared: the cap acts at loading, so a cached overlay keeps the size it
    // was first limited to until Clear or another name.
    if (cache.Dib && overlay.Picture == cache.Name) return cache.Dib;
    DibHandle loaded = LoadPTempPicture(overlay.Picture, cache.TemplatePath);
    if (!loaded) return 0;
    LimitPhotoSize(loaded, cap);
    // The previous overlay is freed only after its successor has loaded, so a failed load leaves
    // the cache usable. The handle returned still belongs to the cache, and callers must not free
    // it.
    Free(cache.Dib);
    cache.Dib = loaded;
    cache.Name = overlay.Picture;
    ++cache.Loads;
    return cache.Dib;
}

// The overlay resampled to the picture's size and laid over it, its mask colour left out.
int32_t LayOver(DibHandle target, DibHandle overlay, int32_t maskColor)
{
    int32_t w = 0, h = 0;
    Size(target, w, h);
    DibHandle work = Create(w, h);
    if (!work) return -1;
    // Stretching into a work bitmap leaves the cached overlay at its own size for the next photo.
    KAVREL(DibQuickStrech)(work, overlay);
    KAVREL(PicIO_DibMaskBlt)(target, 0, 0, w, h, work, 0, 0, maskColor, 100);
    Free(work);
    return 0;
}

} // namespace

void PTempOverlayCache::Clear()
{
    Free(Dib);
    Dib = 0;
    Name.clear();
}

int32_t LimitPhotoSize(DibHandle& dib, int32_t cap)
{
    const int32_t limit = cap == kCap400 ? 400 : cap == kCap200 ? 200 : 0;
    if (!dib || limit == 0) return 0;
    int32_t w = 0, h = 0;
    Size(dib, w, h);
    if ((w <= limit && h <= limit) || w <= 0 || h <= 0) return 0;
    const double ratio = static_cast<double>(w) / h;
    int32_t nw, nh;
    if (w > h) {
        nw = limit;
        // With a limit of 400, 4000 x 3000 becomes 400 x 300. With 200, 4000 x 2 would give a
        // height of 0.1, which rounds to 0, hence the minimum of 1.
        nh = std::max(1, Nearest(limit / ratio));
    } else {
        nh = limit;
        nw = std::max(1, Nearest(limit * ratio));
    }
    DibHandle made = Create(nw, nh);
    if (!made) return 0;
    KAVREL(DibQuickStrech)(made, dib);
    Free(dib);
    dib = made;
    return 0;
}

int32_t FitPhoto(DibHandle& dib, int32_t fit, double frameWidth, double frameHeight)
{
    // The negated comparison also turns away NaN frame sizes.
    if (!dib || (fit != kFitStretch && fit != kFitCrop) || !(frameWidth > 0 && frameHeight > 0)) return 0;
    int32_t w = 0, h = 0;
    Size(dib, w, h);
    if (w <= 0 || h <= 0) return 0;
    const double a = static_cast<double>(w) / h, b = frameWidth / frameHeight;
    if (a == b) return 0;
    int32_t nw, nh;
    // Stretching enlarges the side that is too short, cropping cuts the one that is too long. For
    // 400 x 300 in a square frame, a is 1.33 and b is 1: stretching gives 400 x 400, cropping 300
    // x 300.
    if (fit == kFitStretch) {
        if (a > b) {
            nw = w;
            nh = Nearest(w / b);
        } else {
            nw = Nearest(b * h);
            nh = h;
        }
    } else {
        if (a > b) {
            nw = Nearest(b * h);
            nh = h;
        } else {
            nw = w;
            nh = Nearest(w / b);
        }
    }
    if (nw < 1 || nh < 1 || nw > kMaxPictureSide || nh > kMaxPictureSide) return 0;
    DibHandle made = Create(nw, nh);
    if (!made) return 0;
    if (fit == kFitStretch) {
        KAVREL(DibQuickStrech)(made, dib);
    } else {
        // The source offset centres the cut: 400 cropped to 300 starts at column 50.
        KAVREL(PicIO_DibBlt)(made, 0, 0, nw, nh, dib, Nearest((w - nw) / 2.0), Nearest((h - nh) / 2.0));
    }
    Free(dib);
    dib = made;
    return 0;
}

void RotatePhoto(DibHandle& dib, int32_t rotation, int32_t cap)
{
    if (!dib) return;
    // Capping first leaves fewer pixels to turn.
    LimitPhotoSize(dib, cap);
    DibHandle turned = KAVREL(PictureRotationDib)(dib, rotation);
    if (!turned) return;
    Free(dib);
    dib = turned;
}

int32_t OverlayPhoto(DibHandle& dib, const PTempOverlayRec& overlay, int32_t cap, PTempOverlayCache& cache)
{
    try {
        const DibHandle over = CachedOverlay(overlay, cap, cache);
        if (!over || !dib) return -1;
        return LayOver(dib, over, overlay.MaskColor);
    } catch (...) {
        return -1;
    }
}

int32_t OverlayPhotoFrame(DibHandle& dib, const PTempOverlayRec& overlay, int32_t cap, double frameWidth,
                          double frameHeight, PTempOverlayCache& cache)
{
    try {
        const DibHandle over = CachedOverlay(overlay, cap, cache);
        if (!over || !dib || !(frameWidth > 0 && frameHeight > 0)) return -1;
        int32_t w = 0, h = 0;
        Size(dib, w, h);
        if (w <= 0 || h <= 0) return -1;
        const double r = frameWidth / frameHeight, a = static_cast<double>(w) / h;
        int32_t cw, ch;
        // The canvas grows in one direction until it has the frame's proportions, so the photo is
        // never scaled. A 300 x 400 photo in a 2:1 frame gets an 800 x 400 canvas and sits at
        // column 250.
        if (r > a) {
            cw = Nearest(r * h);
            ch = h;
        } else {
            cw = w;
            ch = Nearest(w / r);
        }
        if (cw > kMaxPictureSide || ch > kMaxPictureSide) return -1;
        DibHandle canvas = Create(cw, ch);
        if (!canvas) return -1;
        // White fills the margins beside the photo, and must be laid before the photo is copied
        // in.
        KAVREL(PicIO_DibCls)(canvas, 0xFFFFFF);
        KAVREL(PicIO_DibBlt)(canvas, Nearest((cw - w) / 2.0), Nearest((ch - h) / 2.0), w, h, dib, 0, 0);
        Free(dib);
        dib = canvas;
        return LayOver(dib, over, overlay.MaskColor);
    } catch (...) {
        return -1;
    }
}

DibHandle PTempPictureOfBytes(const std::string& bytes)
{
    try {
        QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        // The reader uses the buffer and the buffer uses the byte array, so both must outlive it;
        // the order of declaration ensures this.
        QImageReader reader(&buffer); // the reader opens the buffer
        const QSize size = reader.size();
        // A picture whose size the header does not give, or one too big, is not decoded.
        if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > kMaxPictureSide ||
            size.height() > kMaxPictureSide || int64_t{size.width()} * size.height() > kMaxPicturePixels)
            return 0;
        // The picture decoded may be larger than the size read before it: a GIF's size is its
        // first frame's, while its logical screen, as tall as 65535 rows, is what is decoded.
        const QImage image = reader.read();
        if (image.isNull() || image.width() > kMaxPictureSide || image.height() > kMaxPictureSide ||
            int64_t{image.width()} * image.height() > kMaxPicturePixels)
            return 0;
        const DibHandle dib = PictureToDib24(image);
        if (dib && !IsValidDib(dib)) {
            Free(dib);
            return 0;
        }
        return dib;
    } catch (...) {
        return 0;
    }
}

DibHandle LoadPTempPicture(const std::string& name, const std::string& templatePath)
{
    try {
        if (name.empty()) return 0;
        const std::string path =
            name.find('\\') == std::string::npos ? AddBackSlash(PathDirName(templatePath)) + name : name;
        if (!IsFileExist(path)) return 0;
        std::string bytes;
        if (platform::host::ReadWholeFile(platform::HostPath(path), bytes, kMaxPictureFile) != 0) return 0;
        return PTempPictureOfBytes(bytes);
    } catch (...) {
        return 0;
    }
}
