#include "Bmp.h"
#include "BoxReduce.h"
#include "DibRows.h"
#include "DibCore.h"
#include "FileIO.h"
#include "RleRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kavrel {
namespace {

// Hostile-size rules (see Bmp.h): an uncompressed file must hold at least this share of its
// pixel bytes; a run-length stream may expand at most this many times, plus the slack.
constexpr int64_t kMinPixelShare = 4;
constexpr int64_t kMaxRleExpansion = 1024;
constexpr int64_t kRleExpansionSlack = 1 << 16;

// Information headers longer than this are not BMP headers of any known kind.
constexpr uint32_t kMaxInfoHeader = 1024;

// The colour-space field of version 4 and 5 headers, and its value for an embedded profile.
constexpr int64_t kColorSpaceOffset = 56;
constexpr uint32_t kProfileEmbedded = 0x4D424544; // 'MBED'

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
void Put16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Random access to the bytes of a BMP: the file itself (so that large pixel blocks are read
// straight into the picture) or a buffer.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    int64_t Size() const { return size_; }
    // Reads up to len bytes at off; the number of bytes read (fewer at the end of the data).
    virtual int64_t Read(int64_t off, void* dst, int64_t len) = 0;
    // True when exactly len bytes were read.
    bool ReadAll(int64_t off, void* dst, int64_t len) { return Read(off, dst, len) == len; }

protected:
    int64_t size_ = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data) { size_ = static_cast<int64_t>(size); }
    int64_t Read(int64_t off, void* dst, int64_t len) override
    {
        if (off < 0 || len <= 0 || off >= size_) return 0;
        const int64_t n = std::min(len, size_ - off);
        std::memcpy(dst, data_ + off, static_cast<size_t>(n));
        return n;
    }

private:
    const uint8_t* data_;
};

class FileSource final : public ByteSource {
public:
    // Only regular files: a FIFO or a device would block or never end.
    explicit FileSource(const char* path)
    {
        if (!path || file_.Open(path) != 0) return;
        size_ = file_.Size();
    }
    bool IsOpen() const { return file_.IsOpen(); }
    int64_t Read(int64_t off, void* dst, int64_t len) override
    {
        if (off < 0 || len <= 0) return 0;
        const int64_t n = file_.ReadAt(off, dst, len);
        return n < 0 ? 0 : n;
    }

private:
    platform::host::ReadFile file_;
};

// What the headers of a BMP file say, checked and normalised.
struct BmpLayout {
    BitmapInfoHeader info{}; // 40-byte form: biSize 40, positive height
    bool topDown = false;
    bool core = false;        // 12-byte header with three-byte colour entries
    int64_t tableOffset = 0;  // file offset of the colour table
    int64_t colors = 0;       // colour-table entries read from the file (the rest are black)
    int64_t pixelOffset = 0;  // file offset of the pixel data
    BmpRefusal refusal = BmpRefusal::None;
};

// The file header and the information header as the file has them, core headers turned
// into the 40-byte form. False when the file is too short or is not a BMP.
bool ReadInfoHeader(ByteSource& src, uint32_t& offBits, uint32_t& headerSize, BitmapInfoHeader& info, bool& core)
{
    uint8_t fh[18];
    if (!src.ReadAll(0, fh, sizeof fh) || fh[0] != 'B' || fh[1] != 'M') return false;
    offBits = U32(fh + 10);
    headerSize = U32(fh + 14);
    if (headerSize == 0) headerSize = 40;
    uint8_t raw[40] = {};
    info = BitmapInfoHeader{};
    core = headerSize == 12;
    if (core) {
        if (!src.ReadAll(14, raw, 12)) return false;
        info.biWidth = U16(raw + 4);
        info.biHeight = U16(raw + 6);
        info.biPlanes = U16(raw + 8);
        info.biBitCount = U16(raw + 10);
        return true;
    }
    // Short OS/2 headers carry the leading fields only; the rest counts as 0.
    if (headerSize < 16 || headerSize > kMaxInfoHeader) return false;
    if (!src.ReadAll(14, raw, std::min<uint32_t>(headerSize, 40))) return false;
    std::memcpy(&info, raw, sizeof info);
    return true;
}

