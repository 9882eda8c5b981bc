#include "TiffSubset.h"

#include "Bmp.h"
#include "Bmp256.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"

#include <algorithm>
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

// The bytes the parse and the pixel conversion read, from a block in memory or from a file.
// Ensure(position, count) is true when the bytes are held and may be read at Data() +
// position; Rows(position, count, scratch) gives the bytes of pixel rows that Holds() has
// already found in the bytes held, nullptr when they could not be read.
class MemorySource {
public:
    MemorySource(const uint8_t* bytes, int64_t length) : bytes_(bytes), length_(length) {}
    const uint8_t* Data() const { return bytes_; }
    int64_t Length() const { return length_; }
    bool Ensure(int64_t position, int64_t count) const { return Holds(length_, position, count); }
    const uint8_t* Rows(int64_t position, int64_t, uint8_t*) const { return bytes_ + position; }
    bool Failed() const { return false; }
    // Rows are read in place: the conversion needs no scratch space.
    static constexpr bool kScratch = false;

private:
    const uint8_t* bytes_;
    int64_t length_;
};

// A file's first bytes, up to the read limit, read as they are asked for: the directories and
// arrays a block of 64 KiB at a time into a buffer of the file's size whose other pages are
// never touched, the pixel rows straight into the caller's scratch space. A file that cannot
// be read, or that ends sooner than it did when opened, fails the read (Failed()).
class FileSource {
public:
    // False for a path that cannot be mapped, a file that cannot be opened, or one under 8 bytes.
    bool Open(const std::string& path)
    {
        const std::string host = HostOf(path);
        if (host.empty() || file_.Open(host) != 0) return false;
        length_ = std::min(file_.Size(), kTiffReadLimit);
        if (length_ < 8) return false;
        data_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length_)]);
        if (!data_) return false;
        try {
            loaded_.assign(static_cast<size_t>((length_ + kBlock - 1) / kBlock), false);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    const uint8_t* Data() const { return data_.get(); }
    int64_t Length() const { return length_; }

    bool Ensure(int64_t position, int64_t count)
    {
        if (!Holds(length_, position, count)) return false;
        if (count == 0) return !failed_;
        for (int64_t b = position / kBlock; b <= (position + count - 1) / kBlock && !failed_; ++b) {
            if (loaded_[static_cast<size_t>(b)]) continue;
            const int64_t at = b * kBlock;
            failed_ = !ReadExactly(at, data_.get() + at, std::min(kBlock, length_ - at));
            loaded_[static_cast<size_t>(b)] = !failed_;
        }
        return !failed_;
    }

    const uint8_t* Rows(int64_t position, int64_t count, uint8_t* scratch)
    {
        if (failed_ || !ReadExactly(position, scratch, count)) {
            failed_ = true;
            return nullptr;
        }
        return scratch;
    }

    bool Failed() const { return failed_; }
    static constexpr bool kScratch = true;

private:
    static constexpr int64_t kBlock = 65536;

    bool ReadExactly(int64_t position, uint8_t* to, int64_t count) const
    {
        while (count > 0) {
            const int64_t n = file_.ReadAt(position, to, count);
            if (n <= 0) return false;
            position += n;
            to += n;
            count -= n;
        }
        return true;
    }

    platform::host::ReadFile file_;
    int64_t length_ = 0;
    std::unique_ptr<uint8_t[]> data_;
    std::vector<bool> loaded_;
    bool failed_ = false;
};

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
        // The signed type is signed in either byte order.
        if (be && fieldType == 4 && (v & 0x80000000u)) return std::nullopt;
        return static_cast<int32_t>(v);
    }
    case 5: case 10: {
        const uint32_t n = Load32(p, be), d = Load32(p + 4, be);
        if (be && fieldType == 5 && ((n | d) & 0x80000000u)) return std::nullopt;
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

namespace {

// Where an entry's values lie: the last entry of its tag in the chain.
struct ValueSpan {
    bool present = false;
    int32_t type = 0;
    int64_t count = 0;
    int64_t at = 0;
};

// A BYTE, SHORT or LONG value as the unsigned number it is in either byte order; nullopt for
// other types or a position beyond the bytes held.
std::optional<int64_t> UnsignedValue(const uint8_t* bytes, int64_t length, int64_t position, bool bigEndian,
                                     int32_t fieldType)
{
    const int32_t size = TiffTypeSize(fieldType);
    if ((fieldType != 1 && fieldType != 3 && fieldType != 4) || !Holds(length, position, size)) return std::nullopt;
    const uint8_t* p = bytes + position;
    return size == 1 ? int64_t{p[0]} : size == 2 ? int64_t{Load16(p, bigEndian)} : int64_t{Load32(p, bigEndian)};
}

// The first `want` values of an array of strip offsets or byte counts; values beyond the
// 32-bit signed range become -1 (no position in a file held in memory). False when a needed
// value is not there or the type is no integer type an array of positions may have.
template <class Source>
bool ReadPositions(Source& src, bool bigEndian, const ValueSpan& span, int64_t want, std::vector<int32_t>& out)
{
    if (!span.present || span.count < 1 || (span.type != 3 && span.type != 4)) return false;
    const int64_t n = std::min(span.count, want);
    const int64_t size = TiffTypeSize(span.type);
    if (n < 1 || !src.Ensure(span.at, n * size)) return false;
    const uint8_t* bytes = src.Data();
    const int64_t length = src.Length();
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t v = *UnsignedValue(bytes, length, span.at + i * size, bigEndian, span.type);
        values[static_cast<size_t>(i)] = v > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(v);
    }
    out = std::move(values);
    return true;
}

// The samples of a pixel, as the file states them (one when it does not).
int64_t SamplesOf(const TiffState& st) { return st.samplesPerPixel > 0 ? st.samplesPerPixel : 1; }

// Pixel rows stored in one strip: all of them when RowsPerStrip is missing or larger.
int64_t RowsPerStripOf(const TiffState& st)
{
    return st.rowsPerStrip < 1 || st.rowsPerStrip > st.imageLength ? st.imageLength : st.rowsPerStrip;
}

// Separate planes, one per sample, each in strips of its own.
bool PlanarOf(const TiffState& st) { return st.planarConfiguration == 2 && SamplesOf(st) > 1; }

} // namespace

