#include "Png.h"
#include "BoxReduce.h"
#include "DibConvert.h"
#include "Dib.h"
#include "DibCore.h"
#include "FileIO.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

namespace kavrel {
namespace {

// The display gamma every picture is corrected to, in libpng's fixed point (× 100000).
constexpr png_fixed_point kScreenGammaFixed = 220000;

// libpng leaves samples alone when the file's gamma times the screen's is this close to 1
// (its configured threshold; 0.05 unless the build says otherwise). Palette entries follow the
// same rule so that a palette file and its RGB twin read alike.
#ifdef PNG_GAMMA_THRESHOLD_FIXED
constexpr double kGammaThreshold = PNG_GAMMA_THRESHOLD_FIXED / 100000.0;
#else
constexpr double kGammaThreshold = 0.05;
#endif

// The correction libpng applies to 8-bit samples, computed here for palette entries: each
// value v becomes floor(255 × (v / 255)^(1 / (file gamma × screen gamma)) + 0.5); 0 and 255
// stay.
void CorrectPaletteGamma(png_color* colours, int count, png_fixed_point fileGamma)
{
    const double product = fileGamma / 100000.0 * (kScreenGammaFixed / 100000.0);
    if (product >= 1.0 - kGammaThreshold && product <= 1.0 + kGammaThreshold) return;
    const double exponent = 1.0 / product;
    uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = v == 0 || v == 255 ? static_cast<uint8_t>(v)
                                      : static_cast<uint8_t>(std::floor(255.0 * std::pow(v / 255.0, exponent) + 0.5));
    for (int i = 0; i < count; ++i) {
        colours[i].red = table[colours[i].red];
        colours[i].green = table[colours[i].green];
        colours[i].blue = table[colours[i].blue];
    }
}

bool HasPngSignature(FILE* f)
{
    png_byte sig[8];
    return std::fread(sig, 1, sizeof sig, f) == sizeof sig && png_sig_cmp(sig, 0, sizeof sig) == 0;
}

// Every libpng error returns to the recovery point of the call; nothing is printed.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Alpha over the black background in integers: t = c × a + 128, result (t + t / 256) / 256,
// which is c × a / 255 rounded to nearest.
inline uint8_t OverBlack(unsigned c, unsigned a)
{
    const unsigned t = c * a + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// Blue, green, red, alpha in; blue, green, red out.
void CompositeRow(const uint8_t* in, uint8_t* out, png_uint_32 width)
{
    for (png_uint_32 x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned a = in[3];
        if (a == 255) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        } else if (a == 0) {
            out[0] = out[1] = out[2] = 0;
        } else {
            out[0] = OverBlack(in[0], a);
            out[1] = OverBlack(in[1], a);
            out[2] = OverBlack(in[2], a);
        }
    }
}

// The highest palette index the packed rows use (only the pixels inside the width count).
int HighestIndex(const uint8_t* bits, png_uint_32 width, png_uint_32 height, int64_t stride, int depth)
{
    int highest = 0;
    const int perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    for (png_uint_32 y = 0; y < height; ++y) {
        const uint8_t* row = bits + y * stride;
        for (png_uint_32 x = 0; x < width; ++x) {
            const int shift = 8 - depth * (static_cast<int>(x % perByte) + 1);
            const int v = static_cast<int>((row[x / perByte] >> shift) & mask);
            if (v > highest) highest = v;
        }
    }
    return highest;
}

// A copy of a palette picture whose table holds all 2^depth entries, those beyond the old
// table black.
DibHandle WidenPalette(DibHandle dib, int depth)
{
    const BitmapInfoHeader* h = DibHeader(dib);
    const int64_t entries = int64_t{1} << depth;
    const DibHandle wide = DibNew(h->biWidth, h->biHeight, depth, entries);
    if (!wide) return 0;
    BitmapInfoHeader* wh = DibHeader(wide);
    *wh = *h;
    wh->biClrUsed = static_cast<uint32_t>(entries);
    std::memcpy(DibPalette(wide), DibPalette(dib), 4 * size_t{h->biClrUsed});
    std::memcpy(DibBits(wide), DibBits(dib), size_t{h->biSizeImage});
    return wide;
}

// Everything a decode needs after a longjmp lives here, outside the frame that calls setjmp.
struct ReadJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    DibPtr dib;
    uint8_t* rgba = nullptr; // alpha files: one row, or the whole picture when interlaced
    ReadStop* stop = nullptr;
    bool stopped = false;    // the read ended because it was asked to
};

// What a read learns from the header.
struct PngSetup {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    bool palette = false;
    png_color colours[256] = {}; // palette files: the file's entries, gamma corrected
    int numColours = 0;
    int passes = 1;              // rows given per file row (interlace handling)
    int channels = 0;
    size_t rowBytes = 0;
};

// Reads the header and sets up what every read does: 16-bit samples reduced to 8, the file's
// gamma corrected (palette entries by our code), grey to three channels, blue first. Libpng
// spreads an interlaced file's passes over whole rows only with `interlaceHandling`; `unpack`
// gives palette indexes a byte each. False when the rows would not come as the readers expect
// them. Returns to the caller's recovery point on libpng's errors.
bool SetUpRead(png_structp png, png_infop info, FILE* file, PngSetup& s, bool interlaceHandling, bool unpack)
{
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
    // Indexes beyond the palette are handled by our own rule, whatever the build does.
    png_set_check_for_invalid_index(png, 0);
#endif
    png_read_info(png, info);

    png_get_IHDR(png, info, &s.width, &s.height, &s.depth, &s.colorType, nullptr, nullptr, nullptr);
    s.palette = s.colorType == PNG_COLOR_TYPE_PALETTE;

    // The palette is copied before any transformation is set up: whatever libpng may do to its
    // own copy, the entries here are the file's, and their gamma is corrected below by our code.
    if (s.palette) {
        png_colorp filePalette = nullptr;
        if (!png_get_PLTE(png, info, &filePalette, &s.numColours) || s.numColours <= 0 || s.numColours > 256) return false;
        std::memcpy(s.colours, filePalette, sizeof(png_color) * static_cast<size_t>(s.numColours));
    }

    if (s.depth == 16) png_set_strip_16(png);
    png_fixed_point fileGamma = 0;
    const bool hasGamma = png_get_gAMA_fixed(png, info, &fileGamma) && fileGamma > 0;
    if (s.palette) {
        // No libpng gamma transformation on palette files: the indexes pass through as stored.
        if (hasGamma) CorrectPaletteGamma(s.colours, s.numColours, fileGamma);
        if (unpack && s.depth < 8) png_set_packing(png);
    } else if (hasGamma) {
        png_set_gamma_fixed(png, kScreenGammaFixed, fileGamma);
    }
    if (s.colorType == PNG_COLOR_TYPE_GRAY || s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Grey becomes three equal 8-bit channels (a grey transparency chunk stays ignored,
        // as it is for colour files).
        if (s.depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (!s.palette) png_set_bgr(png);
    s.passes = interlaceHandling ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, info);

    s.channels = png_get_channels(png, info);
    s.rowBytes = png_get_rowbytes(png, info);
    if (s.palette) {
        const size_t packed = unpack ? size_t{s.width} : (size_t{s.width} * static_cast<size_t>(s.depth) + 7) / 8;
        return s.channels == 1 && s.rowBytes == packed;
    }
    return (s.channels == 3 || s.channels == 4) && s.rowBytes == size_t{s.width} * static_cast<size_t>(s.channels);
}

bool DecodePng(ReadJob* job)
{
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return false;
    PngSetup s;
    if (!SetUpRead(png, info, job->file, s, true, false)) return false;
    const png_uint_32 width = s.width, height = s.height;
    const int depth = s.depth;
    const bool palette = s.palette;
    const int numColours = s.numColours;
    const png_color* const colours = s.colours;
    const int passes = s.passes;
    const size_t rowBytes = s.rowBytes;
    const bool alpha = s.channels == 4;
    // Asked before the picture takes its memory, then before every row.
    const auto stopNow = [job] { return job->stopped = StopAsked(job->stop); };
    if (stopNow()) return false;

    const int bitCount = palette ? depth : 24;
    const DibHandle dib = DibNew(width, height, bitCount, palette ? numColours : 0);
    if (!dib) return false;
    job->dib.reset(dib);
    BitmapInfoHeader* h = DibHeader(dib);
    const int64_t stride = DibStride(width, bitCount);
    h->biSizeImage = static_cast<uint32_t>(stride * height);
    if (palette) {
        h->biClrUsed = static_cast<uint32_t>(numColours);
        uint8_t* table = DibPalette(dib);
        for (int i = 0; i < numColours; ++i) {
            table[4 * i + 0] = colours[i].blue;
            table[4 * i + 1] = colours[i].green;
            table[4 * i + 2] = colours[i].red;
        }
    }
    uint8_t* const bits = DibBits(dib);
    auto dibRow = [&](png_uint_32 fileRow) { return bits + (height - 1 - fileRow) * stride; };

    if (alpha) {
        const int64_t rows = passes > 1 ? height : 1;
        job->rgba = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rowBytes * rows)));
        if (!job->rgba) return false;
    }
    // Rows without alpha go straight into the picture (packed palette indexes, or blue,
    // green, red); interlaced passes fill in the pixels they carry.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (stopNow()) return false;
            if (!alpha) {
                png_read_row(png, dibRow(y), nullptr);
            } else if (passes > 1) {
                png_read_row(png, job->rgba + y * rowBytes, nullptr);
            } else {
                png_read_row(png, job->rgba, nullptr);
                CompositeRow(job->rgba, dibRow(y), width);
            }
        }
    }
    if (alpha && passes > 1)
        for (png_uint_32 y = 0; y < height; ++y) CompositeRow(job->rgba + y * rowBytes, dibRow(y), width);
    png_read_end(png, nullptr);
    // libpng lets indexes beyond a short palette through: the picture then carries the whole
    // table its depth can reach, the entries the file lacks black.
    if (palette && HighestIndex(bits, width, height, stride, depth) >= numColours) {
        const DibHandle wide = WidenPalette(dib, depth);
        if (!wide) return false;
        job->dib.reset(wide);
    }
    return true;
}