bool ReadLayout(ByteSource& src, BmpLayout& out)
{
    uint32_t offBits = 0, headerSize = 0;
    BitmapInfoHeader& h = out.info;
    if (!ReadInfoHeader(src, offBits, headerSize, h, out.core)) return false;
    const int64_t fileSize = src.Size();
    if (14 + int64_t{headerSize} > fileSize) return false;
    if (!out.core && headerSize >= kColorSpaceOffset + 4) {
        // The library does not manage colour: pixels that only look right through their
        // embedded profile would come out wrong, so such files are refused.
        uint8_t cs[4];
        if (!src.ReadAll(14 + kColorSpaceOffset, cs, 4)) return false;
        if (U32(cs) == kProfileEmbedded) return false;
    }

    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    if (!DibBitCountSupported(h.biBitCount)) return false;
    switch (h.biCompression) {
    case kCompressionRgb: break;
    case kCompressionRle8: if (h.biBitCount != 8) return false; break;
    case kCompressionRle4: if (h.biBitCount != 4) return false; break;
    case kCompressionBitfields: if (h.biBitCount != 16 && h.biBitCount != 32) return false; break;
    default: return false;
    }
    out.topDown = h.biHeight < 0;
    // Run-length streams run bottom-up by definition; a top-down one has no defined meaning.
    if (out.topDown && (h.biCompression == kCompressionRle8 || h.biCompression == kCompressionRle4)) return false;
    const int64_t height = out.topDown ? -int64_t{h.biHeight} : h.biHeight;

    // The expanded picture must fit the library's block bound, compressed or not.
    const int64_t stride = DibStride(h.biWidth, h.biBitCount);
    const int64_t maxColors = h.biBitCount <= 8 ? int64_t{1} << h.biBitCount : 0;
    if (stride <= 0 || height > (kMaxDibBytes - 40 - 4 * maxColors) / stride) return false;

    const int entrySize = out.core ? 3 : 4;
    out.tableOffset = 14 + int64_t{headerSize};
    int64_t fileColors = 0; // entries the file's table holds
    if (h.biBitCount <= 8) {
        fileColors = h.biClrUsed != 0 ? int64_t{h.biClrUsed} : maxColors;
        out.colors = std::min(fileColors, maxColors);
        if (out.core && offBits >= out.tableOffset && offBits < out.tableOffset + entrySize * out.colors) {
            // Old OS/2 files with a short table: the pixel offset tells how many entries there are.
            out.colors = (offBits - out.tableOffset) / entrySize;
            fileColors = out.colors;
        }
    } else {
        fileColors = h.biClrUsed; // a table a true-colour file may carry: skipped
        out.colors = 0;
    }
    if (out.tableOffset + entrySize * out.colors > fileSize) return false;

    // Pixels start at bfOffBits, but never inside the part of the table the picture uses; a
    // bfOffBits inside the headers or the table puts them right after the table.
    const int64_t keptEnd = out.tableOffset + entrySize * out.colors;
    const int64_t fileEnd = out.tableOffset + entrySize * fileColors;
    out.pixelOffset = offBits >= keptEnd ? int64_t{offBits} : fileEnd;
    if (out.pixelOffset >= fileSize) return false;

    // Pixel bytes the file really holds must make a real part of the picture before memory
    // is given to it: a few bytes declaring a huge picture are refused.
    const int64_t available = fileSize - out.pixelOffset;
    const int64_t expanded = stride * height;
    if (h.biCompression == kCompressionRle8 || h.biCompression == kCompressionRle4) {
        const int64_t stream = h.biSizeImage != 0 ? std::min<int64_t>(h.biSizeImage, available) : available;
        if (expanded > kMaxRleExpansion * stream + kRleExpansionSlack) {
            out.refusal = BmpRefusal::RleStreamTooShort;
            return false;
        }
    } else if (available < expanded / kMinPixelShare) {
        out.refusal = BmpRefusal::PixelsMostlyMissing;
        return false;
    }

    h.biSize = 40;
    h.biHeight = static_cast<int32_t>(height);
    // A palette picture always carries all 2^bits entries its pixels can reach: a file with a
    // shorter table (or none) gets black for the entries it lacks.
    h.biClrUsed = static_cast<uint32_t>(maxColors);
    if (out.core) h.biCompression = kCompressionRgb;
    return true;
}

