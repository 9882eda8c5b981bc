#include "TiffSubset.h"

#include "Bmp.h"
#include "Bmp256.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

namespace {

// The host path of a program path; "" when it cannot be mapped.
std::string HostOf(const std::string& path)
{
    try {
        return platform::HostPath(path);
    } catch (...) {
        return {};
    }
}

// The file's first bytes, up to the read limit, in one block without zero-filling it first.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    int64_t length = 0;
};

// False for a path that cannot be mapped, a file that cannot be opened or read, or one under
// 8 bytes.
bool ReadTiffFile(const std::string& path, FileBytes& out)
{
    const std::string host = HostOf(path);
    if (host.empty()) return false;
    platform::host::ReadFile f;
    if (f.Open(host) != 0) return false;
    const int64_t want = std::min(f.Size(), kTiffReadLimit);
    if (want < 8) return false;
    out.data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(want)]);
    if (!out.data) return false;
    int64_t got = 0;
    while (got < want) {
        const int64_t n = f.ReadAt(got, out.data.get() + got, want - got);
        if (n < 0) return false;
        if (n == 0) break; // the file shrank while it was read: taken as it was read
        got += n;
    }
    out.length = got;
    return got >= 8;
}

uint32_t Load16(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (uint32_t{p[0]} << 8 | p[1]) : (uint32_t{p[1]} << 8 | p[0]);
}

uint32_t Load32(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                     : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// A floating value as the nearest 32-bit integer, halves to even; nullopt outside the range.
std::optional<int32_t> RoundToInt32(double v)
{
    if (!(v >= -2147483648.5 && v <= 2147483647.5)) return std::nullopt;
    const double r = std::nearbyint(v);
    if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
    return static_cast<int32_t>(r);
}

// Bytes held between `position` and the end, 64-bit: true when `count` of them are there.
bool Holds(int64_t length, int64_t position, int64_t count)
{
    return position >= 0 && count >= 0 && position <= length && count <= length - position;
}

} // namespace