// A reduced read: the file's rows go through the box reducer as they are decoded.
struct ReducedJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    int64_t factor = 1;
    BoxReducer reducer;
    std::vector<uint8_t> row; // one decoded row (a pass's row of an interlaced file)
    std::vector<uint8_t> bgr; // the same row as blue, green, red
    png_uint_32 width = 0, height = 0;
    int bitCount = 0;
    ReadStop* stop = nullptr;
    bool stopped = false; // the read ended because it was asked to
};

// A decoded row of `count` pixels as blue, green, red: palette indexes (a byte each) through
// the table, indexes beyond it black as in the whole picture; alpha over black.
void RowToBgr(const PngSetup& s, const uint8_t* in, uint8_t* out, png_uint_32 count)
{
    if (s.palette) {
        for (png_uint_32 x = 0; x < count; ++x, out += 3) {
            const int i = in[x];
            if (i < s.numColours) {
                out[0] = s.colours[i].blue;
                out[1] = s.colours[i].green;
                out[2] = s.colours[i].red;
            } else {
                out[0] = out[1] = out[2] = 0;
            }
        }
    } else if (s.channels == 4) {
        CompositeRow(in, out, count);
    } else {
        std::memcpy(out, in, size_t{count} * 3);
    }
}

bool DecodePngReduced(ReducedJob* job)
{
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return false;
    PngSetup s;
    if (!SetUpRead(png, info, job->file, s, false, true)) return false;
    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    if (!job->reducer.Init(s.width, s.height, job->factor, interlaced)) return false;
    job->width = s.width;
    job->height = s.height;
    job->bitCount = s.palette ? s.depth : 24;
    job->row.resize(s.rowBytes);
    job->bgr.resize(size_t{s.width} * 3);
    uint8_t* const row = job->row.data();
    uint8_t* const bgr = job->bgr.data();
    // Asked before every row (of a pass): a huge file's read takes seconds to a minute.
    const auto stopNow = [job] { return job->stopped = StopAsked(job->stop); };
    if (!interlaced) {
        for (png_uint_32 y = 0; y < s.height; ++y) {
            if (stopNow()) return false;
            png_read_row(png, row, nullptr);
            RowToBgr(s, row, bgr, s.width);
            job->reducer.AddRow(y, bgr);
        }
    } else {
        // Without libpng's interlace handling each pass comes as a small picture of its own
        // (passes without a pixel are left out); its pixels go where the pass puts them.
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 cols = PNG_PASS_COLS(s.width, pass);
            const png_uint_32 rows = PNG_PASS_ROWS(s.height, pass);
            if (cols == 0 || rows == 0) continue;
            for (png_uint_32 r = 0; r < rows; ++r) {
                if (stopNow()) return false;
                png_read_row(png, row, nullptr);
                RowToBgr(s, row, bgr, cols);
                job->reducer.AddPixels(PNG_ROW_FROM_PASS_ROW(r, pass), bgr, cols, PNG_PASS_START_COL(pass),
                                       int64_t{1} << PNG_PASS_COL_SHIFT(pass));
            }
        }
    }
    png_read_end(png, nullptr);
    return true;
}

