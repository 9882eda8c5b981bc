#include "Bmp.h"
#include "DibCore.h"
#include "FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kavrel {
namespace {

constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitfields = 3;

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

bool BitCountSupported(uint32_t bits)
{
    switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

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
    if (!BitCountSupported(h.biBitCount)) return false;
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

DibHandle ReadBmp(ByteSource& src, BmpRefusal* why)
{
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
    DibHandle dib = 0;
    if (rle) {
        dib = DibAlloc(bitsOffset + pixelBytes);
        if (dib) std::memset(reinterpret_cast<void*>(dib), 0, static_cast<size_t>(bitsOffset));
    } else {
        dib = DibNew(h.biWidth, height, h.biBitCount, tableEntries); // zero-filled
    }
    if (!dib) return 0;
    h.biSizeImage = static_cast<uint32_t>(pixelBytes);
    std::memcpy(reinterpret_cast<void*>(dib), &h, sizeof h);
    uint8_t* block = reinterpret_cast<uint8_t*>(dib);

    if (L.colors > 0) {
        if (L.core) {
            std::vector<uint8_t> table(static_cast<size_t>(3 * L.colors));
            if (!src.ReadAll(L.tableOffset, table.data(), 3 * L.colors)) {
                std::free(block);
                return 0;
            }
            for (int64_t i = 0; i < L.colors; ++i) {
                std::memcpy(block + 40 + 4 * i, &table[static_cast<size_t>(3 * i)], 3);
                block[40 + 4 * i + 3] = 0;
            }
        } else if (!src.ReadAll(L.tableOffset, block + 40, 4 * L.colors)) {
            std::free(block);
            return 0;
        }
    }

    uint8_t* bits = block + bitsOffset;
    // A short file gives what it has; the rest of the picture stays 0.
    const int64_t got = src.Read(L.pixelOffset, bits, std::min(pixelBytes, available));
    if (rle && got < pixelBytes) std::memset(bits + got, 0, static_cast<size_t>(pixelBytes - got));
    if (L.topDown && height > 1) {
        std::vector<uint8_t> row(static_cast<size_t>(stride));
        for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = bits + top * stride;
            uint8_t* b = bits + bottom * stride;
            std::memcpy(row.data(), a, static_cast<size_t>(stride));
            std::memcpy(a, b, static_cast<size_t>(stride));
            std::memcpy(b, row.data(), static_cast<size_t>(stride));
        }
    }
    return dib;
}

// Decodes a run-length stream into bottom-up rows that start zero-filled. The position moves
// as the codes say: end of line to the start of the next row, delta right and up. Pixels
// beyond the right edge are dropped; rows beyond the picture end the decoding.
void DecodeRle(const uint8_t* in, int64_t len, bool nibbles, uint8_t* out, int64_t width, int64_t height, int64_t stride)
{
    int64_t x = 0, y = 0, pos = 0;
    auto put = [&](uint8_t v) {
        if (x < width && y < height) {
            uint8_t* row = out + y * stride;
            if (nibbles) {
                uint8_t& b = row[x >> 1];
                b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
            } else {
                row[x] = v;
            }
        }
        ++x;
    };
    while (pos + 1 < len && y < height) {
        const uint8_t first = in[pos];
        const uint8_t second = in[pos + 1];
        pos += 2;
        if (first > 0) {
            for (int i = 0; i < first; ++i) put(nibbles ? ((i & 1) ? (second & 0x0F) : (second >> 4)) : second);
            continue;
        }
        switch (second) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of picture
            return;
        case 2: // delta: right by the next byte, up by the one after
            if (pos + 1 >= len) return;
            x += in[pos];
            y += in[pos + 1];
            pos += 2;
            break;
        default: { // absolute: `second` literal pixels, padded to a whole byte pair
            const int count = second;
            const int64_t bytes = nibbles ? (count + 1) / 2 : count;
            for (int i = 0; i < count; ++i) {
                const int64_t at = pos + (nibbles ? i / 2 : i);
                if (at >= len) return;
                put(nibbles ? ((i & 1) ? (in[at] & 0x0F) : (in[at] >> 4)) : in[at]);
            }
            pos += (bytes + 1) & ~int64_t{1};
            break;
        }
        }
    }
}

// Blue, green, red of every colour-table entry; entries the table lacks stay black.
void PaletteLut(const uint8_t* table, int64_t count, int bits, uint8_t lut[256][3])
{
    std::memset(lut, 0, 256 * 3);
    const int64_t n = std::min<int64_t>(count, int64_t{1} << bits);
    for (int64_t i = 0; i < n; ++i) {
        lut[i][0] = table[4 * i];
        lut[i][1] = table[4 * i + 1];
        lut[i][2] = table[4 * i + 2];
    }
}