// Pixel bytes read at a time (whole rows, at least one), the stop request asked before each.
constexpr int64_t kReadBlockBytes = int64_t{1} << 20;

DibHandle ReadBmp(ByteSource& src, BmpRefusal* why, ReadStop* stop)
{
    const auto stopNow = [&] {
        if (!StopAsked(stop)) return false;
        if (why) *why = BmpRefusal::Stopped;
        return true;
    };
    BmpLayout L;
    if (!ReadLayout(src, L)) {
        if (why) *why = L.refusal == BmpRefusal::None ? BmpRefusal::Malformed : L.refusal;
        return 0;
    }
    BitmapInfoHeader& h = L.info;
    const int64_t height = h.biHeight;
    const int64_t stride = DibStride(h.biWidth, h.biBitCount);
    const int64_t available = src.Size() - L.pixelOffset;
    const bool rle = h.biCompression == kCompressionRle8 || h.biCompression == kCompressionRle4;

    int64_t pixelBytes = stride * height;
    if (rle) {
        // A compressed picture keeps its stream; its length is what the file really holds.
        pixelBytes = h.biSizeImage != 0 ? std::min<int64_t>(h.biSizeImage, available) : available;
        if (pixelBytes > kMaxDibBytes - 40 - 4 * int64_t{h.biClrUsed}) return 0;
    }
    const int64_t tableEntries = h.biClrUsed; // all the entries the depth reaches
    const int64_t bitsOffset = 40 + 4 * tableEntries;
    DibPtr dib;
    if (rle) {
        dib.reset(DibAlloc(bitsOffset + pixelBytes));
        if (dib) std::memset(reinterpret_cast<void*>(dib.get()), 0, static_cast<size_t>(bitsOffset));
    } else {
        dib.reset(DibNew(h.biWidth, height, h.biBitCount, tableEntries)); // zero-filled
    }
    if (!dib) return 0;
    h.biSizeImage = static_cast<uint32_t>(pixelBytes);
    std::memcpy(reinterpret_cast<void*>(dib.get()), &h, sizeof h);
    uint8_t* block = reinterpret_cast<uint8_t*>(dib.get());

    if (L.colors > 0) {
        if (L.core) {
            std::vector<uint8_t> table(static_cast<size_t>(3 * L.colors));
            if (!src.ReadAll(L.tableOffset, table.data(), 3 * L.colors)) return 0;
            for (int64_t i = 0; i < L.colors; ++i) {
                std::memcpy(block + 40 + 4 * i, &table[static_cast<size_t>(3 * i)], 3);
                block[40 + 4 * i + 3] = 0;
            }
        } else if (!src.ReadAll(L.tableOffset, block + 40, 4 * L.colors)) {
            return 0;
        }
    }

    uint8_t* bits = block + bitsOffset;
    // A short file gives what it has; the rest of the picture stays 0.
    const int64_t wanted = std::min(pixelBytes, available);
    const int64_t blockBytes = std::max(stride, kReadBlockBytes / stride * stride);
    int64_t got = 0;
    while (got < wanted) {
        if (stopNow()) return 0;
        const int64_t n = std::min(blockBytes, wanted - got);
        const int64_t read = src.Read(L.pixelOffset + got, bits + got, n);
        got += read;
        if (read < n) break;
    }
    if (rle && got < pixelBytes) std::memset(bits + got, 0, static_cast<size_t>(pixelBytes - got));
    if (L.topDown && height > 1) {
        std::vector<uint8_t> row(static_cast<size_t>(stride));
        for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            if (stopNow()) return 0;
            uint8_t* a = bits + top * stride;
            uint8_t* b = bits + bottom * stride;
            std::memcpy(row.data(), a, static_cast<size_t>(stride));
            std::memcpy(a, b, static_cast<size_t>(stride));
            std::memcpy(b, row.data(), static_cast<size_t>(stride));
        }
    }
    return dib.release();
}