struct InfoJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr;
    png_uint_32 width = 0, height = 0;
    int bitCount = 0;
};

bool ReadPngHeader(InfoJob* job)
{
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_init_io(job->png, job->file);
    png_set_sig_bytes(job->png, 8);
    png_read_info(job->png, job->info);
    int depth = 0, colorType = 0;
    png_get_IHDR(job->png, job->info, &job->width, &job->height, &depth, &colorType, nullptr, nullptr, nullptr);
    job->bitCount = colorType == PNG_COLOR_TYPE_PALETTE ? depth : 24;
    return true;
}

struct SaveJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    AtomicFile* out = nullptr;
    const uint8_t* bits = nullptr; // bottom-up rows
    int64_t stride = 0;
    png_uint_32 width = 0, height = 0;
    int srcBits = 0;               // 1, 4, 8 (written as a palette), 16, 24 or 32 (written as RGB)
    png_color palette[256] = {};
    int numPalette = 0;
    uint8_t* rgb = nullptr;        // one RGB row for 16-, 24- and 32-bit pictures
};

void ToRgbRow(const uint8_t* in, uint8_t* out, png_uint_32 width, int srcBits)
{
    switch (srcBits) {
    case 16:
        for (png_uint_32 x = 0; x < width; ++x, out += 3) {
            const unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
            out[0] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
            out[1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
            out[2] = static_cast<uint8_t>((v & 31) * 8);
        }
        break;
    case 24:
        for (png_uint_32 x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        break;
    default: // 32: the fourth byte is dropped
        for (png_uint_32 x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        break;
    }
}

// libpng's output goes through the atomic file's Write, which keeps the disk's error number of
// a failed write (PicIO_SaveError); a failed write is a fatal error of the encoder.
void AtomicWrite(png_structp png, png_bytep data, size_t length)
{
    if (!static_cast<AtomicFile*>(png_get_io_ptr(png))->Write(data, length)) png_error(png, "write failed");
}
void AtomicFlush(png_structp) {}

bool EncodePng(SaveJob* job)
{
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, job->out, AtomicWrite, AtomicFlush);
    const bool palette = job->srcBits <= 8;
    if (palette) {
        png_set_IHDR(png, info, job->width, job->height, job->srcBits, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, job->palette, job->numPalette);
    } else {
        png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }
    png_write_info(png, info);
    for (png_uint_32 q = 0; q < job->height; ++q) {
        const uint8_t* src = job->bits + (job->height - 1 - q) * job->stride;
        if (palette) {
            png_write_row(png, src);
        } else {
            ToRgbRow(src, job->rgb, job->width, job->srcBits);
            png_write_row(png, job->rgb);
        }
    }
    png_write_end(png, info);
    return true;
}

} // namespace
} // namespace kavrel

