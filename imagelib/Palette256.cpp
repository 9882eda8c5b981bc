#include "Palette256.h"

#include "DibCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kavrel {

namespace {

constexpr int kGridCells = 4096;

// Width and height must be positive and the 24-bit rows must fit a library block.
bool PixelSizeOk(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && Stride24(width) * height <= kMaxDibBytes;
}

// Pads each index row to its stride with the row's last index.
inline void PadRow(uint8_t* row, int32_t width, int64_t stride8)
{
    const uint8_t last = row[width - 1];
    for (int64_t x = width; x < stride8; ++x) row[x] = last;
}

} // namespace

int32_t MakePopularPalette(const uint8_t* pixels, uint8_t* palette, int32_t width, int32_t height,
                           int32_t maxEntries)
{
    if (!pixels || !palette || !PixelSizeOk(width, height) || maxEntries <= 0) return -1;
    std::unique_ptr<uint32_t[]> counts(new (std::nothrow) uint32_t[kGridCells]());
    std::unique_ptr<uint16_t[]> order(new (std::nothrow) uint16_t[kGridCells]);
    if (!counts || !order) return -1;

    const int64_t stride = Stride24(width);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = pixels + y * stride;
        for (int32_t x = 0; x < width; ++x, p += 3)
            ++counts[((p[0] >> 5) << 9) | ((p[1] >> 3) << 4) | (p[2] >> 4)];
    }

    // Largest count first; equal counts by cell number, so the palette never depends on the sort.
    // Only occupied cells take part, which for a thumbnail is a small part of the grid.
    int occupied = 0;
    for (int i = 0; i < kGridCells; ++i)
        if (counts[i] != 0) order[occupied++] = static_cast<uint16_t>(i);
    std::stable_sort(order.get(), order.get() + occupied,
                     [&](uint16_t a, uint16_t b) { return counts[a] > counts[b]; });

    const int32_t n = std::min({occupied, maxEntries, 256});
    for (int32_t i = 0; i < n; ++i) {
        const int cell = order[i];
        uint8_t* e = palette + 4 * i;
        e[0] = static_cast<uint8_t>((cell >> 9) * 32 + 16);
        e[1] = static_cast<uint8_t>(((cell >> 4) & 31) * 8 + 4);
        e[2] = static_cast<uint8_t>((cell & 15) * 16 + 8);
        e[3] = 0;
    }
    return n;
}

int64_t MapToPopularPalette(const uint8_t* palette, int32_t entries, uint8_t* indexes, const uint8_t* pixels,
                            int32_t width, int32_t height)
{
    if (!palette || !indexes || !pixels || entries <= 0 || entries > 256 || !PixelSizeOk(width, height)) return -1;

    // A pixel rounds to one of 9 × 33 × 17 colours; each one's nearest entry is searched once,
    // at its first appearance, which is what sorting the pixels by rounded colour achieves.
    constexpr int kB = 9, kG = 33, kR = 17;
    std::unique_ptr<int16_t[]> nearest(new (std::nothrow) int16_t[kB * kG * kR]);
    if (!nearest) return -1;
    std::fill(nearest.get(), nearest.get() + kB * kG * kR, int16_t{-1});

    auto lookup = [&](const uint8_t* p) -> uint8_t {
        const int bi = (p[0] + 16) >> 5, gi = (p[1] + 4) >> 3, ri = (p[2] + 8) >> 4;
        int16_t& slot = nearest[(bi * kG + gi) * kR + ri];
        if (slot < 0) {
            const int qb = std::min(255, bi << 5), qg = std::min(255, gi << 3), qr = std::min(255, ri << 4);
            int best = 768, found = 0;
            for (int i = 0; i < entries; ++i) {
                const uint8_t* e = palette + 4 * i;
                const int d = std::abs(qb - e[0]) + std::abs(qg - e[1]) + std::abs(qr - e[2]);
                if (d < best) {
                    best = d;
                    found = i;
                }
            }
            slot = static_cast<int16_t>(found);
        }
        return static_cast<uint8_t>(slot);
    };

    const int64_t stride24 = Stride24(width), stride8 = Stride8(width);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = pixels + y * stride24;
        uint8_t* out = indexes + y * stride8;
        // Index x lies at or before pixel x's first byte, so the rows may be the same memory.
        for (int32_t x = 0; x < width; ++x, p += 3) out[x] = lookup(p);
        PadRow(out, width, stride8);
    }
    return stride8 * height;
}

