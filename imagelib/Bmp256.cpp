#include "Bmp256.h"

#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"
#include "Palette256.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kavrel {

namespace {

// Histogram levels: blue 16, green 64, red 32; cell = blue × 2048 + green × 32 + red.
constexpr int kCells = 16 * 64 * 32;
inline int CellOf(int b, int g, int r) { return b * 2048 + g * 32 + r; }

// Bounds in levels, inclusive: [0] red, [1] green, [2] blue.
struct Box {
    int lo[3];
    int hi[3];
    int64_t count;
    int Extent(int axis) const { return hi[axis] - lo[axis]; }
    bool Spans() const { return hi[0] > lo[0] || hi[1] > lo[1] || hi[2] > lo[2]; }
};
enum { kRed = 0, kGreen = 1, kBlue = 2 };

class MedianCut {
public:
    explicit MedianCut(const uint32_t* hist) : hist_(hist) {}

    // Counts the box's pixels and draws its bounds in to its occupied levels.
    void Shrink(Box& box) const
    {
        int lo[3] = {31, 63, 15}, hi[3] = {0, 0, 0};
        int64_t count = 0;
        for (int b = box.lo[kBlue]; b <= box.hi[kBlue]; ++b)
            for (int g = box.lo[kGreen]; g <= box.hi[kGreen]; ++g)
                for (int r = box.lo[kRed]; r <= box.hi[kRed]; ++r) {
                    const uint32_t n = hist_[CellOf(b, g, r)];
                    if (n == 0) continue;
                    count += n;
                    lo[kRed] = std::min(lo[kRed], r), hi[kRed] = std::max(hi[kRed], r);
                    lo[kGreen] = std::min(lo[kGreen], g), hi[kGreen] = std::max(hi[kGreen], g);
                    lo[kBlue] = std::min(lo[kBlue], b), hi[kBlue] = std::max(hi[kBlue], b);
                }
        box.count = count;
        if (count > 0)
            for (int a = 0; a < 3; ++a) box.lo[a] = lo[a], box.hi[a] = hi[a];
    }

    // Pixels of the box that lie on `level` of `axis`.
    int64_t Plane(const Box& box, int axis, int level) const
    {
        Box plane = box;
        plane.lo[axis] = plane.hi[axis] = level;
        int64_t sum = 0;
        for (int b = plane.lo[kBlue]; b <= plane.hi[kBlue]; ++b)
            for (int g = plane.lo[kGreen]; g <= plane.hi[kGreen]; ++g)
                for (int r = plane.lo[kRed]; r <= plane.hi[kRed]; ++r) sum += hist_[CellOf(b, g, r)];
        return sum;
    }

    // The pixel-weighted mean of the lower edges of the box's cells, truncated.
    void Entry(const Box& box, uint8_t* e) const
    {
        int64_t n = 0, sb = 0, sg = 0, sr = 0;
        for (int b = box.lo[kBlue]; b <= box.hi[kBlue]; ++b)
            for (int g = box.lo[kGreen]; g <= box.hi[kGreen]; ++g)
                for (int r = box.lo[kRed]; r <= box.hi[kRed]; ++r) {
                    const int64_t c = hist_[CellOf(b, g, r)];
                    n += c;
                    sb += c * b * 16;
                    sg += c * g * 4;
                    sr += c * r * 8;
                }
        e[0] = static_cast<uint8_t>(n ? sb / n : 0);
        e[1] = static_cast<uint8_t>(n ? sg / n : 0);
        e[2] = static_cast<uint8_t>(n ? sr / n : 0);
        e[3] = 0;
    }