using namespace kavrel;

DibHandle kavrel::PngReadFile(const char* fileName, ReadStop* stop, PngRefusal* why)
{
    if (why) *why = PngRefusal::Unreadable;
    ReadJob job;
    job.stop = stop;
    try {
        FileCloser f{OpenRegularFile(fileName)};
        if (!f.f || !HasPngSignature(f.f)) return 0;
        job.file = f.f;
        job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!job.png) return 0;
        job.info = png_create_info_struct(job.png);
        const bool ok = job.info && DecodePng(&job);
        png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
        std::free(job.rgba);
        if (job.stopped && why) *why = PngRefusal::Stopped;
        if (ok) {
            if (why) *why = PngRefusal::None;
            return job.dib.release();
        }
    } catch (...) {
        std::free(job.rgba);
    }
    return 0;
}

KAVREL_API DibHandle PicIO_PngRead(const char* fileName) { return PngReadFile(fileName, nullptr, nullptr); }

KAVREL_API DibHandle PicIO_PngReadStoppable(const char* fileName, const int32_t* stop)
{
    FlagStop flag(stop);
    return PngReadFile(fileName, &flag, nullptr);
}

DibHandle kavrel::PngReadFileReduced(const char* fileName, int32_t factor, int32_t* width, int32_t* height,
                                     int32_t* bitCount, ReadStop* stop, PngRefusal* why)
{
    if (why) *why = PngRefusal::Unreadable;
    ReducedJob job;
    job.stop = stop;
    try {
        if (factor < 1 || factor > kMaxReduceFactor) return 0;
        FileCloser f{OpenRegularFile(fileName)};
        if (!f.f || !HasPngSignature(f.f)) return 0;
        job.file = f.f;
        job.factor = factor;
        job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!job.png) return 0;
        job.info = png_create_info_struct(job.png);
        const bool ok = job.info && DecodePngReduced(&job);
        png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
        if (job.stopped && why) *why = PngRefusal::Stopped;
        if (!ok) return 0;
        const DibHandle dib = job.reducer.Finish();
        if (!dib) return 0;
        if (width) *width = static_cast<int32_t>(job.width);
        if (height) *height = static_cast<int32_t>(job.height);
        if (bitCount) *bitCount = job.bitCount;
        if (why) *why = PngRefusal::None;
        return dib;
    } catch (...) {
        if (job.png) png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
    }
    return 0;
}