namespace {

template <class Source>
int32_t ParseFrom(TiffState& state, Source& src)
{
    const uint8_t* const bytes = src.Data();
    const int64_t length = src.Length();
    if (!bytes || length < 8 || !src.Ensure(0, 8)) return -1;
    int32_t order;
    if (bytes[0] == 0x4D && bytes[1] == 0x4D && bytes[2] == 0x00 && bytes[3] == 0x2A) order = 1;
    else if (bytes[0] == 0x49 && bytes[1] == 0x49 && bytes[2] == 0x2A && bytes[3] == 0x00) order = 0;
    else return -1;
    state = TiffState{};
    state.byteOrder = order;
    const bool be = order == 1;
    // A value of a file is made readable first (one beyond the bytes held is none, as for the
    // reader of values itself, which checks the bytes in memory on its own).
    auto value = [&](int64_t position, int32_t type) -> std::optional<int32_t> {
        if constexpr (Source::kScratch) {
            const int32_t size = TiffTypeSize(type);
            if (size > 0 && !src.Ensure(position, size)) return std::nullopt;
        }
        return ReadTiffValue(bytes, length, position, state, type);
    };

    const auto first = value(4, 4);
    if (!first) return -1;
    int64_t offset = *first;
    // Array tags are only noted while the chain is walked and read once at its end, so that
    // a file repeating a tag costs no more than the file's own size.
    ValueSpan sampleBits, stripOffsets, stripByteCounts;
    // The chain ends at offset 0 (or a negative one); a directory seen before would lead round
    // in a circle and ends it too. Directories that together claim more bytes than the file
    // holds overlap one another: no writer makes them.
    std::unordered_set<int64_t> seen;
    int64_t directoryBytes = 0;
    while (offset > 0) {
        if (!seen.insert(offset).second) break;
        const auto entries = value(offset, 3);
        if (!entries) return -1;
        directoryBytes += 2 + 12 * int64_t{*entries} + 4;
        if (directoryBytes > length) return -1;
        for (int64_t k = 0; k < *entries; ++k) {
            const int64_t e = offset + 2 + 12 * k;
            if (!src.Ensure(e, 12)) return -1;
            const int32_t tag = static_cast<int32_t>(Load16(bytes + e, be));
            const int32_t type = static_cast<int32_t>(Load16(bytes + e + 2, be));
            const int64_t count = Load32(bytes + e + 4, be);
            // Values of at most four bytes lie in the entry itself, others where it points.
            auto where = [&]() -> std::optional<int64_t> {
                if (count * TiffTypeSize(type) <= 4) return e + 8;
                const auto at = value(e + 8, 4);
                if (!at || *at < 0) return std::nullopt;
                return *at;
            };
            auto firstValue = [&]() -> std::optional<int32_t> {
                const auto at = where();
                return at ? value(*at, type) : std::nullopt;
            };
            // A value the picture depends on must be readable; the others are only recorded
            // and a damaged one is passed over. Tags the reader has no use for are not read.
            auto need = [&](int32_t& field) {
                const auto v = firstValue();
                if (v) field = *v;
                return v.has_value();
            };
            auto note = [&](int32_t& field) {
                if (const auto v = firstValue()) field = *v;
            };
            auto span = [&](ValueSpan& s) {
                const auto at = where();
                s = ValueSpan{at.has_value(), type, count, at.value_or(0)};
            };
            bool ok = true;
            switch (tag) {
            case 256: ok = need(state.imageWidth); break;
            case 257: ok = need(state.imageLength); break;
            case 254: note(state.newSubfileType); break;
            case 258: span(sampleBits); ok = sampleBits.present; break;
            case 259: ok = need(state.compression); break;
            case 262: ok = need(state.photometric); break;
            case 273: span(stripOffsets); ok = stripOffsets.present; break;
            case 277: ok = need(state.samplesPerPixel); break;
            case 278: {
                // RowsPerStrip is unsigned: 2^32 - 1 (one strip) is a common value.
                const auto at = where();
                const auto v = at && src.Ensure(*at, TiffTypeSize(type)) ? UnsignedValue(bytes, length, *at, be, type)
                                                                         : std::nullopt;
                if (!v) return -1;
                state.rowsPerStrip = static_cast<int32_t>(std::min<int64_t>(*v, std::numeric_limits<int32_t>::max()));
                break;
            }
            case 279: span(stripByteCounts); break;
            case 282: note(state.xResolution); break;
            case 283: note(state.yResolution); break;
            case 284: ok = need(state.planarConfiguration); break;
            case 296: note(state.resolutionUnit); break;
            case 320: {
                // Only a palette file reads its ColorMap; one that cannot be found is none.
                const auto at = where();
                state.colorMapCount = at ? count : 0;
                state.colorMapOffset = at.value_or(0);
                break;
            }
            case 322: case 323: case 324: case 325: state.tiled = true; break;
            case 338:
                state.extraSamplesCount = static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
                note(state.extraSamplesValue);
                break;
            default: break;
            }
            if (!ok) return -1;
        }
        const auto next = value(offset + 2 + 12 * int64_t{*entries}, 4);
        if (!next) return -1;
        offset = *next;
    }

    // BitsPerSample: one value for each sample; more than four samples are outside the subset
    // and their values are not read.
    if (sampleBits.present) {
        if (sampleBits.count < 1) return -1;
        if (sampleBits.count <= 4) {
            const int64_t size = TiffTypeSize(sampleBits.type);
            if (size > 0 && !Holds(length, sampleBits.at, sampleBits.count * size)) return -1;
            state.sampleBits.assign(static_cast<size_t>(sampleBits.count), 0);
            state.bitsPerSample = 0;
            for (int64_t i = 0; i < sampleBits.count; ++i) {
                const auto x = value(sampleBits.at + i * size, sampleBits.type);
                if (!x) return -1;
                state.sampleBits[static_cast<size_t>(i)] = *x;
                state.bitsPerSample += *x;
            }
        } else {
            state.sampleBits.clear();
            state.bitsPerSample = 0;
        }
    }

    if (state.imageWidth < 1 || state.imageLength < 1) return -1;
    // The strip arrays: only as many values as the picture has strips.
    const int64_t strips = (PlanarOf(state) ? SamplesOf(state) : 1) *
                           ((state.imageLength + RowsPerStripOf(state) - 1) / RowsPerStripOf(state));
    if (stripOffsets.present && !ReadPositions(src, be, stripOffsets, strips, state.stripOffsets)) return -1;
    if (stripByteCounts.present) ReadPositions(src, be, stripByteCounts, strips, state.stripByteCounts);
    // A file that could not be read where the parse looked is no picture.
    if (src.Failed()) return -1;

    if (state.compression != 1) return -2;
    // Tiles are outside the subset; a picture without strips has no pixels anywhere.
    if (state.tiled || !stripOffsets.present) return -1;
    const int64_t samples = SamplesOf(state);
    if (samples > 1 && state.planarConfiguration != 0 && state.planarConfiguration != 1 && state.planarConfiguration != 2)
        return -1;
    const std::vector<int32_t>& b = state.sampleBits;
    auto all = [&](int32_t bits) {
        return static_cast<int64_t>(b.size()) == samples && std::all_of(b.begin(), b.end(), [&](int32_t x) { return x == bits; });
    };
    switch (state.photometric) {
    case 0: case 1: return samples == 1 && all(1) ? 0 : -1;
    case 2: return (samples == 3 || samples == 4) && all(8) ? 0 : -1;
    case 3: return samples == 1 && all(8) && state.colorMapCount > 0 ? 0 : -1;
    default: return -1;
    }
}

// Three-byte pixels with their first and third bytes exchanged: red, green, blue to blue,
// green, red and back; `step` bytes apart in the source (3, or 4 with a fourth sample). All but
// the last pixel go four bytes at a time, the byte beyond each pixel's three written over by
// the next pixel.
void SwapRedBlue(const uint8_t* __restrict s, uint8_t* __restrict d, int64_t pixels, int step)
{
    int64_t j = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; j + 1 < pixels; ++j) {
            uint32_t v;
            std::memcpy(&v, s + step * j, 4);
            v = __builtin_bswap32(v) >> 8; // bytes a b c x become c b a 0
            std::memcpy(d + 3 * j, &v, 4);
        }
    }
    for (; j < pixels; ++j) {
        d[3 * j] = s[step * j + 2];
        d[3 * j + 1] = s[step * j + 1];
        d[3 * j + 2] = s[step * j];
    }
}