    // Mode 0: the most populous box that can be split, cut where half its pixels lie below.
    bool SplitByPopulation(std::vector<Box>& boxes) const
    {
        int pick = -1;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].Spans() && (pick < 0 || boxes[i].count > boxes[pick].count)) pick = static_cast<int>(i);
        if (pick < 0) return false;
        Box& box = boxes[pick];
        const int er = box.Extent(kRed), eg = box.Extent(kGreen), eb = box.Extent(kBlue);
        const int axis = (er >= eg && er >= eb) ? kRed : (eg < eb ? kBlue : kGreen);
        const int64_t half = box.count / 2;
        int64_t sum = 0;
        int level = box.lo[axis];
        for (;; ++level) {
            sum += Plane(box, axis, level);
            if (sum >= half || level >= box.hi[axis] - 1) break;
        }
        Cut(boxes, pick, axis, level);
        return true;
    }

    // Mode 1: the box with the widest extent (more pixels among equals), cut in the middle.
    bool SplitByExtent(std::vector<Box>& boxes) const
    {
        int pick = -1, bestExtent = 0;
        int64_t bestCount = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            for (int axis : {kRed, kGreen, kBlue}) {
                const int e = boxes[i].Extent(axis);
                if (e > bestExtent || (e == bestExtent && boxes[i].count > bestCount)) {
                    pick = static_cast<int>(i);
                    bestExtent = e;
                    bestCount = boxes[i].count;
                    break;
                }
            }
        }
        if (pick < 0 || !boxes[pick].Spans()) return false;
        const Box& box = boxes[pick];
        const int er = box.Extent(kRed), eg = box.Extent(kGreen), eb = box.Extent(kBlue);
        const int axis = (er < eg || er < eb) ? (eg < eb ? kBlue : kGreen) : kRed;
        Cut(boxes, pick, axis, box.lo[axis] + box.Extent(axis) / 2);
        return true;
    }

private:
    // The old box keeps the levels up to `level`, a new box takes the rest; both are shrunk.
    void Cut(std::vector<Box>& boxes, int pick, int axis, int level) const
    {
        Box upper = boxes[pick];
        upper.lo[axis] = level + 1;
        boxes[pick].hi[axis] = level;
        Shrink(boxes[pick]);
        Shrink(upper);
        boxes.push_back(upper);
    }

    const uint32_t* hist_;
};

// A set of 24-bit colours beside the ordered list of distinct colours, so that finding out
// whether a colour is new costs one probe or two instead of a walk of the list.
class ColourSet {
public:
    explicit ColourSet(size_t capacity)
    {
        size_t size = 16;
        while (size < capacity * 2) size *= 2;
        slots_.assign(size, kEmpty);
        mask_ = size - 1;
    }
    // True when the colour was not yet in the set (it is then added).
    bool Insert(uint32_t colour)
    {
        size_t i = static_cast<size_t>((uint64_t{colour} * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
        while (slots_[i] != kEmpty) {
            if (slots_[i] == colour) return false;
            i = (i + 1) & mask_;
        }
        slots_[i] = colour;
        return true;
    }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<uint32_t> slots_;
    size_t mask_ = 0;
};

} // namespace

int32_t MakeMedianCutPalette(const uint8_t* pixels, uint8_t* palette, int32_t width, int32_t height, int32_t colors,
                             int32_t mode)
{
    if (!pixels || !palette || width <= 0 || height <= 0 || colors <= 0 || (mode != 0 && mode != 1)) return -1;
    const int64_t stride = Stride24(width);
    if (stride * height > kMaxDibBytes) return -1;
    try {
        std::vector<uint32_t> hist(kCells, 0);
        // The list needs room for one colour more than asked: that one tells that there are too many.
        const int64_t listCap = std::min<int64_t>({int64_t{colors}, int64_t{width} * height, int64_t{1} << 24}) + 1;
        std::vector<uint32_t> list;
        list.reserve(static_cast<size_t>(listCap));
        ColourSet seen(static_cast<size_t>(listCap));

        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* p = pixels + y * stride;
            int32_t x = 0;
            for (; x < width && static_cast<int64_t>(list.size()) <= colors; ++x, p += 3) {
                ++hist[CellOf(p[0] >> 4, p[1] >> 2, p[2] >> 3)];
                const uint32_t colour = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
                if (seen.Insert(colour)) list.push_back(colour);
            }
            for (; x < width; ++x, p += 3) ++hist[CellOf(p[0] >> 4, p[1] >> 2, p[2] >> 3)];
        }

        if (static_cast<int64_t>(list.size()) <= colors) {
            for (size_t i = 0; i < list.size(); ++i) {
                palette[4 * i] = static_cast<uint8_t>(list[i]);
                palette[4 * i + 1] = static_cast<uint8_t>(list[i] >> 8);
                palette[4 * i + 2] = static_cast<uint8_t>(list[i] >> 16);
                palette[4 * i + 3] = 0;
            }
            return static_cast<int32_t>(list.size());
        }

        MedianCut cut(hist.data());
        // There cannot be more boxes than histogram cells.
        const size_t maxBoxes = static_cast<size_t>(std::min(colors, kCells));
        std::vector<Box> boxes;
        boxes.reserve(maxBoxes);
        boxes.push_back(Box{{0, 0, 0}, {31, 63, 15}, 0});
        cut.Shrink(boxes[0]);
        while (boxes.size() < maxBoxes) {
            const bool split = mode == 0 ? cut.SplitByPopulation(boxes) : cut.SplitByExtent(boxes);
            if (!split) break;
        }
        std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.count < b.count; });
        for (size_t i = 0; i < boxes.size(); ++i) cut.Entry(boxes[i], palette + 4 * i);
        return static_cast<int32_t>(boxes.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

} // namespace kavrel