NearestPalette::NearestPalette(const uint8_t* palette, int32_t entries)
    : entries_(std::clamp(entries, 0, 256)), cellStart_(new uint32_t[32768]), cellCount_(new uint16_t[32768]())
{
    for (int i = 0; i < entries_; ++i) {
        blue_[i] = palette[4 * i];
        green_[i] = palette[4 * i + 1];
        red_[i] = palette[4 * i + 2];
    }
    candidates_.reserve(4096);
}

void NearestPalette::BuildCell(int cell)
{
    // A cell holds the colours lo..lo+7 on each axis. The entry nearest to any colour in it is
    // no farther from that colour than the entry whose farthest point of the cell is nearest
    // (bound m); so every entry whose nearest point of the cell lies beyond m can be skipped.
    // Entries within the bound stay in index order, so the first of equal entries still wins.
    const int lb = (cell >> 10) * 8, lg = ((cell >> 5) & 31) * 8, lr = (cell & 31) * 8;
    auto dmin = [](int v, int lo) { return v < lo ? lo - v : (v > lo + 7 ? v - lo - 7 : 0); };
    auto dmax = [](int v, int lo) { return std::max(std::abs(v - lo), std::abs(v - lo - 7)); };
    int m = 768;
    for (int i = 0; i < entries_; ++i)
        m = std::min(m, dmax(blue_[i], lb) + dmax(green_[i], lg) + dmax(red_[i], lr));
    const size_t start = candidates_.size();
    for (int i = 0; i < entries_; ++i)
        if (dmin(blue_[i], lb) + dmin(green_[i], lg) + dmin(red_[i], lr) <= m)
            candidates_.push_back(static_cast<uint8_t>(i));
    cellStart_[cell] = static_cast<uint32_t>(start);
    cellCount_[cell] = static_cast<uint16_t>(candidates_.size() - start);
}

