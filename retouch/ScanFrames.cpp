/*
 * Scan frames arriving as raw bytes are checked, cut into rows and written as blue, green, red
 * pixels into one buffer that already has room for a DIB header. A caller runs BeginFrame, any
 * number of Feed calls and EndFrame for each frame, then TakeDib once the last frame has ended.
 * Feed gathers bytes in row_ until a row is full; PutRow then reads it through Sample and writes
 * the channels the frame carries. The first frame fixes the width and sizes the picture, and later
 * frames write into those same rows.
 */
#include "ScanFrames.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int64_t kHeaderBytes = 40;

// Samples of one pixel in a frame of this format.
int SamplesPerPixel(int32_t format) { return format == ScanFrame::Rgb ? 3 : 1; }

// The channels a frame fills, as bits 1 red, 2 green, 4 blue.
int ChannelsOf(int32_t format)
{
    switch (format) {
    case ScanFrame::Red: return 1;
    case ScanFrame::Green: return 2;
    case ScanFrame::Blue: return 4;
    default: return 7;
    }
}

void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

ScanFrames::ScanFrames(int64_t byteLimit) : limit_(byteLimit) {}

// Gives the picture's memory back at once and returns false, so a refusing method can end with it
// in one statement.
bool ScanFrames::Fail()
{
    failed_ = true;
    inFrame_ = false;
    picture_.clear();
    picture_.shrink_to_fit();
    row_.clear();
    return false;
}

int64_t ScanFrames::FrameBytesExpected() const
{
    // The product is taken in 64 bits, as 1048576 bytes per row times 32767 rows does not fit in
    // 32.
    if (!inFrame_ || frame_.lines < 0) return -1;
    return int64_t{frame_.bytesPerLine} * frame_.lines;
}

bool ScanFrames::BeginFrame(const ScanFrame& f)
{
    if (failed_ || complete_ || inFrame_) return Fail();
    if (f.format < ScanFrame::Gray || f.format > ScanFrame::Blue) return Fail();
    if (f.depth != 1 && f.depth != 8 && f.depth != 16) return Fail();
    if (f.pixelsPerLine < 1 || f.pixelsPerLine > kMaxSide) return Fail();
    if (f.lines != -1 && (f.lines < 1 || f.lines > kMaxSide)) return Fail();
    // Rounded up to whole bytes: 10 colour pixels at depth 1 are 30 bits, so a row needs at least
    // 4 bytes.
    const int64_t need = (int64_t{f.pixelsPerLine} * SamplesPerPixel(f.format) * f.depth + 7) / 8;
    if (f.bytesPerLine < need || f.bytesPerLine > kMaxBytesPerLine) return Fail();
    const int channels = ChannelsOf(f.format);
    // Grey and colour frames claim all three bits, so they can neither follow nor precede another
    // frame of the same scan.
    if (channels_ & channels) return Fail();
    if (firstFrame_) {
        width_ = f.pixelsPerLine;
        // Rows are padded to a multiple of 4: a width of 5 gives 15 bytes, stored as 16.
        stride_ = (int64_t{width_} * 3 + 3) / 4 * 4;
        if (kHeaderBytes + stride_ > limit_) return Fail();
        if (f.lines > 0) {
            const int64_t bytes = kHeaderBytes + stride_ * f.lines;
            if (bytes > limit_) return Fail();
            try {
                // Only capacity is taken here; the size still grows row by row in PutRow, without
                // moving the buffer.
                picture_.reserve(static_cast<size_t>(bytes));
            } catch (...) {
                return Fail();
            }
        }
        picture_.assign(kHeaderBytes, 0);
    } else if (f.pixelsPerLine != width_) {
        return Fail();
    }
    try {
        // Holds a full row with the device's padding, and is never empty, so each pass of Feed's
        // loop takes at least one byte.
        row_.assign(static_cast<size_t>(f.bytesPerLine), 0);
    } catch (...) {
        return Fail();
    }
    frame_ = f;
    frameChannels_ = channels;
    rowFill_ = 0;
    frameRows_ = 0;
    frameBytes_ = 0;
    inFrame_ = true;
    return true;
}

int ScanFrames::Sample(int64_t index) const
{
    switch (frame_.depth) {
    case 1: {
        // The leftmost pixel is the highest bit: index 10 is bit 5 of byte 1.
        const bool set = (row_[static_cast<size_t>(index >> 3)] >> (7 - (index & 7))) & 1;
        // A grey bit set is black; a colour bit set is its channel at full strength.
        if (frame_.format == ScanFrame::Gray) return set ? 0 : 255;
        return set ? 255 : 0;
    }
    case 16: {
        // Two bytes in the machine's own order; the high byte is kept.
        uint16_t v;
        std::memcpy(&v, row_.data() + index * 2, 2);
        return v >> 8;
    }
    default: return row_[static_cast<size_t>(index)];
    }
}