// Bytes of pixel rows a file's conversion reads at a time: rows of one strip together, within
// what stays in the processor's cache between their reading and their conversion.
constexpr int64_t kRowBatchBytes = 256 * 1024;

template <class Source>
DibHandle ToDib(Source& src, int32_t& bits, kavrel::ReadStop* stop)
{
    TiffState st;
    if (ParseFrom(st, src) != 0) return 0;
    const int64_t length = src.Length();
    const int64_t width = st.imageWidth, height = st.imageLength, depth = st.bitsPerSample;
    // Larger sides are refused by every caller's validity check anyway.
    if (width > 32767 || height > 32767) return 0;

    // Strips: RowsPerStrip rows each, the planes of a planar file one after the other. A file
    // with a single strip offset holds all its rows there, whatever RowsPerStrip says.
    const int64_t samples = SamplesOf(st);
    const bool planar = PlanarOf(st);
    const int64_t planes = planar ? samples : 1;
    if (planes > 4) return 0; // the subset has at most four samples
    const int64_t planeBits = planar ? depth / samples : depth;
    const int64_t stride = (width * planeBits + 7) / 8;
    int64_t rowsPerStrip = RowsPerStripOf(st);
    if (planes == 1 && st.stripOffsets.size() == 1) rowsPerStrip = height;
    const int64_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
    if (static_cast<int64_t>(st.stripOffsets.size()) < planes * stripsPerPlane) return 0;
    // Every row of every strip must lie in the bytes held.
    for (int64_t p = 0; p < planes; ++p) {
        for (int64_t s = 0; s < stripsPerPlane; ++s) {
            const int64_t rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
            if (!Holds(length, st.stripOffsets[static_cast<size_t>(p * stripsPerPlane + s)], stride * rows)) return 0;
        }
    }
    auto rowOffset = [&](int64_t plane, int64_t t) {
        return st.stripOffsets[static_cast<size_t>(plane * stripsPerPlane + t / rowsPerStrip)] + (t % rowsPerStrip) * stride;
    };

    // The palette: at most 256 entries, each of its three values inside the bytes held; an
    // index without an entry gives black.
    uint8_t palette[256][3] = {};
    if (depth == 8) {
        const int64_t entries = std::min<int64_t>(st.colorMapCount / 3, 256);
        for (int64_t i = 0; i < entries; ++i) {
            for (int c = 0; c < 3; ++c) {
                const int64_t at = st.colorMapOffset + 2 * (256 * c + i);
                const auto v = src.Ensure(at, 2) ? ReadTiffValue(src.Data(), length, at, st, 3) : std::nullopt;
                if (!v) return 0;
                palette[i][2 - c] = static_cast<uint8_t>(*v / 256); // stored blue, green, red
            }
        }
    }

    const int64_t rowBytes = (width * 3 + 3) / 4 * 4;
    const int64_t image = rowBytes * height;
    if (40 + image > std::numeric_limits<int32_t>::max()) return 0;
    // Rows read from a file arrive in `scratch`, a batch of them per plane; a planar row is
    // gathered in `gathered`, its samples side by side.
    const int64_t batch = Source::kScratch ? std::clamp<int64_t>(kRowBatchBytes / (stride * planes), 1, height) : height;
    std::vector<uint8_t> scratch, gathered;
    try {
        if (Source::kScratch) scratch.resize(static_cast<size_t>(batch * stride * planes));
        if (planar) gathered.resize(static_cast<size_t>(width * samples));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (kavrel::StopAsked(stop)) return 0;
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
    const auto fail = [dib] {
        try {
            KAVREL(PicIO_DibFree)(dib);
        } catch (const platform::KavrelBindError&) {
        }
        return DibHandle{0};
    };
    const uint8_t* rows[4] = {};
    for (int64_t t0 = 0; t0 < height;) {
        // Rows t0 .. t0 + n - 1 lie in one strip of each plane.
        const int64_t n = std::min({batch, rowsPerStrip - t0 % rowsPerStrip, height - t0});
        if (kavrel::StopAsked(stop)) return fail();
        for (int64_t p = 0; p < planes; ++p) {
            uint8_t* const room = Source::kScratch ? scratch.data() + p * batch * stride : nullptr;
            rows[p] = src.Rows(rowOffset(p, t0), n * stride, room);
            if (!rows[p]) return fail();
        }
        for (int64_t t = t0; t < t0 + n; ++t) {
            const uint8_t* s = rows[0] + (t - t0) * stride;
            if (planar) {
                for (int64_t p = 0; p < planes; ++p) {
                    const uint8_t* plane = rows[p] + (t - t0) * stride;
                    for (int64_t j = 0; j < width; ++j) gathered[static_cast<size_t>(j * samples + p)] = plane[j];
                }
                s = gathered.data();
            }
            uint8_t* d = out + (height - 1 - t) * rowBytes;
            switch (depth) {
            case 32: SwapRedBlue(s, d, width, 4); break;
            case 24: SwapRedBlue(s, d, width, 3); break;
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
        t0 += n;
    }
    bits = static_cast<int32_t>(depth);
    return dib;
}

} // namespace

int32_t ParseTiff(TiffState& state, const uint8_t* bytes, int64_t length)
{
    MemorySource src(bytes, length);
    return ParseFrom(state, src);
}

DibHandle TiffBytesToDib(const uint8_t* bytes, int64_t length, int32_t& bits, kavrel::ReadStop* stop)
{
    MemorySource src(bytes, length);
    return ToDib(src, bits, stop);
}

DibHandle ReadTiffToDib(const std::string& path, int32_t& bits, kavrel::ReadStop* stop)
{
    FileSource f;
    if (!f.Open(path)) return 0;
    return ToDib(f, bits, stop);
}

int32_t TiffFileInfo(const std::string& path, int32_t& width, int32_t& height, int32_t& bits)
{
    FileSource f;
    if (!f.Open(path)) return -1;
    TiffState st;
    if (ParseFrom(st, f) != 0) return -1;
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
    Converted() = default;
    Converted(const Converted&) = delete;
    Converted& operator=(const Converted&) = delete;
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

// A 24-bit picture the library's conversion to 24 bits would only copy: a plain header, no
// colour table, every row in its image block, and a copy the library could hold. Its rows
// are written from the picture itself.
bool IsPlain24(DibHandle dib)
{
    BitmapInfoHeader h;
    std::memcpy(&h, reinterpret_cast<const void*>(dib), sizeof h);
    if (h.biSize != 40 || h.biWidth < 1 || h.biHeight < 1 || h.biBitCount != 24 || h.biCompression != 0 || h.biClrUsed != 0)
        return false;
    const int64_t stride = (int64_t{h.biWidth} * 24 + 31) / 32 * 4;
    if (int64_t{h.biHeight} > (std::numeric_limits<int32_t>::max() - 40) / stride) return false;
    return h.biSizeImage == 0 || int64_t{h.biSizeImage} >= stride * h.biHeight;
}

// One file's image: its header, directory and arrays (`head`, the bytes before the pixel
// rows), and the picture its rows come from.
struct TiffImage {
    Converted conv;
    std::vector<uint8_t> head;
    const uint8_t* pixels = nullptr;
    int64_t srcStride = 0, width = 0, height = 0;
    int64_t rowBytes = 0; // R: bytes of one row in the file
    bool palette = false;
};

// False for a picture that cannot be written with these bits.
bool LayOut(DibHandle dib, int32_t bits, TiffImage& im)
{
    if (!dib || (bits != 8 && bits != 24)) return false;
    DibHandle source = 0;
    try {
        if (bits == 24 && IsPlain24(dib)) {
            (void)KAVREL(PicIO_Bmp24); // the library must be there, as for a conversion
            source = dib;
        } else {
            im.conv.dib = bits == 8 ? KAVREL(PicIO_Bmp256)(dib) : KAVREL(PicIO_Bmp24)(dib);
            source = im.conv.dib;
        }
    } catch (const platform::KavrelBindError&) {
        return false;
    }
    if (!source) return false;
    BitmapInfoHeader h;
    std::memcpy(&h, reinterpret_cast<const void*>(source), sizeof h);
    if (h.biSize != 40 || h.biWidth < 1 || h.biHeight < 1 || h.biBitCount != bits || h.biCompression != 0) return false;
    const bool palette = bits == 8;
    const int64_t width = h.biWidth, height = h.biHeight;
    // The palette picture of a 24-bit one has all 256 entries; a picture that came with fewer
    // has black in the rest.
    const int64_t tableEntries = h.biClrUsed ? h.biClrUsed : (palette ? 256 : 0);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(source) + 40;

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
    if (imageOffset + imageBytes > std::numeric_limits<uint32_t>::max()) return false;

    std::vector<uint8_t>& out = im.head;
    try {
        out.assign(static_cast<size_t>(imageOffset), 0);
    } catch (const std::bad_alloc&) {
        return false;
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
    // Tags in ascending order, as TIFF requires; the values they point to keep their places.
    entry(256, 4, 1, 4, width);
    entry(257, 4, 1, 4, height);
    if (palette) entry(258, 3, 1, 3, 8);
    else entry(258, 3, 3, 4, A);
    entry(262, 3, 1, 3, palette ? 3 : 2);
    entry(273, 4, strips, 4, strips > 1 ? arrays : imageOffset);
    entry(277, 3, 1, 4, samples);
    entry(278, 4, 1, 4, rowsPerStrip);
    entry(279, 4, strips, 4, strips > 1 ? arrays + 4 * strips : imageBytes);
    entry(284, 3, 1, 4, 1);
    if (palette) entry(320, 3, 768, 4, A);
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
    im.pixels = table + 4 * tableEntries;
    im.srcStride = (width * bits + 31) / 32 * 4;
    im.width = width;
    im.height = height;
    im.rowBytes = R;
    im.palette = palette;
    return true;
}

// The file's rows first .. first + count - 1 (top row first) into `d`.
void PutRows(const TiffImage& im, int64_t first, int64_t count, uint8_t* d)
{
    for (int64_t i = first; i < first + count; ++i, d += im.rowBytes) {
        const uint8_t* s = im.pixels + (im.height - 1 - i) * im.srcStride;
        if (im.palette) std::memcpy(d, s, static_cast<size_t>(im.rowBytes));
        else SwapRedBlue(s, d, im.width, 3);
    }
}

// Bytes of rows the writer hands to the file at a time.
constexpr int64_t kWriteBatchBytes = 256 * 1024;

} // namespace

std::vector<uint8_t> BuildTiff(DibHandle dib, int32_t bits)
{
    TiffImage im;
    if (!LayOut(dib, bits, im)) return {};
    std::vector<uint8_t> out;
    try {
        out.reserve(im.head.size() + static_cast<size_t>(im.rowBytes * im.height));
        out = im.head;
        out.resize(im.head.size() + static_cast<size_t>(im.rowBytes * im.height));
    } catch (const std::bad_alloc&) {
        return {};
    }
    PutRows(im, 0, im.height, out.data() + im.head.size());
    return out;
}

int32_t WriteTiff(DibHandle dib, const std::string& path, int32_t bits, int* error)
{
    int ignored = 0;
    int& failure = error ? *error : ignored;
    failure = 0;
    TiffImage im;
    if (!LayOut(dib, bits, im)) return -1;
    const std::string host = HostOf(path);
    if (host.empty()) return -1;
    // The rows go to the file a batch at a time, converted from the picture as they go; the
    // old file is replaced only when the whole new one is written.
    const int64_t batch = std::clamp<int64_t>(kWriteBatchBytes / im.rowBytes, 1, im.height);
    std::vector<uint8_t> rows;
    try {
        rows.resize(static_cast<size_t>(batch * im.rowBytes));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    platform::host::AtomicFile file;
    if ((failure = file.Open(host)) != 0 || (failure = file.Write(im.head.data(), im.head.size())) != 0) return -1;
    for (int64_t first = 0; first < im.height; first += batch) {
        const int64_t n = std::min(batch, im.height - first);
        PutRows(im, first, n, rows.data());
        if ((failure = file.Write(rows.data(), static_cast<size_t>(n * im.rowBytes))) != 0) return -1;
    }
    failure = file.Commit();
    return failure == 0 ? 0 : -1;
}

int32_t SaveTiff24(DibHandle dib, const std::string& path, int32_t) { return WriteTiff(dib, path, 24); }

int32_t SaveTiff256(DibHandle dib, const std::string& path, int32_t) { return WriteTiff(dib, path, 8); }