using namespace kavrel;

namespace {

// Shared frame of both exports: `popular` chooses the thumbnail palette.
DibHandle ReduceTo256(DibHandle dib, bool popular)
{
    if (dib == 0) return 0;
    const BitmapInfoHeader* src = DibHeader(dib);
    const uint8_t* pixels = nullptr;
    DibOwner converted;
    switch (src->biBitCount) {
    case 0:
    case 24:
        // Pixels follow the header and any colour table it declares.
        pixels = reinterpret_cast<const uint8_t*>(dib) + int64_t{src->biSize} + 4 * int64_t{src->biClrUsed};
        break;
    case 16:
    case 32: {
        // Bit-field masks and other forms the conversion does not know give 0.
        const DibHandle dib24 = PicIO_Bmp24(dib);
        if (dib24 == 0) return 0;
        converted.h = dib24;
        pixels = DibBits(dib24);
        break;
    }
    default:
        return PicIO_DibCopy(dib);
    }
    const int32_t width = src->biWidth, height = src->biHeight;
    DibHandle out = DibNew(width, height, 8, 256);
    if (out == 0) return 0;
    BitmapInfoHeader* h = DibHeader(out);
    std::memcpy(h, src, 40);
    h->biSize = 40;
    h->biBitCount = 8;
    h->biCompression = 0;
    h->biSizeImage = 0;
    h->biClrUsed = 0;
    uint8_t* table = reinterpret_cast<uint8_t*>(out) + 40;

    bool ok;
    if (popular) {
        uint8_t palette[1024] = {};
        const int32_t n = MakePopularPalette(pixels, palette, width, height, 256);
        ok = n > 0;
        if (ok) {
            std::memcpy(table, palette, 4 * static_cast<size_t>(n));
            h->biClrUsed = static_cast<uint32_t>(n);
            ok = MapToPopularPalette(table, n, table + 4 * n, pixels, width, height) >= 0;
        }
    } else {
        const int32_t n = MakeMedianCutPalette(pixels, table, width, height, 256, 0);
        ok = n > 0 && MapToNearestPalette(table, n, table + 1024, pixels, width, height) >= 0;
    }
    if (!ok) {
        PicIO_DibFree(out);
        return 0;
    }
    return out;
}

} // namespace

KAVREL_API DibHandle PicIO_Bmp256(DibHandle dib)
{
    try {
        return ReduceTo256(dib, false);
    } catch (...) {
        return 0;
    }
}

KAVREL_API DibHandle PicIO_Bmp256Thumb(DibHandle dib)
{
    try {
        return ReduceTo256(dib, true);
    } catch (...) {
        return 0;
    }
}