bool ScanFrames::PutRow()
{
    // The rows a frame may send: those it announced, and never more than the first frame
    // gave the picture once the picture has its height.
    int64_t maxRows = frame_.lines > 0 ? frame_.lines : kMaxSide;
    // Later frames don't resize the picture, so this cap keeps their writes inside it.
    if (!firstFrame_) maxRows = std::min(maxRows, rows_);
    if (frameRows_ >= maxRows) return false;
    if (firstFrame_) {
        const int64_t bytes = kHeaderBytes + stride_ * (frameRows_ + 1);
        if (bytes > limit_) return false;
        try {
            // New rows start at zero, which leaves channels still to come at 0.
            picture_.resize(static_cast<size_t>(bytes), 0);
        } catch (...) {
            return false;
        }
    }
    uint8_t* out = picture_.data() + kHeaderBytes + stride_ * frameRows_;
    switch (frame_.format) {
    case ScanFrame::Gray:
        for (int64_t x = 0; x < width_; ++x) {
            const auto v = static_cast<uint8_t>(Sample(x));
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
        break;
    case ScanFrame::Rgb:
        for (int64_t x = 0; x < width_; ++x) {
            out[3 * x + 2] = static_cast<uint8_t>(Sample(3 * x));
            out[3 * x + 1] = static_cast<uint8_t>(Sample(3 * x + 1));
            out[3 * x] = static_cast<uint8_t>(Sample(3 * x + 2));
        }
        break;
    default: {
        // One channel; the picture keeps blue, green, red order.
        const int at = frame_.format == ScanFrame::Red ? 2 : frame_.format == ScanFrame::Green ? 1 : 0;
        for (int64_t x = 0; x < width_; ++x) out[3 * x + at] = static_cast<uint8_t>(Sample(x));
        break;
    }
    }
    ++frameRows_;
    return true;
}

bool ScanFrames::Feed(const uint8_t* data, size_t bytes)
{
    if (failed_ || !inFrame_) return Fail();
    while (bytes > 0) {
        const size_t take = std::min(bytes, row_.size() - rowFill_);
        std::memcpy(row_.data() + rowFill_, data, take);
        rowFill_ += take;
        data += take;
        bytes -= take;
        frameBytes_ += static_cast<int64_t>(take);
        if (rowFill_ == row_.size()) {
            if (!PutRow()) return Fail();
            rowFill_ = 0;
        }
    }
    return true;
}

bool ScanFrames::EndFrame()
{
    if (failed_ || !inFrame_) return Fail();
    if (frameRows_ == 0) return Fail();
    inFrame_ = false;
    if (firstFrame_) rows_ = frameRows_;
    // Frames of 100, 98 and 99 rows give a height of 98, while rows_ stays 100.
    height_ = firstFrame_ ? frameRows_ : std::min(height_, frameRows_);
    firstFrame_ = false;
    channels_ |= frameChannels_;
    row_.clear();
    if (frame_.lastFrame) {
        if (channels_ != 7) return Fail();
        complete_ = true;
    }
    return true;
}

std::vector<uint8_t> ScanFrames::TakeDib()
{
    if (!complete_ || failed_) return {};
    // Cuts off bottom rows that some frame did not reach, before the flip would move them to the
    // front.
    picture_.resize(static_cast<size_t>(kHeaderBytes + stride_ * height_));
    // The rows came top-down; a DIB keeps them bottom-up.
    std::vector<uint8_t> swap(static_cast<size_t>(stride_));
    for (int64_t top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = picture_.data() + kHeaderBytes + stride_ * top;
        uint8_t* b = picture_.data() + kHeaderBytes + stride_ * bottom;
        std::memcpy(swap.data(), a, swap.size());
        std::memcpy(a, b, swap.size());
        std::memcpy(b, swap.data(), swap.size());
    }
    uint8_t* h = picture_.data();
    PutLe32(h, 40);
    PutLe32(h + 4, static_cast<uint32_t>(width_));
    PutLe32(h + 8, static_cast<uint32_t>(height_));
    h[12] = 1;  // planes
    h[14] = 24; // bits per pixel
    PutLe32(h + 20, static_cast<uint32_t>(stride_ * height_));
    // Readies the object for another scan; the width and stride are set anew by its first frame.
    complete_ = false;
    firstFrame_ = true;
    channels_ = 0;
    rows_ = 0;
    height_ = 0;
    return std::move(picture_);
}