// Sequential bytes of a run-length stream, a block of the file at a time.
class StreamReader {
public:
    // `stop` is asked before each block of the stream is read; once it came, nothing remains.
    StreamReader(ByteSource& src, int64_t offset, int64_t length, ReadStop* stop = nullptr)
        : src_(src), next_(offset), left_(length), buf_(1 << 16), stop_(stop)
    {
    }
    int64_t Remaining() const { return left_; }
    bool Stopped() const { return stopped_; }
    // The next byte; only while Remaining() is above 0.
    uint8_t Get()
    {
        if (stopped_) return 0;
        if (pos_ == len_) {
            if (StopAsked(stop_)) {
                stopped_ = true;
                left_ = 0;
                return 0;
            }
            len_ = static_cast<size_t>(std::max<int64_t>(0, src_.Read(next_, buf_.data(), std::min<int64_t>(left_, static_cast<int64_t>(buf_.size())))));
            next_ += static_cast<int64_t>(len_);
            pos_ = 0;
        }
        --left_;
        // Bytes the file lacks (it was cut while read) count as 0.
        return pos_ < len_ ? buf_[pos_++] : 0;
    }

private:
    ByteSource& src_;
    int64_t next_;
    int64_t left_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0, len_ = 0;
    ReadStop* stop_;
    bool stopped_ = false;
};

// Pixels of a row a reduced read takes at once: the strip it holds of the file, whatever the
// picture's width (a multiple of 8, so that a strip of 1, 2 or 4 bits starts on a byte).
constexpr int64_t kStripPixels = 8192;

// The rows of a BMP, bottom row first, as blue, green, red, a strip at a time to the reducer:
// the same pixels PicIO_BmpRead's picture gives converted to 24 bits.
class BmpRowFeed {
public:
    BmpRowFeed(const BmpLayout& L, BoxReducer& reducer) : L_(L), reducer_(reducer)
    {
        const BitmapInfoHeader& h = L.info;
        width_ = h.biWidth;
        height_ = h.biHeight;
        bits_ = h.biBitCount;
        stride_ = DibStride(width_, bits_);
        const int64_t strip = std::min(width_, kStripPixels);
        packed_.assign(static_cast<size_t>((strip * bits_ + 7) / 8), 0);
        bgr_.resize(static_cast<size_t>(3 * std::max<int64_t>(strip, 255)));
    }
    bool ReadTable(ByteSource& src)
    {
        std::vector<uint8_t> table(static_cast<size_t>(4 * std::max<int64_t>(L_.colors, 1)), 0);
        if (L_.colors > 0) {
            if (L_.core) {
                std::vector<uint8_t> core(static_cast<size_t>(3 * L_.colors));
                if (!src.ReadAll(L_.tableOffset, core.data(), 3 * L_.colors)) return false;
                for (int64_t i = 0; i < L_.colors; ++i) std::memcpy(&table[static_cast<size_t>(4 * i)], &core[static_cast<size_t>(3 * i)], 3);
            } else if (!src.ReadAll(L_.tableOffset, table.data(), 4 * L_.colors)) {
                return false;
            }
        }
        if (bits_ <= 8) PaletteLut(table.data(), L_.colors, bits_, lut_);
        return true;
    }

    // False when `stop` came (asked before each row of the file).
    bool Uncompressed(ByteSource& src, ReadStop* stop)
    {
        const int64_t available = src.Size() - L_.pixelOffset;
        for (int64_t i = 0; i < height_; ++i) {
            if (StopAsked(stop)) return false;
            // File row i is the bottom row i, or the top row i of a top-down file.
            const int64_t top = L_.topDown ? i : height_ - 1 - i;
            for (int64_t x0 = 0; x0 < width_; x0 += kStripPixels) {
                const int64_t n = std::min(kStripPixels, width_ - x0);
                const int64_t bytes = (n * bits_ + 7) / 8;
                const int64_t at = i * stride_ + x0 * bits_ / 8;
                // A cut file's missing bytes are 0, as in the whole picture.
                uint8_t* dst = bits_ == 24 ? bgr_.data() : packed_.data();
                const int64_t want = std::max<int64_t>(0, std::min(bytes, available - at));
                const int64_t got = want > 0 ? src.Read(L_.pixelOffset + at, dst, want) : 0;
                std::memset(dst + got, 0, static_cast<size_t>(bytes - got));
                if (bits_ != 24) ConvertRow(packed_.data(), bgr_.data(), n, bits_, lut_);
                reducer_.AddSpan(top, x0, bgr_.data(), n);
            }
        }
        return true;
    }

