// The marker walk that measures a JPEG stream before a decoder sees it: how many bytes its
// scans really code (entropy-coded data only: comments, tables and other segments never count),
// how many scans it has and how many blocks they walk together, and whether it is arithmetic-coded.
// The JPEG reader and the Motion JPEG frames of AVI files judge a stream by it, so both refuse the
// same hostile bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kavrel {

// libjpeg's MAX_COMPONENTS: no frame has more components.
constexpr int kJpegMaxComponents = 10;

// Hostile-size rules of every decode (documented in Jpg.h): a stream may have at most this many
// scans, and its scans together may walk at most this many blocks.
constexpr int kJpegMaxScans = 1000;
constexpr int64_t kJpegMaxScanBlocks = int64_t{1} << 28;

// What a stream's own markers say about the cost of decoding it.
struct JpegCost {
    bool known = false;       // a frame header came before the first scan
    int64_t codedBytes = 0;   // bytes inside the scans (their entropy-coded data)
    int scans = 0;
    int64_t scanBlocks = 0;   // blocks walked by all scans together
    bool arithmetic = false;  // the first frame header is one of arithmetic coding
};

// Bytes of a stream held in memory, for MeasureJpeg.
class JpegMemoryBytes {
public:
    JpegMemoryBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Get() { return pos_ < size_ ? data_[pos_++] : -1; }
    // Passes the bytes before the next 0xFF (or the end) and returns how many they were.
    int64_t SkipToFF()
    {
        const void* ff = std::memchr(data_ + pos_, 0xFF, size_ - pos_);
        const size_t to = ff ? static_cast<size_t>(static_cast<const uint8_t*>(ff) - data_) : size_;
        const size_t n = to - pos_;
        pos_ = to;
        return static_cast<int64_t>(n);
    }
    bool Read(uint8_t* out, int n)
    {
        if (n < 0 || size_ - pos_ < static_cast<size_t>(n)) return false;
        std::copy(data_ + pos_, data_ + pos_ + n, out);
        pos_ += static_cast<size_t>(n);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Walks the markers of a stream from its start (`r` gives bytes by Get(), -1 at the end,
// Read(out, n), and SkipToFF(), which passes the bytes before the next 0xFF and counts them): the
// first frame header's components and their blocks, and for each scan its components and the
// length of its coded data.
template <class Bytes>
JpegCost MeasureJpeg(Bytes& r)
{
    JpegCost cost;
    if (r.Get() != 0xFF || r.Get() != 0xD8) return cost;
    int ids[kJpegMaxComponents] = {};
    int64_t blocks[kJpegMaxComponents] = {};
    int components = 0;
    bool frame = false;
    std::vector<uint8_t> segment(65535);
    uint8_t* const seg = segment.data();
    int marker = -1;
    for (;;) {
        if (marker < 0) {
            // Bytes between segments are skipped up to the next marker, as libjpeg does.
            int c = r.Get();
            while (c >= 0 && c != 0xFF) c = r.Get();
            while (c == 0xFF) c = r.Get();
            if (c < 0) break;
            if (c == 0) continue;
            marker = c;
        }
        const int m = marker;
        marker = -1;
        if (m == 0xD9) break;
        if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
        const int hi = r.Get(), lo = r.Get();
        if (lo < 0) break;
        const int length = (hi << 8 | lo) - 2;
        if (length < 0 || !r.Read(seg, length)) break;
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof && !frame) {
            if (length < 6) break;
            const int64_t height = seg[1] << 8 | seg[2], width = seg[3] << 8 | seg[4];
            components = seg[5];
            if (components <= 0 || components > kJpegMaxComponents || length < 6 + 3 * components) break;
            int hmax = 1, vmax = 1;
            for (int i = 0; i < components; ++i) {
                hmax = std::max(hmax, seg[7 + 3 * i] >> 4);
                vmax = std::max(vmax, seg[7 + 3 * i] & 15);
            }
            for (int i = 0; i < components; ++i) {
                ids[i] = seg[6 + 3 * i];
                const int64_t w = (width * (seg[7 + 3 * i] >> 4) + hmax - 1) / hmax;
                const int64_t h = (height * (seg[7 + 3 * i] & 15) + vmax - 1) / vmax;
                blocks[i] = ((w + 7) / 8) * ((h + 7) / 8);
            }
            // SOF9 to SOF11 and SOF13 to SOF15: the scans are arithmetic-coded.
            cost.arithmetic = m >= 0xC9;
            frame = true;
        } else if (m == 0xDA) {
            if (!frame || length < 1) break;
            cost.known = true;
            ++cost.scans;
            for (int i = 0; i < seg[0] && 1 + 2 * i < length; ++i)
                for (int k = 0; k < components; ++k)
                    if (ids[k] == seg[1 + 2 * i]) {
                        cost.scanBlocks += blocks[k];
                        break;
                    }
            // Coded data runs to the next marker; stuffed zero bytes and restart markers are
            // part of it.
            for (;;) {
                cost.codedBytes += r.SkipToFF();
                int c = r.Get(); // 0xFF, or the end
                if (c < 0) break;
                do c = r.Get(); while (c == 0xFF);
                if (c < 0) break;
                if (c == 0 || (c >= 0xD0 && c <= 0xD7)) {
                    cost.codedBytes += 2;
                    continue;
                }
                marker = c;
                break;
            }
            if (marker < 0) break;
        }
    }
    return cost;
}

// With Huffman coding every 8×8 block of every component codes at least one bit (its DC
// difference): a stream whose scans hold fewer bits than it has blocks is no picture of its size.
// `streamBytes` stands for the coded data when the walk could not find the scans. Arithmetic
// coding has no such floor (a flat picture of 12 megapixels codes in a few bytes): such a stream
// is read as libjpeg reads it, its memory and work bounded by the other rules.
inline bool JpegCodesEveryBlock(const JpegCost& cost, int64_t streamBytes, int64_t totalBlocks)
{
    if (cost.arithmetic) return true;
    return (cost.known ? cost.codedBytes : streamBytes) * 8 >= totalBlocks;
}

// Whether the scans the walk found stay within the work limits (kJpegMaxScans,
// kJpegMaxScanBlocks); a stream whose scans were not found passes here.
inline bool JpegScansWithinLimits(const JpegCost& cost)
{
    return !cost.known || (cost.scans <= kJpegMaxScans && cost.scanBlocks <= kJpegMaxScanBlocks);
}

} // namespace kavrel
