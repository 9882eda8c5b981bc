#include "AviFrame.h"

#include "Bmp.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "JpegMarkers.h"
#include "JpegStore.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "MemoryFacts.h"
#include "modPicIO.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include <jpeglib.h>

namespace avi_internal {

namespace {

const uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLumaValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kAcChromaValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

const HuffmanSpec kStandard[4] = {
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcValues, 12},
    {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kAcLumaValues, 162},
    {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcValues, 12},
    {{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kAcChromaValues, 162},
};

} // namespace

const HuffmanSpec& StandardHuffman(int which) { return kStandard[which & 3]; }

} // namespace avi_internal

namespace {

constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Where the bytes of a file come from: the file itself, or memory.
class Source {
public:
    virtual ~Source() = default;
    virtual int64_t Size() const = 0;
    // Exactly len bytes at off; false when they are not all there.
    bool Read(int64_t off, void* dst, int64_t len) const
    {
        if (off < 0 || len < 0 || off > Size() || len > Size() - off) return false;
        return ReadWithin(off, dst, len);
    }

private:
    // The same, for a range already known to lie within Size().
    virtual bool ReadWithin(int64_t off, void* dst, int64_t len) const = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(platform::host::ReadFile& f) : f_(f) {}
    int64_t Size() const override { return f_.Size(); }

private:
    bool ReadWithin(int64_t off, void* dst, int64_t len) const override
    {
        auto* d = static_cast<uint8_t*>(dst);
        while (len > 0) {
            const int64_t n = f_.ReadAt(off, d, len);
            if (n <= 0) return false;
            off += n;
            d += n;
            len -= n;
        }
        return true;
    }