    // The run-length stream through the one row decoder, its runs summed without being spread
    // into pixels.
    void RunLength(StreamReader& in)
    {
        DecodeRleRows(in, bits_ == 4, width_, height_, *this);
    }
    void Run(int64_t y, int64_t x, int64_t count, uint8_t even, uint8_t odd)
    {
        if (even == odd) {
            reducer_.AddFill(height_ - 1 - y, x, count, lut_[even]);
            return;
        }
        // Two alternating nibbles: a run the stream coded, at most 255 pixels.
        uint8_t* d = bgr_.data();
        for (int64_t i = 0; i < count; ++i, d += 3) std::memcpy(d, lut_[(i & 1) ? odd : even], 3);
        reducer_.AddSpan(height_ - 1 - y, x, bgr_.data(), count);
    }
    void Literal(int64_t y, int64_t x, const uint8_t* indexes, int64_t count)
    {
        uint8_t* d = bgr_.data();
        for (int64_t i = 0; i < count; ++i, d += 3) std::memcpy(d, lut_[indexes[i]], 3);
        reducer_.AddSpan(height_ - 1 - y, x, bgr_.data(), count);
    }
    void EndRow(int64_t) {}

private:
    const BmpLayout& L_;
    BoxReducer& reducer_;
    int64_t width_ = 0, height_ = 0, stride_ = 0;
    int bits_ = 0;
    uint8_t lut_[256][3] = {};
    std::vector<uint8_t> packed_, bgr_;
};

DibHandle ReadBmpReduced(ByteSource& src, int64_t factor, int32_t* width, int32_t* height, int32_t* bitCount,
                         ReadStop* stop, BmpRefusal* why)
{
    BmpLayout L;
    if (!ReadLayout(src, L)) return 0;
    const BitmapInfoHeader& h = L.info;
    // Bit fields are read, but no 24-bit picture is made of them.
    if (h.biCompression == kCompressionBitfields) return 0;
    BoxReducer reducer;
    if (!reducer.Init(h.biWidth, h.biHeight, factor, false)) return 0;
    BmpRowFeed feed(L, reducer);
    if (!feed.ReadTable(src)) return 0;
    bool stopped = false;
    if (h.biCompression == kCompressionRle8 || h.biCompression == kCompressionRle4) {
        const int64_t available = src.Size() - L.pixelOffset;
        const int64_t stream = h.biSizeImage != 0 ? std::min<int64_t>(h.biSizeImage, available) : available;
        StreamReader in(src, L.pixelOffset, stream, stop);
        feed.RunLength(in);
        stopped = in.Stopped();
    } else {
        stopped = !feed.Uncompressed(src, stop);
    }
    if (stopped) {
        if (why) *why = BmpRefusal::Stopped;
        return 0;
    }
    const DibHandle dib = reducer.Finish();
    if (dib) {
        if (width) *width = h.biWidth;
        if (height) *height = h.biHeight;
        if (bitCount) *bitCount = h.biBitCount;
    }
    return dib;
}

} // namespace

DibHandle BmpReadMemory(const uint8_t* data, size_t size, BmpRefusal* why, ReadStop* stop)
{
    if (why) *why = data ? BmpRefusal::None : BmpRefusal::Malformed;
    if (!data) return 0;
    try {
        MemorySource src(data, size);
        return ReadBmp(src, why, stop);
    } catch (...) {
        return 0;
    }
}

DibHandle BmpReadFile(const char* fileName, BmpRefusal* why, ReadStop* stop)
{
    if (why) *why = BmpRefusal::Malformed;
    try {
        FileSource src(fileName);
        if (!src.IsOpen()) return 0;
        if (why) *why = BmpRefusal::None;
        return ReadBmp(src, why, stop);
    } catch (...) {
        return 0;
    }
}