int NearestPalette::Find(uint8_t blue, uint8_t green, uint8_t red)
{
    if (entries_ == 0) return 0;
    const int cell = ((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3);
    if (cellCount_[cell] == 0) BuildCell(cell);
    const uint8_t* c = candidates_.data() + cellStart_[cell];
    const int n = cellCount_[cell];
    int best = 768, found = 0;
    for (int k = 0; k < n; ++k) {
        const int i = c[k];
        const int d = std::abs(blue - blue_[i]) + std::abs(green - green_[i]) + std::abs(red - red_[i]);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

int64_t MapToNearestPalette(const uint8_t* palette, int32_t entries, uint8_t* indexes, const uint8_t* pixels,
                            int32_t width, int32_t height)
{
    if (!palette || !indexes || !pixels || entries <= 0 || entries > 256 || !PixelSizeOk(width, height)) return -1;
    try {
        NearestPalette search(palette, entries);
        // Large pictures repeat their colours many times: remember each 24-bit colour's answer
        // (one byte per colour and a bit that says it is known). Small pictures, or too little
        // memory, go without.
        constexpr size_t kColours = size_t{1} << 24;
        std::unique_ptr<uint64_t[]> known;
        std::unique_ptr<uint8_t[]> answer;
        if (int64_t{width} * height >= (int64_t{1} << 20)) {
            known.reset(new (std::nothrow) uint64_t[kColours / 64]());
            answer.reset(new (std::nothrow) uint8_t[kColours]);
            if (!known || !answer) known.reset(), answer.reset();
        }
        const int64_t stride24 = Stride24(width), stride8 = Stride8(width);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* p = pixels + y * stride24;
            uint8_t* out = indexes + y * stride8;
            // Neighbouring pixels often share a colour: reuse the last answer for a repeat.
            uint32_t lastColour = 0xFFFFFFFFu;
            uint8_t lastIndex = 0;
            for (int32_t x = 0; x < width; ++x, p += 3) {
                const uint32_t colour = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
                if (colour != lastColour) {
                    lastColour = colour;
                    if (!known) {
                        lastIndex = static_cast<uint8_t>(search.Find(p[0], p[1], p[2]));
                    } else if (known[colour >> 6] >> (colour & 63) & 1) {
                        lastIndex = answer[colour];
                    } else {
                        lastIndex = static_cast<uint8_t>(search.Find(p[0], p[1], p[2]));
                        answer[colour] = lastIndex;
                        known[colour >> 6] |= uint64_t{1} << (colour & 63);
                    }
                }
                out[x] = lastIndex;
            }
            PadRow(out, width, stride8);
        }
        return stride8 * height;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// ---------------------------------------------------------------------------------------
// The median cut.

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

// Reads the width × height part at the top-left corner of the top-down BGR888 bitmap into
// bottom-up 24-bit rows, builds the palette behind the header, maps in place and hands the
// index rows to the caller.
template <class Build, class Map>
int32_t BitmapTo256(BitmapInfoHeader* header, const KavrelBitmap* bitmap, uint8_t* indexes, int32_t width,
                    int32_t height, Build build, Map map)
{
    if (!header || !bitmap || !indexes || !bitmap->bits || width <= 0 || height <= 0) return -1;
    if (bitmap->width < width || bitmap->height < height) return -1;
    if (int64_t{bitmap->stride} < int64_t{bitmap->width} * 3) return -1;
    const int64_t stride24 = Stride24(width), stride8 = Stride8(width);
    if (stride24 * height > kMaxDibBytes) return -1;

    std::unique_ptr<uint8_t, decltype(&std::free)> work(
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride24 * height), 1)), &std::free);
    if (!work) return -1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = bitmap->bits + int64_t{height - 1 - y} * bitmap->stride;
        std::memcpy(work.get() + y * stride24, src, static_cast<size_t>(width) * 3);
    }

    uint8_t* palette = reinterpret_cast<uint8_t*>(header) + 40;
    std::memset(palette, 0, 1024);
    const int32_t n = build(work.get(), palette, width, height);
    if (n <= 0) return -1;
    if (map(palette, n, work.get(), work.get(), width, height) < 0) return -1;
    std::memcpy(indexes, work.get(), static_cast<size_t>(stride8 * height));

    std::memset(header, 0, 40);
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 8;
    header->biSizeImage = static_cast<uint32_t>(stride8 * height);
    return n;
}

} // namespace

KAVREL_API int32_t Get256Thumb(BitmapInfoHeader* header, const KavrelBitmap* bitmap, uint8_t* indexes, int32_t width,
                               int32_t height)
{
    try {
        return BitmapTo256(
            header, bitmap, indexes, width, height,
            [](const uint8_t* px, uint8_t* pal, int32_t w, int32_t h) { return MakePopularPalette(px, pal, w, h, 256); },
            MapToPopularPalette);
    } catch (...) {
        return -1;
    }
}

KAVREL_API int32_t Get256Bitmap(BitmapInfoHeader* header, const KavrelBitmap* bitmap, uint8_t* indexes,
                                int32_t width, int32_t height)
{
    try {
        return BitmapTo256(
            header, bitmap, indexes, width, height,
            [](const uint8_t* px, uint8_t* pal, int32_t w, int32_t h) {
                return MakeMedianCutPalette(px, pal, w, h, 256, 0);
            },
            MapToNearestPalette);
    } catch (...) {
        return -1;
    }
}
