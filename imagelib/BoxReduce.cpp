/*
 * Shrinks a picture by averaging factor × factor blocks into a 24-bit bottom-up DIB, from pixels
 * handed over piece by piece. After Init, rows given in order need the sums of just one band of
 * blocks, written out when the next band begins; any-order mode keeps sums for the whole result
 * until Finish. Each mode ignores the other's calls, except AddRow, which serves both.
 */
#include "BoxReduce.h"

#include <algorithm>
#include <cstring>

namespace kavrel {

bool BoxReducer::Init(int64_t width, int64_t height, int64_t factor, bool anyOrder)
{
    out_.reset();
    rowSums_.clear();
    blockSums_.clear();
    if (width <= 0 || height <= 0 || factor < 1 || factor > kMaxReduceFactor) return false;
    width_ = width;
    height_ = height;
    factor_ = factor;
    anyOrder_ = anyOrder;
    outWidth_ = ReducedSide(width, factor);
    outHeight_ = ReducedSide(height, factor);
    // No band or row entered yet, so the first EnterRow flushes nothing and counts its row.
    band_ = -1;
    bandRows_ = 0;
    lastRow_ = -1;
    out_.reset(DibNew(outWidth_, outHeight_, 24, 0));
    if (!out_) return false;
    if (anyOrder)
        blockSums_.assign(static_cast<size_t>(3 * outWidth_ * outHeight_), 0);
    else
        rowSums_.assign(static_cast<size_t>(3 * outWidth_), 0);
    return true;
}

// Band 0 is the top of the picture, hence the last row in memory.
uint8_t* BoxReducer::OutRow(int64_t band) const
{
    return DibBits(out_.get()) + (outHeight_ - 1 - band) * DibStride(outWidth_, 24);
}

void BoxReducer::AddRow(int64_t y, const uint8_t* bgr)
{
    if (anyOrder_) {
        AddPixels(y, bgr, width_, 0, 1);
        return;
    }
    AddSpan(y, 0, bgr, width_);
}

// Parts of one row must come together, as only a change of y counts a new row. Bands must not be
// revisited: with factor 4, going from y = 7 to 8 writes band 1 out, and a later return would
// overwrite it.
bool BoxReducer::EnterRow(int64_t y)
{
    if (!out_ || anyOrder_ || y < 0 || y >= height_) return false;
    const int64_t band = y / factor_;
    if (band != band_) {
        FlushBand();
        band_ = band;
    }
    if (y != lastRow_) {
        ++bandRows_;
        lastRow_ = y;
    }
    return true;
}

void BoxReducer::AddSpan(int64_t y, int64_t x0, const uint8_t* bgr, int64_t count)
{
    // Even an empty span enters its row, whose pixels not given then count as black.
    if (x0 < 0 || !EnterRow(y)) return;
    const int64_t end = std::min(width_, x0 + count);
    // A block's part of the span is summed on its own before it joins the block's sums.
    for (int64_t x = x0; x < end;) {
        const int64_t c = x / factor_;
        const int64_t stop = std::min(end, (c + 1) * factor_);
        uint32_t b = 0, g = 0, r = 0;
        for (; x < stop; ++x, bgr += 3) {
            b += bgr[0];
            g += bgr[1];
            r += bgr[2];
        }
        // 32 bits suffice for a 4096 × 4096 block: 255 in every pixel sums to 4,278,190,080.
        uint32_t* s = rowSums_.data() + 3 * c;
        s[0] += b;
        s[1] += g;
        s[2] += r;
    }
}

void BoxReducer::AddFill(int64_t y, int64_t x0, int64_t count, const uint8_t bgr[3])
{
    if (x0 < 0 || !EnterRow(y)) return;
    const int64_t end = std::min(width_, x0 + count);
    for (int64_t x = x0; x < end;) {
        const int64_t c = x / factor_;
        const int64_t stop = std::min(end, (c + 1) * factor_);
        const uint32_t n = static_cast<uint32_t>(stop - x);
        uint32_t* s = rowSums_.data() + 3 * c;
        s[0] += n * bgr[0];
        s[1] += n * bgr[1];
        s[2] += n * bgr[2];
        x = stop;
    }
}

// Pixels land dx columns apart: x0 = 4, dx = 8 fills columns 4, 12, 20. Each pixel should come
// once, since Finish divides by the block's full area.
void BoxReducer::AddPixels(int64_t y, const uint8_t* bgr, int64_t count, int64_t x0, int64_t dx)
{
    if (!out_ || !anyOrder_ || y < 0 || y >= height_ || dx < 1) return;
    uint32_t* row = blockSums_.data() + 3 * (y / factor_) * outWidth_;
    for (int64_t i = 0, x = x0; i < count && x < width_; ++i, x += dx, bgr += 3) {
        uint32_t* s = row + 3 * (x / factor_);
        s[0] += bgr[0];
        s[1] += bgr[1];
        s[2] += bgr[2];
    }
}

// The rows of the band so far, averaged into their row of the result.
void BoxReducer::FlushBand()
{
    if (band_ < 0 || bandRows_ == 0) return;
    uint8_t* out = OutRow(band_);
    const uint32_t* s = rowSums_.data();
    for (int64_t c = 0; c < outWidth_; ++c, out += 3, s += 3) {
        const int64_t x0 = c * factor_;
        const int64_t x1 = std::min(width_, x0 + factor_);
        // Edge blocks divide by what they cover: width 10, factor 4 leaves the last block 2
        // columns, so 4 rows give n = 8. Adding n / 2 rounds: a sum of 1004 becomes 126.
        const uint64_t n = static_cast<uint64_t>(bandRows_ * (x1 - x0));
        for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<uint8_t>((s[ch] + n / 2) / n);
    }
    std::fill(rowSums_.begin(), rowSums_.end(), 0u);
    bandRows_ = 0;
}

DibHandle BoxReducer::Finish()
{
    if (!out_) return 0;
    if (anyOrder_) {
        for (int64_t band = 0; band < outHeight_; ++band) {
            const uint64_t rows = static_cast<uint64_t>(std::min(height_, (band + 1) * factor_) - band * factor_);
            const uint32_t* s = blockSums_.data() + 3 * band * outWidth_;
            uint8_t* out = OutRow(band);
            for (int64_t c = 0; c < outWidth_; ++c, s += 3, out += 3) {
                const uint64_t n = rows * static_cast<uint64_t>(std::min(width_, (c + 1) * factor_) - c * factor_);
                for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<uint8_t>((s[ch] + n / 2) / n);
            }
        }
        blockSums_.clear();
        blockSums_.shrink_to_fit();
    } else {
        // No later row comes to push out the last band.
        FlushBand();
        rowSums_.clear();
        rowSums_.shrink_to_fit();
    }
    // Ownership passes to the caller; later adds are ignored until the next Init.
    return out_.release();
}

} // namespace kavrel