DibHandle BmpReadMemoryReduced(const uint8_t* data, size_t size, int32_t factor, int32_t* width, int32_t* height,
                               int32_t* bitCount, BmpRefusal* why, ReadStop* stop)
{
    if (why) *why = BmpRefusal::Malformed;
    if (!data) return 0;
    try {
        MemorySource src(data, size);
        const DibHandle dib = ReadBmpReduced(src, factor, width, height, bitCount, stop, why);
        if (dib && why) *why = BmpRefusal::None;
        return dib;
    } catch (...) {
        return 0;
    }
}

DibHandle BmpReadFileReduced(const char* fileName, int32_t factor, int32_t* width, int32_t* height, int32_t* bitCount,
                             BmpRefusal* why, ReadStop* stop)
{
    if (why) *why = BmpRefusal::Malformed;
    try {
        FileSource src(fileName);
        if (!src.IsOpen()) return 0;
        const DibHandle dib = ReadBmpReduced(src, factor, width, height, bitCount, stop, why);
        if (dib && why) *why = BmpRefusal::None;
        return dib;
    } catch (...) {
        return 0;
    }
}

} // namespace kavrel

using namespace kavrel;

KAVREL_API DibHandle PicIO_BmpRead(const char* fileName) { return BmpReadFile(fileName, nullptr, nullptr); }

KAVREL_API DibHandle PicIO_BmpReadStoppable(const char* fileName, const int32_t* stop)
{
    FlagStop flag(stop);
    return BmpReadFile(fileName, nullptr, &flag);
}

KAVREL_API DibHandle PicIO_BmpReadReduced(const char* fileName, int32_t factor, int32_t* width, int32_t* height,
                                          int32_t* bitCount)
{
    return BmpReadFileReduced(fileName, factor, width, height, bitCount, nullptr, nullptr);
}

KAVREL_API DibHandle PicIO_BmpReadReducedStoppable(const char* fileName, int32_t factor, int32_t* width, int32_t* height,
                                                   int32_t* bitCount, const int32_t* stop)
{
    FlagStop flag(stop);
    return BmpReadFileReduced(fileName, factor, width, height, bitCount, nullptr, &flag);
}

KAVREL_API int32_t PicIO_BmpInfo(const char* fileName, int32_t* width, int32_t* height, int32_t* bitCount)
{
    try {
        FileSource src(fileName);
        if (!src.IsOpen()) return -1;
        uint32_t offBits = 0, headerSize = 0;
        BitmapInfoHeader h{};
        bool core = false;
        if (!ReadInfoHeader(src, offBits, headerSize, h, core)) return -1;
        // Without a core header the file must hold the 40 header bytes.
        if (!core && src.Size() < 54) return -1;
        if (h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount == 0) return -1;
        if (width) *width = h.biWidth;
        if (height) *height = h.biHeight;
        if (bitCount) *bitCount = h.biBitCount;
        return 0;
    } catch (...) {
        return -1;
    }
}

KAVREL_API int32_t PicIO_BmpSave(const char* fileName, DibHandle dib)
{
    BeginSave();
    try {
        if (dib == 0 || !fileName) return -1;
        const BitmapInfoHeader* h = DibHeader(dib);
        const int64_t colors = DibColorCount(h);
        const int64_t pixelBytes = DibImageSize(h);
        const int64_t offBits = 54 + 4 * colors;
        const int64_t length = offBits + pixelBytes;
        const int64_t fileSize = (length + 3) / 4 * 4;
        if (length > 0xFFFFFFFFLL - 3) return -1;
        uint8_t head[54] = {};
        head[0] = 'B';
        head[1] = 'M';
        Put32(head + 2, static_cast<uint32_t>(fileSize));
        Put32(head + 10, static_cast<uint32_t>(offBits));
        std::memcpy(head + 14, h, 40);
        // The file always carries the 40-byte header, whatever the picture's own header length.
        Put32(head + 14, 40);
        static const uint8_t zeros[4] = {};
        AtomicFile f;
        if (!f.Open(fileName)) return -1;
        if (!f.Write(head, sizeof head)) return -1;
        if (!f.Write(DibPalette(dib), static_cast<size_t>(4 * colors))) return -1;
        if (!f.Write(DibBits(dib), static_cast<size_t>(pixelBytes))) return -1;
        if (!f.Write(zeros, static_cast<size_t>(fileSize - length))) return -1;
        return f.Commit() ? 0 : -1;
    } catch (...) {
        return -1;
    }
}
