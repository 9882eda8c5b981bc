#include "Palette256.h"

#include "Bmp256.h"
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