    platform::host::ReadFile& f_;
};

class MemorySource : public Source {
public:
    MemorySource(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(int64_t(length)) {}
    int64_t Size() const override { return length_; }

private:
    bool ReadWithin(int64_t off, void* dst, int64_t len) const override
    {
        if (!bytes_) return false;
        // An empty read may come with the data() of an empty buffer: nothing to copy.
        if (len > 0) std::memcpy(dst, bytes_ + off, size_t(len));
        return true;
    }

    const uint8_t* bytes_;
    int64_t length_;
};

struct StreamInfo {
    bool hasHeader = false;
    uint32_t type = 0;
    int16_t priority = 0;
    uint32_t start = 0;
    uint32_t length = 0;
    std::vector<uint8_t> format; // the strf chunk, at most kMaxFormat bytes of it
};

struct AviFile {
    bool hasMain = false;
    uint32_t streams = 0, width = 0, height = 0, totalFrames = 0;
    std::vector<StreamInfo> list;
    int64_t movi = -1;    // position of the "movi" list type; index offsets count from here
    int64_t moviEnd = -1; // end of the list's data within the file
    int64_t idx1 = -1, idx1Size = 0;
};

constexpr int64_t kMaxFormat = 4096;
constexpr size_t kMaxStreams = 1000;

struct Chunk {
    uint32_t id;
    int64_t data; // position of its data
    int64_t size; // its stated size
};

// The chunks of a list from `from` to `end`: calls fn for each; a chunk whose header does not
// fit ends the walk, a chunk whose data runs past the end is handed on as stated.
template <class Fn>
void WalkChunks(const Source& src, int64_t from, int64_t end, Fn fn)
{
    int64_t pos = from;
    while (pos + 8 <= end) {
        uint8_t h[8];
        if (!src.Read(pos, h, 8)) return;
        const Chunk c{U32(h), pos + 8, U32(h + 4)};
        if (!fn(c)) return;
        pos = c.data + c.size + (c.size & 1);
    }
}

bool ReadList(const Source& src, const Chunk& c, uint32_t& listType)
{
    uint8_t t[4];
    if (c.size < 4 || !src.Read(c.data, t, 4)) return false;
    listType = U32(t);
    return true;
}

void ParseStreamList(const Source& src, const Chunk& list, int64_t end, StreamInfo& s)
{
    WalkChunks(src, list.data + 4, std::min(end, list.data + list.size), [&](const Chunk& c) {
        if (c.id == FourCC("strh") && !s.hasHeader) {
            uint8_t h[36];
            if (c.size >= 36 && src.Read(c.data, h, 36)) {
                s.hasHeader = true;
                s.type = U32(h);
                s.priority = int16_t(U16(h + 12));
                s.start = U32(h + 28);
                s.length = U32(h + 32);
            }
        } else if (c.id == FourCC("strf") && s.format.empty()) {
            const int64_t n = std::min({c.size, kMaxFormat, std::max<int64_t>(0, src.Size() - c.data)});
            s.format.resize(size_t(n));
            if (n > 0 && !src.Read(c.data, s.format.data(), n)) s.format.clear();
        }
        return true;
    });
}

// The RIFF structure of an AVI file; false when it is none.
bool ParseAvi(const Source& src, AviFile& avi)
{
    uint8_t head[12];
    if (!src.Read(0, head, 12) || U32(head) != FourCC("RIFF") || U32(head + 8) != FourCC("AVI ")) return false;
    const int64_t end = std::min<int64_t>(src.Size(), 8 + int64_t{U32(head + 4)});
    WalkChunks(src, 12, end, [&](const Chunk& c) {
        uint32_t listType = 0;
        if (c.id == FourCC("LIST") && ReadList(src, c, listType)) {
            if (listType == FourCC("hdrl")) {
                WalkChunks(src, c.data + 4, std::min(end, c.data + c.size), [&](const Chunk& h) {
                    uint32_t inner = 0;
                    if (h.id == FourCC("avih") && !avi.hasMain) {
                        uint8_t m[40];
                        if (h.size >= 40 && src.Read(h.data, m, 40)) {
                            avi.hasMain = true;
                            avi.totalFrames = U32(m + 16);
                            avi.streams = U32(m + 24);
                            avi.width = U32(m + 32);
                            avi.height = U32(m + 36);
                        }
                    } else if (h.id == FourCC("LIST") && ReadList(src, h, inner) && inner == FourCC("strl") &&
                               avi.list.size() < kMaxStreams) {
                        avi.list.emplace_back();
                        ParseStreamList(src, h, end, avi.list.back());
                    }
                    return true;
                });
            } else if (listType == FourCC("movi") && avi.movi < 0) {
                avi.movi = c.data;
                avi.moviEnd = std::min(end, c.data + c.size);
            }
        } else if (c.id == FourCC("idx1") && avi.idx1 < 0) {
            avi.idx1 = c.data;
            avi.idx1Size = std::min(c.size, std::max<int64_t>(0, end - c.data));
        }
        return true;
    });
    return true;
}

// The stream the frame comes from: the video stream with the lowest priority value, the
// earlier one on a tie; the search ends once a chosen stream's priority is 0 or less.
int ChooseStream(const AviFile& avi)
{
    int chosen = -1;
    const uint64_t n = std::min<uint64_t>(avi.streams, avi.list.size());
    for (uint64_t i = 0; i < n; ++i) {
        const StreamInfo& s = avi.list[i];
        if (s.hasHeader && s.type == FourCC("vids") && (chosen < 0 || s.priority < avi.list[chosen].priority))
            chosen = int(i);
        if (chosen >= 0 && avi.list[chosen].priority <= 0) break;
    }
    return chosen;
}

struct FrameChunk {
    int64_t data;
    int64_t size;
    bool key;
};

bool IsFrameChunk(uint32_t id, int stream)
{
    const char tens = char('0' + stream / 10), ones = char('0' + stream % 10);
    const uint8_t a = uint8_t(id), b = uint8_t(id >> 8), c = uint8_t(id >> 16), d = uint8_t(id >> 24);
    return a == tens && b == ones && (c == 'd' && (d == 'b' || d == 'c'));
}

// The first `want` frame chunks of the stream, through the index when it leads to them, else
// by walking the movi list.
std::vector<FrameChunk> FrameChunks(const Source& src, const AviFile& avi, int stream, int64_t want)
{
    std::vector<FrameChunk> frames;
    if (avi.movi < 0 || stream >= 100) return frames;
    if (avi.idx1 >= 0 && avi.idx1Size >= 16) {
        // Offsets count from the "movi" list type, or in some writers' files from the file's
        // start: the first entry tells which, by the chunk it points to.
        int64_t base = -1;
        const int64_t entries = avi.idx1Size / 16;
        std::vector<uint8_t> block;
        bool usable = true;
        for (int64_t i = 0; i < entries && int64_t(frames.size()) < want && usable;) {
            const int64_t n = std::min<int64_t>(entries - i, 4096);
            block.resize(size_t(n * 16));
            if (!src.Read(avi.idx1 + i * 16, block.data(), n * 16)) break;
            for (int64_t k = 0; k < n && int64_t(frames.size()) < want; ++k) {
                const uint8_t* e = block.data() + k * 16;
                const uint32_t id = U32(e);
                const int64_t off = U32(e + 8), size = U32(e + 12);
                if (base < 0) {
                    uint8_t h[4];
                    if (src.Read(avi.movi + off, h, 4) && U32(h) == id) base = avi.movi;
                    else if (src.Read(off, h, 4) && U32(h) == id) base = 0;
                    else {
                        usable = false;
                        break;
                    }
                }
                if (IsFrameChunk(id, stream)) frames.push_back({base + off + 8, size, (U32(e + 4) & 0x10) != 0});
            }
            i += n;
        }
        if (usable && !frames.empty()) return frames;
        frames.clear();
    }
    // No index, or one that leads nowhere: the chunks in file order, "rec " lists entered.
    std::vector<std::pair<int64_t, int64_t>> lists{{avi.movi + 4, avi.moviEnd}};
    auto walk = [&](auto&& self, int64_t from, int64_t end, int depth) -> void {
        WalkChunks(src, from, end, [&](const Chunk& c) {
            uint32_t t = 0;
            if (c.id == FourCC("LIST") && depth < 4 && ReadList(src, c, t)) self(self, c.data + 4, std::min(end, c.data + c.size), depth + 1);
            else if (IsFrameChunk(c.id, stream)) frames.push_back({c.data, c.size, frames.empty()});
            return int64_t(frames.size()) < want;
        });
    };
    walk(walk, avi.movi + 4, avi.moviEnd, 0);
    return frames;
}

// A packed picture being built: header, colour table, rows.
struct Frame {
    std::vector<uint8_t> block;
    BitmapInfoHeader& Header() { return *reinterpret_cast<BitmapInfoHeader*>(block.data()); }
};

// The stream's format: a 40-byte (or longer) header and the colour table that follows it.
struct VideoFormat {
    BitmapInfoHeader h{};
    int64_t width = 0, height = 0;
    bool topDown = false;
    uint8_t palette[256][4] = {}; // blue, green, red, 0; entries the format lacks stay black
};

bool ReadFormat(const StreamInfo& s, VideoFormat& f)
{
    if (s.format.size() < 40) return false;
    std::memcpy(&f.h, s.format.data(), 40);
    if (f.h.biSize < 40 || f.h.biSize > s.format.size()) return false;
    f.width = f.h.biWidth;
    f.topDown = f.h.biHeight < 0;
    f.height = f.topDown ? -int64_t{f.h.biHeight} : int64_t{f.h.biHeight};
    if (f.width < 1 || f.width > 32767 || f.height < 1 || f.height > 32767) return false;
    if (f.h.biBitCount <= 8) {
        const int64_t max = int64_t{1} << f.h.biBitCount;
        int64_t n = f.h.biClrUsed ? std::min<int64_t>(f.h.biClrUsed, max) : max;
        n = std::min<int64_t>(n, (int64_t(s.format.size()) - f.h.biSize) / 4);
        if (n > 0) std::memcpy(f.palette, s.format.data() + f.h.biSize, size_t(n * 4));
        for (auto& e : f.palette) e[3] = 0;
    }
    return true;
}

bool NewFrame(Frame& out, int64_t width, int64_t height, int bits, const VideoFormat* palette)
{
    const int64_t colors = bits <= 8 ? (int64_t{1} << bits) : 0;
    const int64_t stride = (width * bits + 31) / 32 * 4;
    const int64_t total = 40 + 4 * colors + stride * height;
    if (total > std::numeric_limits<int32_t>::max()) return false;
    try {
        out.block.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    BitmapInfoHeader& h = out.Header();
    h.biSize = 40;
    h.biWidth = int32_t(width);
    h.biHeight = int32_t(height);
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bits);
    h.biSizeImage = uint32_t(stride * height);
    if (colors && palette) std::memcpy(out.block.data() + 40, palette->palette, size_t(4 * colors));
    return true;
}

bool ReadChunk(const Source& src, const FrameChunk& c, std::vector<uint8_t>& out)
{
    if (c.size < 0 || c.size > src.Size()) return false;
    try {
        out.resize(size_t(c.size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return src.Read(c.data, out.data(), c.size);
}

// An uncompressed frame: the chunk must hold every row.
bool DecodeUncompressed(const std::vector<uint8_t>& data, const VideoFormat& f, Frame& out)
{
    const int bits = f.h.biBitCount;
    const int64_t stride = (f.width * bits + 31) / 32 * 4;
    if (int64_t(data.size()) < stride * f.height) return false;
    if (!NewFrame(out, f.width, f.height, bits, &f)) return false;
    uint8_t* rows = out.block.data() + 40 + (bits <= 8 ? 4 * (int64_t{1} << bits) : 0);
    for (int64_t y = 0; y < f.height; ++y) {
        const int64_t from = f.topDown ? f.height - 1 - y : y;
        std::memcpy(rows + y * stride, data.data() + from * stride, size_t(stride));
    }
    return true;
}

// One run-length frame drawn over the indexes of the frame before it (one byte a pixel,
// bottom row first): runs, end of line, end of picture, moves and literal runs, 8 or 4 bits.
void ApplyRle(const std::vector<uint8_t>& data, bool four, int64_t width, int64_t height, uint8_t* pixels)
{
    int64_t x = 0, y = 0;
    size_t i = 0;
    auto put = [&](uint8_t v) {
        if (x < width && y < height) pixels[y * width + x] = v;
        ++x;
    };
    while (i + 2 <= data.size() && y < height) {
        const uint8_t a = data[i], b = data[i + 1];
        i += 2;
        if (a > 0) {
            for (int k = 0; k < a; ++k) put(four ? (k & 1 ? b & 15 : b >> 4) : b);
        } else if (b == 0) {
            x = 0;
            ++y;
        } else if (b == 1) {
            break;
        } else if (b == 2) {
            if (i + 2 > data.size()) break;
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else {
            const size_t bytes = four ? (b + 1) / 2 : b;
            if (i + bytes > data.size()) break;
            for (int k = 0; k < b; ++k) put(four ? (k & 1 ? data[i + k / 2] & 15 : data[i + k / 2] >> 4) : data[i + k]);
            i += bytes + (bytes & 1);
        }
    }
}

// ---- Motion JPEG ----

using MjpegJob = kavrel::JpegMemoryDecode;

// Sets the standard tables into every slot a frame without its own tables would need.
void SupplyStandardTables(j_decompress_ptr cinfo)
{
    for (int slot = 0; slot < 2; ++slot) {
        JHUFF_TBL** dc = &cinfo->dc_huff_tbl_ptrs[slot];
        JHUFF_TBL** ac = &cinfo->ac_huff_tbl_ptrs[slot];
        const avi_internal::HuffmanSpec* specs[2] = {&avi_internal::StandardHuffman(slot * 2),
                                                     &avi_internal::StandardHuffman(slot * 2 + 1)};
        JHUFF_TBL** tables[2] = {dc, ac};
        for (int k = 0; k < 2; ++k) {
            if (*tables[k]) continue;
            JHUFF_TBL* t = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
            t->bits[0] = 0;
            std::memcpy(t->bits + 1, specs[k]->counts, 16);
            std::memset(t->huffval, 0, sizeof t->huffval);
            std::memcpy(t->huffval, specs[k]->values, size_t(specs[k]->valueCount));
            *tables[k] = t;
        }
    }
}

// Reads the frame header: false when the data is no JPEG this reader takes.
bool MjpegHeader(MjpegJob* job, const uint8_t* data, unsigned long size)
{
    j_decompress_ptr cinfo = &job->cinfo;
    if (!kavrel::ReadJpegMemoryHeader(job, data, size)) return false;
    // libjpeg's errors from here on return here (the tables take its memory).
    if (setjmp(job->err.jump)) return false;
    // Motion JPEG is sequential; a progressive stream could ask for any number of passes.
    if (cinfo->progressive_mode) return false;
    SupplyStandardTables(cinfo);
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo->out_color_space = JCS_EXT_BGR;
        return true;
    default:
        return false;
    }
}

// Decodes the rows into a bottom-up 24-bit frame; rows not reached stay black.
bool MjpegRows(MjpegJob* job, uint8_t* rows, int64_t stride)
{
    j_decompress_ptr cinfo = &job->cinfo;
    if (setjmp(job->err.jump)) return false;
    jpeg_start_decompress(cinfo);
    const JDIMENSION height = cinfo->output_height;
    while (cinfo->output_scanline < height) {
        JSAMPROW row = rows + int64_t(height - 1 - cinfo->output_scanline) * stride;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
    }
    return true;
}

bool DecodeMjpeg(const std::vector<uint8_t>& data, int64_t maxPixels, Frame& out)
{
    if (data.empty()) return false;
    MjpegJob job{};
    bool ok = MjpegHeader(&job, data.data(), data.size());
    if (ok) {
        const int64_t w = job.cinfo.image_width, h = job.cinfo.image_height;
        // Every 8×8 block of a Huffman-coded frame codes at least one bit of scan data (comments
        // and other segments code nothing): a frame too short for its size is refused before it
        // gets any memory, by the JPEG reader's own rule, and so is one whose scans would pass
        // its work limits.
        int64_t blocks = 0;
        int hmax = 1, vmax = 1;
        for (int i = 0; i < job.cinfo.num_components; ++i) {
            hmax = std::max(hmax, job.cinfo.comp_info[i].h_samp_factor);
            vmax = std::max(vmax, job.cinfo.comp_info[i].v_samp_factor);
        }
        for (int i = 0; i < job.cinfo.num_components; ++i) {
            const int64_t cw = (w * job.cinfo.comp_info[i].h_samp_factor + hmax - 1) / hmax;
            const int64_t ch = (h * job.cinfo.comp_info[i].v_samp_factor + vmax - 1) / vmax;
            blocks += ((cw + 7) / 8) * ((ch + 7) / 8);
        }
        kavrel::JpegMemoryBytes bytes(data.data(), data.size());
        const kavrel::JpegCost cost = kavrel::MeasureJpeg(bytes);
        // A frame whose scans are not interleaved is read whole into libjpeg's store of
        // coefficients before its first row: the store and the frame are held at once, and the
        // process must be able to take both, as for a JPEG file.
        const int64_t store = kavrel::JpegCoefficientStoreBytes(&job.cinfo);
        const int64_t stride = (w * 3 + 3) / 4 * 4;
        ok = w >= 1 && h >= 1 && w <= 32767 && h <= 32767 && w * h <= maxPixels &&
             kavrel::JpegCodesEveryBlock(cost, int64_t(data.size()), blocks) && kavrel::JpegScansWithinLimits(cost) &&
             store <= kMaxJpegStoreBytes && platform::MemoryHolds(store + 40 + stride * h) &&
             NewFrame(out, w, h, 24, nullptr);
        if (ok) ok = MjpegRows(&job, out.block.data() + 40, stride);
    }
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    return ok;
}

// The size a Motion JPEG frame's header declares and the store its decode keeps; false when the
// header is none the reader takes (it is looked for in the frame's first kMjpegHeaderBytes).
bool MjpegFrameSize(const std::vector<uint8_t>& data, int64_t& width, int64_t& height, int64_t& store)
{
    if (data.empty()) return false;
    MjpegJob job{};
    const bool ok = MjpegHeader(&job, data.data(), data.size());
    if (ok) {
        width = job.cinfo.image_width;
        height = job.cinfo.image_height;
        store = kavrel::JpegCoefficientStoreBytes(&job.cinfo);
    }
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    return ok;
}

// ---- The frame ----

// Where frame `frame` of the chosen video stream is, and how it is coded.
struct LocatedFrame {
    VideoFormat f;
    uint32_t codec = 0;
    bool mjpeg = false, rle = false;
    std::vector<FrameChunk> chunks; // up to the frame's own
};

bool LocateFrame(const Source& src, int32_t frame, LocatedFrame& at)
{
    AviFile avi;
    if (frame < 0 || !ParseAvi(src, avi) || !avi.hasMain) return false;
    const int chosen = ChooseStream(avi);
    if (chosen < 0) return false;
    const StreamInfo& s = avi.list[size_t(chosen)];
    if (uint32_t(frame) >= s.length) return false;
    VideoFormat& f = at.f;
    if (!ReadFormat(s, f)) return false;
    const uint32_t codec = at.codec = f.h.biCompression;
    at.mjpeg = codec == FourCC("MJPG") || codec == FourCC("mjpg");
    at.rle = (codec == 1 && f.h.biBitCount == 8) || (codec == 2 && f.h.biBitCount == 4);
    const bool plain = codec == 0 || codec == FourCC("DIB ");
    if (!at.mjpeg && !at.rle && !(plain && (f.h.biBitCount == 1 || f.h.biBitCount == 4 || f.h.biBitCount == 8 ||
                                            f.h.biBitCount == 16 || f.h.biBitCount == 24 || f.h.biBitCount == 32)))
        return false;
    if ((at.rle || at.mjpeg) && f.topDown) return false;
    at.chunks = FrameChunks(src, avi, chosen, int64_t{frame} + 1);
    return int64_t(at.chunks.size()) > frame;
}

// The chunk that holds the frame's picture: a chunk of no bytes repeats the frame before it.
const FrameChunk& PictureChunk(const LocatedFrame& at, int32_t frame)
{
    int64_t k = frame;
    while (k > 0 && at.chunks[size_t(k)].size == 0) --k;
    return at.chunks[size_t(k)];
}

// A Motion JPEG frame's header is looked for in this many of its first bytes.
constexpr int64_t kMjpegHeaderBytes = 1048576;

bool FrameSizeFrom(const Source& src, int32_t frame, int32_t& width, int32_t& height, int64_t& store)
{
    LocatedFrame at;
    if (!LocateFrame(src, frame, at)) return false;
    int64_t w = at.f.width, h = at.f.height, kept = 0;
    if (at.mjpeg) {
        FrameChunk head = PictureChunk(at, frame);
        head.size = std::min(head.size, kMjpegHeaderBytes);
        std::vector<uint8_t> data;
        if (!ReadChunk(src, head, data) || !MjpegFrameSize(data, w, h, kept)) return false;
        if (w < 1 || h < 1) return false;
    }
    width = int32_t(w);
    height = int32_t(h);
    store = kept;
    return true;
}

DibHandle FrameFrom(const Source& src, int32_t frame, int64_t maxPixels)
{
    LocatedFrame at;
    if (!LocateFrame(src, frame, at)) return 0;
    const VideoFormat& f = at.f;
    const uint32_t codec = at.codec;
    const bool mjpeg = at.mjpeg, rle = at.rle;
    if (!mjpeg && f.width * f.height > maxPixels) return 0;
    const std::vector<FrameChunk>& chunks = at.chunks;
    Frame out;
    std::vector<uint8_t> data;
    if (rle) {
        // Run-length frames draw over the one before: from the last key frame on. A stream may
        // expand at most 1024 times its bytes (plus 64 KiB), as for run-length BMP files.
        int64_t key = frame;
        while (key > 0 && !chunks[size_t(key)].key) --key;
        int64_t bytes = 0;
        for (int64_t k = key; k <= frame; ++k) bytes += chunks[size_t(k)].size;
        if (f.width * f.height > bytes * 1024 + 65536) return 0;
        std::vector<uint8_t> indexes;
        try {
            indexes.assign(size_t(f.width * f.height), 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        for (int64_t k = key; k <= frame; ++k) {
            if (!ReadChunk(src, chunks[size_t(k)], data)) return 0;
            ApplyRle(data, codec == 2, f.width, f.height, indexes.data());
        }
        if (!NewFrame(out, f.width, f.height, 8, nullptr)) return 0;
        std::memcpy(out.block.data() + 40, f.palette, sizeof f.palette);
        const int64_t stride = (f.width + 3) / 4 * 4;
        uint8_t* rows = out.block.data() + 40 + 1024;
        for (int64_t y = 0; y < f.height; ++y) std::memcpy(rows + y * stride, indexes.data() + y * f.width, size_t(f.width));
    } else {
        if (!ReadChunk(src, PictureChunk(at, frame), data)) return 0;
        if (mjpeg ? !DecodeMjpeg(data, maxPixels, out) : !DecodeUncompressed(data, f, out)) return 0;
    }
    const DibHandle dib = reinterpret_cast<DibHandle>(out.block.data());
    if (!IsValidDib(dib) || DibTotalSize(dib) > int64_t(out.block.size())) return 0;
    try {
        return KAVREL(PicIO_Bmp24)(dib);
    } catch (const platform::KavrelBindError&) {
        return 0;
    }
}

int32_t InfoFrom(const Source& src, int32_t& width, int32_t& height, int32_t& frames)
{
    AviFile avi;
    if (!ParseAvi(src, avi) || !avi.hasMain) return -1;
    width = int32_t(avi.width);
    height = int32_t(avi.height);
    frames = int32_t(avi.totalFrames);
    return int32_t(std::min<uint32_t>(avi.streams, uint32_t(std::numeric_limits<int32_t>::max())));
}

bool OpenHost(const std::string& path, platform::host::ReadFile& f)
{
    try {
        const std::string host = platform::HostPath(path);
        return !host.empty() && f.Open(host) == 0;
    } catch (...) {
        return false;
    }
}

} // namespace

DibHandle ReadAviFrame(const std::string& path, int32_t frame)
{
    platform::host::ReadFile f;
    if (!OpenHost(path, f)) return 0;
    return FrameFrom(FileSource(f), frame, kAviMaxPixels);
}

int32_t AviFrameSize(const std::string& path, int32_t frame, int32_t& width, int32_t& height, int64_t& store)
{
    platform::host::ReadFile f;
    if (!OpenHost(path, f)) return -1;
    return FrameSizeFrom(FileSource(f), frame, width, height, store) ? 0 : -1;
}

int32_t AviFileInfo(const std::string& path, int32_t& width, int32_t& height, int32_t& frames)
{
    platform::host::ReadFile f;
    if (!OpenHost(path, f)) return -1;
    return InfoFrom(FileSource(f), width, height, frames);
}

DibHandle AviBytesToFrame(const uint8_t* bytes, size_t length, int32_t frame, int64_t maxPixels)
{
    return FrameFrom(MemorySource(bytes, length), frame, maxPixels);
}

int32_t AviBytesFrameSize(const uint8_t* bytes, size_t length, int32_t frame, int32_t& width, int32_t& height,
                          int64_t& store)
{
    return FrameSizeFrom(MemorySource(bytes, length), frame, width, height, store) ? 0 : -1;
}

int32_t AviBytesInfo(const uint8_t* bytes, size_t length, int32_t& width, int32_t& height, int32_t& frames)
{
    return InfoFrom(MemorySource(bytes, length), width, height, frames);
}