int32_t TiffTypeSize(int32_t fieldType)
{
    switch (fieldType) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

std::optional<int32_t> ReadTiffValue(const uint8_t* bytes, int64_t length, int64_t position, const TiffState& state,
                                     int32_t fieldType)
{
    const int32_t size = TiffTypeSize(fieldType);
    if (size == 0) return 0;
    if (!bytes || !Holds(length, position, size)) return std::nullopt;
    const uint8_t* p = bytes + position;
    const bool be = state.byteOrder == 1;
    switch (fieldType) {
    case 1: case 2: case 6: case 7:
        return int32_t{p[0]};
    case 3: case 8:
        return static_cast<int32_t>(Load16(p, be));
    case 4: case 9: {
        const uint32_t v = Load32(p, be);
        if (be && (v & 0x80000000u)) return std::nullopt;
        return static_cast<int32_t>(v);
    }
    case 5: case 10: {
        const uint32_t n = Load32(p, be), d = Load32(p + 4, be);
        if (be && ((n | d) & 0x80000000u)) return std::nullopt;
        const int64_t num = static_cast<int32_t>(n), den = static_cast<int32_t>(d);
        if (den == 0) return std::nullopt;
        const int64_t q = num / den; // only INT32_MIN / -1 leaves the range
        if (q > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(q);
    }
    case 11:
        return RoundToInt32(std::bit_cast<float>(Load32(p, be)));
    case 12: {
        const uint64_t hi = Load32(p, be), lo = Load32(p + 4, be);
        const uint64_t v = be ? (hi << 32 | lo) : (lo << 32 | hi);
        return RoundToInt32(std::bit_cast<double>(v));
    }
    default:
        return 0;
    }
}

int32_t ParseTiff(TiffState& state, const uint8_t* bytes, int64_t length)
{
    if (!bytes || length < 8) return -1;
    int32_t order;
    if (bytes[0] == 0x4D && bytes[1] == 0x4D && bytes[2] == 0x00 && bytes[3] == 0x2A) order = 1;
    else if (bytes[0] == 0x49 && bytes[1] == 0x49 && bytes[2] == 0x2A && bytes[3] == 0x00) order = 0;
    else return -1;
    state = TiffState{};
    state.byteOrder = order;
    auto value = [&](int64_t position, int32_t type) { return ReadTiffValue(bytes, length, position, state, type); };

    const auto first = value(4, 4);
    if (!first) return -1;
    int64_t offset = *first;
    // The chain ends at offset 0 (or a negative one); a directory seen before would lead round
    // in a circle and ends it too.
    std::unordered_set<int64_t> seen;
    while (offset > 0) {
        if (!seen.insert(offset).second) break;
        const auto entries = value(offset, 3);
        if (!entries) return -1;
        for (int64_t k = 0; k < *entries; ++k) {
            const int64_t e = offset + 2 + 12 * k;
            const auto tag = value(e, 3), type = value(e + 2, 3), count = value(e + 4, 4);
            if (!tag || !type || !count) return -1;
            const int64_t size = TiffTypeSize(*type);
            int64_t at = e + 8;
            if (int64_t{*count} * size > 4) {
                const auto where = value(e + 8, 4);
                if (!where || *where < 0) return -1;
                at = *where;
            }
            const auto v = value(at, *type);
            if (!v) return -1;
            // All values of an array tag: they must all lie in the bytes held.
            auto readAll = [&](std::vector<int32_t>& out) {
                if (*count < 1) return false;
                // A type without a size gives 0 for each value: one stands for them all (the
                // reader uses the first value and the sum), whatever count the file claims.
                if (size == 0) {
                    out.assign(1, 0);
                    return true;
                }
                if (!Holds(length, at, int64_t{*count} * size)) return false;
                out.assign(static_cast<size_t>(*count), 0);
                for (int64_t i = 0; i < *count; ++i) {
                    const auto x = value(at + i * size, *type);
                    if (!x) return false;
                    out[static_cast<size_t>(i)] = *x;
                }
                return true;
            };
            switch (*tag) {
            case 256: state.imageWidth = *v; break;
            case 257: state.imageLength = *v; break;
            case 254: state.newSubfileType = *v; break;
            case 258: {
                std::vector<int32_t> all;
                if (!readAll(all)) return -1;
                int64_t sum = 0;
                for (const int32_t x : all) sum += x;
                state.bitsPerSample = sum;
                break;
            }
            case 259: state.compression = *v; break;
            case 262: state.photometric = *v; break;
            case 273: if (!readAll(state.stripOffsets)) return -1; break;
            case 277: state.samplesPerPixel = *v; break;
            case 278: state.rowsPerStrip = *v; break;
            case 279: if (!readAll(state.stripByteCounts)) return -1; break;
            case 282: state.xResolution = *v; break;
            case 283: state.yResolution = *v; break;
            case 284: state.planarConfiguration = *v; break;
            case 296: state.resolutionUnit = *v; break;
            case 320:
                state.colorMapCount = *count;
                state.colorMapOffset = at;
                break;
            case 338:
                state.extraSamplesCount = *count;
                state.extraSamplesValue = *v;
                break;
            default: break;
            }
        }
        const auto next = value(offset + 2 + 12 * int64_t{*entries}, 4);
        if (!next) return -1;
        offset = *next;
    }

    if (state.imageWidth < 1 || state.imageLength < 1) return -1;
    if (state.compression != 1) return -2;
    switch (state.photometric) {
    case 0: case 1: return state.bitsPerSample == 1 ? 0 : -1;
    case 2: return state.bitsPerSample == 24 || state.bitsPerSample == 32 ? 0 : -1;
    case 3: return state.bitsPerSample == 8 && state.colorMapCount > 0 ? 0 : -1;
    default: return -1;
    }
}

DibHandle TiffBytesToDib(const uint8_t* bytes, int64_t length, int32_t& bits)
{
    TiffState st;
    if (ParseTiff(st, bytes, length) != 0) return 0;
    const int64_t width = st.imageWidth, height = st.imageLength, depth = st.bitsPerSample;
    // Larger sides are refused by every caller's validity check anyway.
    if (width > 32767 || height > 32767) return 0;
    const int64_t stride = (width * depth + 7) / 8;
    const int64_t start = st.stripOffsets.empty() ? -1 : st.stripOffsets[0];
    if (!Holds(length, start, stride * height)) return 0;

    // The palette: at most 256 entries, each of its three values inside the bytes held; an
    // index without an entry gives black.
    uint8_t palette[256][3] = {};
    if (depth == 8) {
        const int64_t entries = std::min<int64_t>(st.colorMapCount / 3, 256);
        for (int64_t i = 0; i < entries; ++i) {
            for (int c = 0; c < 3; ++c) {
                const auto v = ReadTiffValue(bytes, length, st.colorMapOffset + 2 * (256 * c + i), st, 3);
                if (!v) return 0;
                palette[i][2 - c] = static_cast<uint8_t>(*v / 256); // stored blue, green, red
            }
        }
    }

    const int64_t rowBytes = (width * 3 + 3) / 4 * 4;
    const int64_t image = rowBytes * height;
    if (40 + image > std::numeric_limits<int32_t>::max()) return 0;
    DibHandle dib = 0;
    try {
        dib = KAVREL(PicIO_DibMalloc)(static_cast<int32_t>(40 + image));
    } catch (const platform::KavrelBindError&) {
        return 0;
    }
    if (!dib) return 0;
    BitmapInfoHeader h{};
    h.biSize = 40;
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = static_cast<int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<uint32_t>(image);
    std::memcpy(reinterpret_cast<void*>(dib), &h, sizeof h);
    uint8_t* const out = reinterpret_cast<uint8_t*>(dib) + 40;

    const bool whiteIsZero = st.photometric == 0;
    for (int64_t t = 0; t < height; ++t) {
        const uint8_t* s = bytes + start + t * stride;
        uint8_t* d = out + (height - 1 - t) * rowBytes;
        switch (depth) {
        case 32:
            for (int64_t j = 0; j < width; ++j, s += 4, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
            break;
        case 24:
            for (int64_t j = 0; j < width; ++j, s += 3, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
            break;
        case 8:
            for (int64_t j = 0; j < width; ++j, d += 3) std::memcpy(d, palette[s[j]], 3);
            break;
        default: // 1
            for (int64_t j = 0; j < width; ++j, d += 3) {
                const bool set = (s[j / 8] >> (7 - j % 8)) & 1;
                const uint8_t v = set != whiteIsZero ? 255 : 0;
                d[0] = d[1] = d[2] = v;
            }
            break;
        }
        std::memset(out + (height - 1 - t) * rowBytes + width * 3, 0, static_cast<size_t>(rowBytes - width * 3));
    }
    bits = static_cast<int32_t>(depth);
    return dib;
}

DibHandle ReadTiffToDib(const std::string& path, int32_t& bits)
{
    FileBytes f;
    if (!ReadTiffFile(path, f)) return 0;
    return TiffBytesToDib(f.data.get(), f.length, bits);
}

int32_t TiffFileInfo(const std::string& path, int32_t& width, int32_t& height, int32_t& bits)
{
    FileBytes f;
    if (!ReadTiffFile(path, f)) return -1;
    TiffState st;
    if (ParseTiff(st, f.data.get(), f.length) != 0) return -1;
    width = st.imageWidth;
    height = st.imageLength;
    bits = static_cast<int32_t>(st.bitsPerSample);
    return 0;
}

int32_t WriteTiffValue(std::vector<uint8_t>& bytes, int64_t position, int32_t fieldType, int64_t value, int64_t second)
{
    const int32_t size = TiffTypeSize(fieldType);
    if (size == 0 || position < 0) return 0;
    if (bytes.size() < static_cast<uint64_t>(position + size)) bytes.resize(static_cast<size_t>(position + size));
    uint8_t* p = bytes.data() + position;
    auto put = [](uint8_t* at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
    };
    switch (fieldType) {
    case 5: case 10:
        put(p, static_cast<uint64_t>(value), 4);
        put(p + 4, static_cast<uint64_t>(second), 4);
        break;
    case 11: put(p, std::bit_cast<uint32_t>(static_cast<float>(value)), 4); break;
    case 12: put(p, std::bit_cast<uint64_t>(static_cast<double>(value)), 8); break;
    default: put(p, static_cast<uint64_t>(value), size); break;
    }
    return size;
}

namespace {

// The picture converted by the library: 24 bits, or 8 bits with its palette; freed with the object.
struct Converted {
    DibHandle dib = 0;
    ~Converted()
    {
        if (dib) {
            try {
                KAVREL(PicIO_DibFree)(dib);
            } catch (const platform::KavrelBindError&) {
            }
        }
    }
};

} // namespace

std::vector<uint8_t> BuildTiff(DibHandle dib, int32_t bits)
{
    if (!dib || (bits != 8 && bits != 24)) return {};
    Converted conv;
    try {
        conv.dib = bits == 8 ? KAVREL(PicIO_Bmp256)(dib) : KAVREL(PicIO_Bmp24)(dib);
    } catch (const platform::KavrelBindError&) {
        return {};
    }
    if (!conv.dib) return {};
    BitmapInfoHeader h;
    std::memcpy(&h, reinterpret_cast<const void*>(conv.dib), sizeof h);
    if (h.biSize != 40 || h.biWidth < 1 || h.biHeight < 1 || h.biBitCount != bits || h.biCompression != 0) return {};
    const bool palette = bits == 8;
    const int64_t width = h.biWidth, height = h.biHeight;
    // The palette picture of a 24-bit one has all 256 entries; a picture that came with fewer
    // has black in the rest.
    const int64_t tableEntries = h.biClrUsed ? h.biClrUsed : (palette ? 256 : 0);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(conv.dib) + 40;
    const uint8_t* pixels = table + 4 * tableEntries;
    const int64_t srcStride = (width * bits + 31) / 32 * 4;

    const int64_t samples = palette ? 1 : 3;
    const int64_t R = width * samples;
    const int64_t rowsPerStrip = std::max<int64_t>(1, 8192 / R);
    const int64_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const int64_t imageBytes = R * height;
    const int32_t n = palette ? 10 : 9;
    const int64_t A = 14 + 12 * n;
    const int64_t arrays = A + (palette ? 1536 : 6);
    const int64_t imageOffset = arrays + (strips > 1 ? 8 * strips : 0);
    // Offsets are LONGs: the whole file must stay within them.
    if (imageOffset + imageBytes > std::numeric_limits<uint32_t>::max()) return {};

    std::vector<uint8_t> out;
    try {
        out.assign(static_cast<size_t>(imageOffset + imageBytes), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    out[0] = out[1] = 0x49;
    WriteTiffValue(out, 2, 3, 42);
    WriteTiffValue(out, 4, 4, 8);
    WriteTiffValue(out, 8, 3, n);
    int64_t e = 10;
    auto entry = [&](int tag, int type, int64_t count, int valueType, int64_t value) {
        WriteTiffValue(out, e, 3, tag);
        WriteTiffValue(out, e + 2, 3, type);
        WriteTiffValue(out, e + 4, 4, count);
        WriteTiffValue(out, e + 8, valueType, value);
        e += 12;
    };
    entry(256, 4, 1, 4, width);
    entry(257, 4, 1, 4, height);
    if (palette) entry(258, 3, 1, 3, 8);
    else entry(258, 3, 3, 4, A);
    entry(262, 3, 1, 3, palette ? 3 : 2);
    if (palette) entry(320, 3, 768, 4, A);
    entry(277, 3, 1, 4, samples);
    entry(278, 4, 1, 4, rowsPerStrip);
    entry(284, 3, 1, 4, 1);
    entry(273, 4, strips, 4, strips > 1 ? arrays : imageOffset);
    entry(279, 4, strips, 4, strips > 1 ? arrays + 4 * strips : imageBytes);
    WriteTiffValue(out, e, 4, 0);

    if (palette) {
        for (int64_t i = 0; i < 256; ++i) {
            const uint8_t* c = i < tableEntries ? table + 4 * i : nullptr;
            WriteTiffValue(out, A + 2 * i, 3, (c ? c[2] : 0) * 257);
            WriteTiffValue(out, A + 512 + 2 * i, 3, (c ? c[1] : 0) * 257);
            WriteTiffValue(out, A + 1024 + 2 * i, 3, (c ? c[0] : 0) * 257);
        }
    } else {
        for (int64_t i = 0; i < 3; ++i) WriteTiffValue(out, A + 2 * i, 3, 8);
    }
    if (strips > 1) {
        const int64_t last = height % rowsPerStrip;
        for (int64_t i = 0; i < strips; ++i) {
            WriteTiffValue(out, arrays + 4 * i, 4, imageOffset + i * R * rowsPerStrip);
            const int64_t rows = i == strips - 1 && last != 0 ? last : rowsPerStrip;
            WriteTiffValue(out, arrays + 4 * strips + 4 * i, 4, R * rows);
        }
    }
    uint8_t* d = out.data() + imageOffset;
    for (int64_t i = 0; i < height; ++i, d += R) {
        const uint8_t* s = pixels + (height - 1 - i) * srcStride;
        if (palette) {
            std::memcpy(d, s, static_cast<size_t>(R));
        } else {
            for (int64_t j = 0; j < width; ++j) {
                d[3 * j] = s[3 * j + 2];
                d[3 * j + 1] = s[3 * j + 1];
                d[3 * j + 2] = s[3 * j];
            }
        }
    }
    return out;
}

int32_t WriteTiff(DibHandle dib, const std::string& path, int32_t bits)
{
    const std::vector<uint8_t> bytes = BuildTiff(dib, bits);
    if (bytes.empty()) return -1;
    const std::string host = HostOf(path);
    if (host.empty()) return -1;
    return platform::host::WriteFileAtomic(host, bytes.data(), bytes.size()) == 0 ? 0 : -1;
}

int32_t SaveTiff24(DibHandle dib, const std::string& path, int32_t) { return WriteTiff(dib, path, 24); }

int32_t SaveTiff256(DibHandle dib, const std::string& path, int32_t) { return WriteTiff(dib, path, 8); }