KAVREL_API DibHandle PicIO_PngReadReduced(const char* fileName, int32_t factor, int32_t* width, int32_t* height,
                                          int32_t* bitCount)
{
    return PngReadFileReduced(fileName, factor, width, height, bitCount, nullptr, nullptr);
}

KAVREL_API DibHandle PicIO_PngReadReducedStoppable(const char* fileName, int32_t factor, int32_t* width, int32_t* height,
                                                   int32_t* bitCount, const int32_t* stop)
{
    FlagStop flag(stop);
    return PngReadFileReduced(fileName, factor, width, height, bitCount, &flag, nullptr);
}

KAVREL_API int32_t PicIO_PngInfo(const char* fileName, int32_t* width, int32_t* height, int32_t* bitCount)
{
    try {
        FileCloser f{OpenRegularFile(fileName)};
        if (!f.f || !HasPngSignature(f.f)) return -1;
        InfoJob job;
        job.file = f.f;
        job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!job.png) return -1;
        job.info = png_create_info_struct(job.png);
        const bool ok = job.info && ReadPngHeader(&job);
        png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
        if (!ok) return -1;
        if (width) *width = static_cast<int32_t>(job.width);
        if (height) *height = static_cast<int32_t>(job.height);
        if (bitCount) *bitCount = job.bitCount;
        return 0;
    } catch (...) {
        return -1;
    }
}

KAVREL_API int32_t PicIO_PngSave(const char* fileName, DibHandle dib)
{
    BeginSave();
    try {
        // Everything is checked before the target is touched.
        if (!dib) return kPngSaveBadBitCount;
        const BitmapInfoHeader* h = DibHeader(dib);
        DibPtr expanded;
        const int bitCount = h->biBitCount;
        SaveJob job;
        job.srcBits = bitCount;
        std::vector<uint8_t> rgb;
        switch (bitCount) {
        case 1:
        case 4:
        case 8: {
            if (h->biCompression != 0) {
                expanded.reset(DibExpandRle(dib));
                if (!expanded) return kPngSaveNotExpanded;
                dib = expanded.get();
                h = DibHeader(dib);
            }
            // A table longer than the depth can index adds nothing to the picture, and libpng
            // cannot write it: only the entries the pixels can reach are kept.
            int64_t n = h->biClrUsed != 0 ? h->biClrUsed : int64_t{1} << bitCount;
            if (n > (int64_t{1} << bitCount)) n = int64_t{1} << bitCount;
            const uint8_t* table = DibPalette(dib);
            for (int64_t i = 0; i < n; ++i) {
                job.palette[i].red = table[4 * i + 2];
                job.palette[i].green = table[4 * i + 1];
                job.palette[i].blue = table[4 * i + 0];
            }
            job.numPalette = static_cast<int>(n);
            job.bits = DibBits(dib);
            break;
        }
        case 16:
        case 24:
        case 32:
            // These rows start right after the header; compression and any table are not read.
            job.bits = reinterpret_cast<const uint8_t*>(dib) + h->biSize;
            break;
        default:
            return kPngSaveBadBitCount;
        }
        if (h->biWidth <= 0 || h->biHeight <= 0) return kPngSaveWriteFailed;
        job.width = static_cast<png_uint_32>(h->biWidth);
        job.height = static_cast<png_uint_32>(h->biHeight);
        job.stride = DibStride(h->biWidth, bitCount);
        if (bitCount > 8) {
            rgb.resize(size_t{job.width} * 3);
            job.rgb = rgb.data();
        }

        AtomicFile out;
        if (!out.Open(fileName)) return kPngSaveCannotCreate;
        job.out = &out;
        job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (!job.png) return kPngSaveNoWriteStruct;
        job.info = png_create_info_struct(job.png);
        if (!job.info) {
            png_destroy_write_struct(&job.png, nullptr);
            return kPngSaveNoInfoStruct;
        }
        const bool encoded = EncodePng(&job);
        png_destroy_write_struct(&job.png, &job.info);
        if (!encoded || !out.Commit()) return kPngSaveWriteFailed;
        return kPngSaveOk;
    } catch (...) {
        return kPngSaveWriteFailed;
    }
}