void ConvertRow(const uint8_t* s, uint8_t* d, int64_t width, int bits, const uint8_t lut[256][3])
{
    switch (bits) {
    case 1: case 2: case 4: {
        const int perByte = 8 / bits;
        const int mask = (1 << bits) - 1;
        for (int64_t x = 0; x < width; ++x, d += 3) {
            const int shift = 8 - bits * (1 + static_cast<int>(x % perByte));
            const uint8_t* c = lut[(s[x / perByte] >> shift) & mask];
            d[0] = c[0]; d[1] = c[1]; d[2] = c[2];
        }
        break;
    }
    case 8:
        for (int64_t x = 0; x < width; ++x, d += 3) {
            const uint8_t* c = lut[s[x]];
            d[0] = c[0]; d[1] = c[1]; d[2] = c[2];
        }
        break;
    case 16:
        for (int64_t x = 0; x < width; ++x, d += 3) {
            const uint32_t v = U16(s + 2 * x);
            d[0] = static_cast<uint8_t>((v & 31) * 8);
            d[1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
            d[2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
        }
        break;
    case 32:
        for (int64_t x = 0; x < width; ++x, d += 3, s += 4) {
            d[0] = s[0]; d[1] = s[1]; d[2] = s[2];
        }
        break;
    }
}

DibHandle ToDib24(DibHandle dib)
{
    if (dib == 0) return 0;
    const BitmapInfoHeader* h = DibHeader(dib);
    if (h->biWidth <= 0 || h->biHeight <= 0 || !BitCountSupported(h->biBitCount)) return 0;
    DibHandle expanded = 0;
    DibHandle src = dib;
    if (h->biCompression != kCompressionRgb) {
        expanded = DibExpandRle(dib);
        if (!expanded) return 0;
        src = expanded;
    }
    const BitmapInfoHeader* sh = DibHeader(src);
    const int64_t width = sh->biWidth, height = sh->biHeight;
    const DibHandle out = DibNew(width, height, 24, 0);
    if (!out) {
        std::free(reinterpret_cast<void*>(expanded));
        return 0;
    }
    const int bits = sh->biBitCount;
    const int64_t outStride = DibStride(width, 24);
    BitmapInfoHeader* oh = DibHeader(out);
    const uint32_t keepSizeImage = h->biSizeImage;
    std::memcpy(oh, h, sizeof *oh);
    oh->biSize = 40;
    oh->biPlanes = 1;
    oh->biCompression = kCompressionRgb;
    oh->biClrUsed = 0;
    if (bits == 24) {
        // A 24-bit picture keeps its header; a size that does not describe the copy goes.
        oh->biSizeImage = keepSizeImage == outStride * height ? keepSizeImage : 0;
    } else {
        oh->biBitCount = 24;
        oh->biSizeImage = 0;
        oh->biClrImportant = 0;
    }

    uint8_t lut[256][3];
    if (bits <= 8) PaletteLut(DibPalette(src), DibColorCount(sh), bits, lut);
    const uint8_t* sbits = DibBits(src);
    const int64_t sStride = DibStride(width, bits);
    // Rows the source block does not hold (a biSizeImage below stride × height) stay black.
    const int64_t sBytes = DibImageSize(sh);
    uint8_t* dbits = DibBits(out);
    std::vector<uint8_t> partial;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* s = sbits + y * sStride;
        if ((y + 1) * sStride > sBytes) {
            if (y * sStride >= sBytes) break;
            partial.assign(static_cast<size_t>(sStride), 0);
            std::memcpy(partial.data(), s, static_cast<size_t>(sBytes - y * sStride));
            s = partial.data();
        }
        if (bits == 24) {
            std::memcpy(dbits + y * outStride, s, static_cast<size_t>(outStride)); // padding too: a plain copy
        } else {
            ConvertRow(s, dbits + y * outStride, width, bits, lut);
        }
    }
    std::free(reinterpret_cast<void*>(expanded));
    return out;
}

} // namespace

DibHandle BmpReadMemory(const uint8_t* data, size_t size, BmpRefusal* why)
{
    if (why) *why = data ? BmpRefusal::None : BmpRefusal::Malformed;
    if (!data) return 0;
    try {
        MemorySource src(data, size);
        return ReadBmp(src, why);
    } catch (...) {
        return 0;
    }
}

DibHandle DibExpandRle(DibHandle dib)
{
    if (dib == 0) return 0;
    const BitmapInfoHeader* h = DibHeader(dib);
    const bool nibbles = h->biCompression == kCompressionRle4;
    if (!(h->biCompression == kCompressionRle8 && h->biBitCount == 8) && !(nibbles && h->biBitCount == 4)) return 0;
    if (h->biWidth <= 0 || h->biHeight <= 0) return 0;
    const int64_t colors = DibColorCount(h);
    const DibHandle out = DibNew(h->biWidth, h->biHeight, h->biBitCount, colors);
    if (!out) return 0;
    BitmapInfoHeader* oh = DibHeader(out);
    std::memcpy(oh, h, sizeof *oh);
    const int64_t stride = DibStride(h->biWidth, h->biBitCount);
    oh->biSize = 40;
    oh->biClrUsed = static_cast<uint32_t>(colors);
    oh->biCompression = kCompressionRgb;
    oh->biSizeImage = static_cast<uint32_t>(stride * h->biHeight);
    std::memcpy(DibPalette(out), DibPalette(dib), static_cast<size_t>(4 * colors));
    DecodeRle(DibBits(dib), DibImageSize(h), nibbles, DibBits(out), h->biWidth, h->biHeight, stride);
    return out;
}

} // namespace kavrel

using namespace kavrel;

KAVREL_API DibHandle PicIO_BmpRead(const char* fileName)
{
    try {
        FileSource src(fileName);
        if (!src.IsOpen()) return 0;
        return ReadBmp(src, nullptr);
    } catch (...) {
        return 0;
    }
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

KAVREL_API DibHandle PicIO_Bmp24(DibHandle dib)
{
    try {
        return ToDib24(dib);
    } catch (...) {
        return 0;
    }
}
