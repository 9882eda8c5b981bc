#include "Jpg.h"
#include "DibConvert.h"
#include "Dib.h"
#include "DibCore.h"
#include "FileIO.h"
#include "JpegMarkers.h"
#include "JpegStore.h"
#include "MemoryFacts.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace kavrel {
namespace {

// Hostile-size rules (documented in Jpg.h). A progressive file can carry any number of scans,
// and each one walks the blocks of its components: a small hostile file would keep the decoder
// busy for minutes. Real encoders stay far below both limits.
constexpr int kMaxScans = kJpegMaxScans;
constexpr int64_t kMaxScanBlocks = kJpegMaxScanBlocks;
static_assert(kJpegMaxComponents == MAX_COMPONENTS);

// libjpeg's standard error manager, except that a fatal error returns to the recovery point
// of the call instead of ending the process, and no message reaches the standard error stream
// (the programs never show it). Warnings are dropped and decoding goes on.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegEmitMessage(j_common_ptr, int) {}
void JpegOutputMessage(j_common_ptr) {}

jpeg_error_mgr* InitError(JpegError& e)
{
    jpeg_std_error(&e.mgr);
    e.mgr.error_exit = JpegErrorExit;
    e.mgr.emit_message = JpegEmitMessage;
    e.mgr.output_message = JpegOutputMessage;
    return &e.mgr;
}

// Buffered bytes of a file, -1 at its end.
class ByteReader {
public:
    explicit ByteReader(FILE* f) : f_(f), buf_(size_t{1} << 16) {}
    int Get()
    {
        if (pos_ == len_) {
            len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
            pos_ = 0;
            if (len_ == 0) return -1;
        }
        return buf_[pos_++];
    }
    // Passes the bytes before the next 0xFF (or the end) and returns how many they were.
    int64_t SkipToFF()
    {
        int64_t n = 0;
        for (;;) {
            if (pos_ == len_) {
                len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
                pos_ = 0;
                if (len_ == 0) return n;
            }
            const uint8_t* from = buf_.data() + pos_;
            const void* ff = std::memchr(from, 0xFF, len_ - pos_);
            const size_t k = ff ? static_cast<size_t>(static_cast<const uint8_t*>(ff) - from) : len_ - pos_;
            pos_ += k;
            n += static_cast<int64_t>(k);
            if (ff) return n;
        }
    }
    bool Read(uint8_t* out, int n)
    {
        for (int i = 0; i < n; ++i) {
            const int c = Get();
            if (c < 0) return false;
            out[i] = static_cast<uint8_t>(c);
        }
        return true;
    }

private:
    FILE* f_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0, len_ = 0;
};

// Everything a decode needs after a longjmp lives here, outside the frame that calls setjmp.
struct ReadJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress; // first member of the monitor below
    int64_t fileSize = 0;
    JpegCost cost;
    int64_t componentBlocks[MAX_COMPONENTS] = {};
    int lastScan = 0;
    int64_t scanBlocks = 0; // blocks of every scan so far
    FILE* file = nullptr;
    DibPtr dib;
    JpgRefusal refusal = JpgRefusal::None;
    ReadStop* stop = nullptr;
    // A scaled decode: the smallest sides the picture may have (0: the full size).
    int32_t minWidth = 0, minHeight = 0;
};

ReadJob* JobOf(j_decompress_ptr cinfo) { return reinterpret_cast<ReadJob*>(reinterpret_cast<char*>(cinfo) - offsetof(ReadJob, cinfo)); }

// Called by libjpeg while it reads (for every row of blocks it takes in, and for every call
// for rows): ends the decode when it is asked to stop; counts every new scan and the blocks it
// walks, and stops the decode when either limit is passed.
void LimitWork(j_common_ptr common)
{
    if (!common->is_decompressor) return;
    const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
    ReadJob* job = JobOf(cinfo);
    if (StopAsked(job->stop)) {
        job->refusal = JpgRefusal::Stopped;
        common->err->error_exit(common);
    }
    if (cinfo->input_scan_number == job->lastScan) return;
    job->lastScan = cinfo->input_scan_number;
    if (job->lastScan > kMaxScans) {
        job->refusal = JpgRefusal::TooManyScans;
        common->err->error_exit(common);
    }
    for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const int c = cinfo->cur_comp_info[i] ? cinfo->cur_comp_info[i]->component_index : -1;
        if (c >= 0 && c < MAX_COMPONENTS) job->scanBlocks += job->componentBlocks[c];
    }
    if (job->scanBlocks > kMaxScanBlocks) {
        job->refusal = JpgRefusal::WorkBudget;
        common->err->error_exit(common);
    }
}

// 8×8 blocks of each component, from the frame header: a component sampled h of the largest
// horizontal factor covers ceil(width × h / hmax) samples across, likewise down.
bool CountBlocks(j_decompress_ptr cinfo, int64_t* blocks, int64_t* total)
{
    int hmax = 1, vmax = 1;
    if (cinfo->num_components <= 0 || cinfo->num_components > MAX_COMPONENTS) return false;
    for (int i = 0; i < cinfo->num_components; ++i) {
        hmax = std::max(hmax, cinfo->comp_info[i].h_samp_factor);
        vmax = std::max(vmax, cinfo->comp_info[i].v_samp_factor);
    }
    *total = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const int64_t w = (int64_t{cinfo->image_width} * cinfo->comp_info[i].h_samp_factor + hmax - 1) / hmax;
        const int64_t h = (int64_t{cinfo->image_height} * cinfo->comp_info[i].v_samp_factor + vmax - 1) / vmax;
        blocks[i] = ((w + 7) / 8) * ((h + 7) / 8);
        *total += blocks[i];
    }
    return true;
}

// Adobe's encoders store CMYK inverted (255 = no ink) and say so with their APP14 marker;
// libjpeg hands the samples over as stored, and turns YCCK into CMYK of the same sense.
void CmykRowToBgr(const uint8_t* in, uint8_t* out, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = static_cast<uint8_t>((y * k + 127) / 255);
        out[1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

// Fills job->dib; a fatal libjpeg error after the picture exists leaves the rows not yet
// reached black, and the picture is still the result.
void DecodeJpeg(ReadJob* job)
{
    j_decompress_ptr cinfo = &job->cinfo;
    cinfo->err = InitError(job->err);
    if (setjmp(job->err.jump)) return;
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, job->file);
    jpeg_read_header(cinfo, TRUE);

    // A store of coefficients beyond the ceiling is never begun, however few bytes the file has.
    const int64_t store = JpegCoefficientStoreBytes(cinfo);
    if (store > kMaxJpegStoreBytes) {
        job->refusal = JpgRefusal::StoreAboveCeiling;
        return;
    }

    // With Huffman coding every block of every component takes at least one coded bit (its DC
    // code): a file whose scans are too short for that is no picture of this size, and gets no
    // memory. So does a file whose scans, counted from its markers, would pass the work limits.
    int64_t totalBlocks = 0;
    if (!CountBlocks(cinfo, job->componentBlocks, &totalBlocks)) return;
    if (!JpegCodesEveryBlock(job->cost, job->fileSize, totalBlocks)) {
        job->refusal = JpgRefusal::TooShortForBlocks;
        return;
    }
    if (job->cost.known && job->cost.scans > kMaxScans) {
        job->refusal = JpgRefusal::TooManyScans;
        return;
    }
    if (job->cost.known && job->cost.scanBlocks > kMaxScanBlocks) {
        job->refusal = JpgRefusal::WorkBudget;
        return;
    }
    // The scans are counted from here on, the first one included.
    job->progress.progress_monitor = LimitWork;
    cinfo->progress = &job->progress;

    // libjpeg scales in the inverse DCT: at 1/8 each 8×8 block gives one pixel, so most of the
    // work of a large picture is never done. The largest scale that keeps both sides at their
    // minimum is taken.
    if (job->minWidth > 0 || job->minHeight > 0) {
        const int32_t denom = JpgScaleDenominator(cinfo->image_width, cinfo->image_height, job->minWidth, job->minHeight);
        if (denom > 1) {
            cinfo->scale_num = 1;
            cinfo->scale_denom = static_cast<unsigned>(denom);
        }
    }
    jpeg_calc_output_dimensions(cinfo);
    const JDIMENSION width = cinfo->output_width, height = cinfo->output_height;
    const int64_t stride = DibStride(width, 24);
    // The picture must fit the library's bound before libjpeg gives memory to anything.
    if (width == 0 || height == 0 || int64_t{height} > (kMaxDibBytes - 40) / stride) return;
    // The store and the picture are held at once: what the process may still take must hold
    // both.
    if (!platform::MemoryHolds(store + 40 + stride * height)) {
        job->refusal = JpgRefusal::MemoryShort;
        return;
    }
    auto newPicture = [&] {
        const DibHandle d = DibNew(width, height, 24, 0);
        if (d) DibHeader(d)->biSizeImage = static_cast<uint32_t>(stride * height);
        return d;
    };

    bool cmyk = false;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        // libjpeg-turbo writes blue, green, red straight into the picture rows; one grey
        // channel becomes three equal bytes.
        cinfo->out_color_space = JCS_EXT_BGR;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        job->dib.reset(newPicture()); // no colour rule for other component sets: the picture stays black
        return;
    }

    // A progressive file is read whole here (its scans counted by the monitor) before the
    // picture takes its memory: a file stopped by the limits never holds both at once.
    jpeg_start_decompress(cinfo);
    if (StopAsked(job->stop)) {
        job->refusal = JpgRefusal::Stopped;
        return;
    }
    const DibHandle dib = newPicture();
    if (!dib) return;
    job->dib.reset(dib);
    if (cinfo->output_width != width || cinfo->output_height != height) return;
    uint8_t* const bits = DibBits(dib);
    JSAMPARRAY cmykRow = nullptr;
    if (cmyk) cmykRow = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * 4, 1);
    const bool inverted = cinfo->saw_Adobe_marker;

    while (cinfo->output_scanline < height) {
        const JDIMENSION k = cinfo->output_scanline;
        if (cmyk) {
            if (jpeg_read_scanlines(cinfo, cmykRow, 1) != 1) break;
            CmykRowToBgr(cmykRow[0], bits + (height - 1 - k) * stride, width, inverted);
        } else {
            JSAMPROW rows[16];
            JDIMENSION n = height - k;
            if (n > 16) n = 16;
            for (JDIMENSION i = 0; i < n; ++i) rows[i] = bits + (height - 1 - k - i) * stride;
            if (jpeg_read_scanlines(cinfo, rows, n) == 0) break;
        }
    }
    jpeg_finish_decompress(cinfo);
}

struct InfoJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    FILE* file = nullptr;
    JDIMENSION width = 0, height = 0;
    int64_t coefficientBytes = 0;
};

// The header up to the first scan's: the size, and the coefficient store a decode of the file
// keeps (libjpeg knows only there whether the file has several scans).
bool ReadJpegHeader(InfoJob* job)
{
    j_decompress_ptr cinfo = &job->cinfo;
    cinfo->err = InitError(job->err);
    if (setjmp(job->err.jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, job->file);
    jpeg_read_header(cinfo, TRUE);
    job->width = cinfo->image_width;
    job->height = cinfo->image_height;
    job->coefficientBytes = JpegCoefficientStoreBytes(cinfo);
    return true;
}

// libjpeg's output goes through the atomic file's Write, which keeps the disk's error number
// of a failed write (PicIO_SaveError); a failed write is a fatal error of the encoder.
struct AtomicDest {
    jpeg_destination_mgr mgr;
    AtomicFile* file = nullptr;
    JOCTET buffer[16 * 1024];
};

void AtomicDestInit(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<AtomicDest*>(cinfo->dest);
    d->mgr.next_output_byte = d->buffer;
    d->mgr.free_in_buffer = sizeof d->buffer;
}

boolean AtomicDestEmpty(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<AtomicDest*>(cinfo->dest);
    // libjpeg asks for room only when the whole buffer is full.
    if (!d->file->Write(d->buffer, sizeof d->buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
    AtomicDestInit(cinfo);
    return TRUE;
}

void AtomicDestTerm(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<AtomicDest*>(cinfo->dest);
    const size_t used = sizeof d->buffer - d->mgr.free_in_buffer;
    if (used > 0 && !d->file->Write(d->buffer, used)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct SaveJob {
    jpeg_compress_struct cinfo;
    JpegError err;
    AtomicFile* file = nullptr;
    AtomicDest dest;
    const uint8_t* bits = nullptr; // bottom-up rows, blue, green, red
    int64_t stride = 0;
    JDIMENSION width = 0, height = 0;
    int quality = 0;
    bool progressive = false;
};

bool EncodeJpeg(SaveJob* job)
{
    j_compress_ptr cinfo = &job->cinfo;
    cinfo->err = InitError(job->err);
    if (setjmp(job->err.jump)) return false;
    jpeg_create_compress(cinfo);
    job->dest.file = job->file;
    job->dest.mgr.init_destination = AtomicDestInit;
    job->dest.mgr.empty_output_buffer = AtomicDestEmpty;
    job->dest.mgr.term_destination = AtomicDestTerm;
    cinfo->dest = &job->dest.mgr;
    cinfo->image_width = job->width;
    cinfo->image_height = job->height;
    cinfo->input_components = 3;
    // The picture's own byte order goes in as it stands; the file is the usual YCbCr.
    cinfo->in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, job->quality, TRUE);
    if (job->progressive) jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < job->height) {
        JSAMPROW row = const_cast<uint8_t*>(job->bits) + (job->height - 1 - cinfo->next_scanline) * job->stride;
        if (jpeg_write_scanlines(cinfo, &row, 1) != 1) return false;
    }
    // Flushes the destination and reports a failed write as a fatal error.
    jpeg_finish_compress(cinfo);
    return true;
}

} // namespace
} // namespace kavrel

using namespace kavrel;

DibHandle kavrel::JpgReadFile(const char* fileName, JpgRefusal* why, ReadStop* stop)
{
    return JpgReadFileScaled(fileName, 0, 0, why, stop);
}

DibHandle kavrel::JpgReadFileScaled(const char* fileName, int32_t minWidth, int32_t minHeight, JpgRefusal* why,
                                    ReadStop* stop)
{
    if (why) *why = JpgRefusal::None;
    try {
        FileCloser f{OpenRegularFile(fileName)};
        if (!f.f) return 0;
        ReadJob job;
        std::memset(&job.cinfo, 0, sizeof job.cinfo);
        std::memset(&job.progress, 0, sizeof job.progress);
        job.file = f.f;
        job.minWidth = minWidth;
        job.minHeight = minHeight;
        job.stop = stop;
        if (std::fseek(f.f, 0, SEEK_END) != 0) return 0;
        job.fileSize = std::ftell(f.f);
        if (job.fileSize < 0 || std::fseek(f.f, 0, SEEK_SET) != 0) return 0;
        ByteReader bytes(f.f);
        job.cost = MeasureJpeg(bytes);
        if (std::fseek(f.f, 0, SEEK_SET) != 0) return 0;
        DecodeJpeg(&job);
        jpeg_destroy_decompress(&job.cinfo);
        // A decode stopped by the limits has produced no row yet (they stop only progressive
        // files): nothing to give; nor does a read asked to stop, whatever rows it has.
        if (job.refusal != JpgRefusal::None) job.dib.reset();
        if (why) *why = job.dib ? JpgRefusal::None : job.refusal == JpgRefusal::None ? JpgRefusal::Unreadable : job.refusal;
        return job.dib.release();
    } catch (...) {
        if (why) *why = JpgRefusal::Unreadable;
        return 0;
    }
}

KAVREL_API DibHandle PicIO_JpgRead(const char* fileName) { return JpgReadFile(fileName, nullptr); }

KAVREL_API DibHandle PicIO_JpgReadStoppable(const char* fileName, const int32_t* stop)
{
    FlagStop flag(stop);
    return JpgReadFile(fileName, nullptr, &flag);
}

KAVREL_API DibHandle PicIO_JpgReadScaled(const char* fileName, int32_t minWidth, int32_t minHeight, int32_t* width,
                                         int32_t* height)
{
    return PicIO_JpgReadScaledStoppable(fileName, minWidth, minHeight, width, height, nullptr);
}

KAVREL_API DibHandle PicIO_JpgReadScaledStoppable(const char* fileName, int32_t minWidth, int32_t minHeight,
                                                  int32_t* width, int32_t* height, const int32_t* stop)
{
    try {
        if (minWidth < 0 || minHeight < 0) return 0;
        int32_t w = 0, h = 0, bits = 0;
        if (PicIO_JpgInfo(fileName, &w, &h, &bits) != 0) return 0;
        FlagStop flag(stop);
        const DibHandle dib = JpgReadFileScaled(fileName, minWidth, minHeight, nullptr, &flag);
        if (dib) {
            if (width) *width = w;
            if (height) *height = h;
        }
        return dib;
    } catch (...) {
        return 0;
    }
}

namespace {

// The header of the named file read into the job; false when it cannot be.
bool ReadHeaderOf(const char* fileName, InfoJob& job)
{
    FileCloser f{OpenRegularFile(fileName)};
    if (!f.f) return false;
    std::memset(&job.cinfo, 0, sizeof job.cinfo);
    job.file = f.f;
    const bool ok = ReadJpegHeader(&job);
    jpeg_destroy_decompress(&job.cinfo);
    return ok;
}

} // namespace

KAVREL_API int32_t PicIO_JpgInfo(const char* fileName, int32_t* width, int32_t* height, int32_t* bitCount)
{
    try {
        InfoJob job;
        if (!ReadHeaderOf(fileName, job)) return -1;
        if (width) *width = static_cast<int32_t>(job.width);
        if (height) *height = static_cast<int32_t>(job.height);
        if (bitCount) *bitCount = 24;
        return 0;
    } catch (...) {
        return -1;
    }
}

KAVREL_API int64_t PicIO_JpgCoefficientBytes(const char* fileName)
{
    try {
        InfoJob job;
        return ReadHeaderOf(fileName, job) ? job.coefficientBytes : -1;
    } catch (...) {
        return -1;
    }
}

KAVREL_API int32_t PicIO_JpgSave(const char* fileName, DibHandle dib, int32_t quality, int32_t progressive)
{
    BeginSave();
    try {
        // Everything is checked before the target is touched. A 24-bit picture whose rows are
        // all there is coded as it stands; any other goes through a 24-bit copy.
        if (!dib) return kJpgSaveNot24;
        const BitmapInfoHeader* h = DibHeader(dib);
        DibPtr copy;
        const bool direct = IsDib24(dib) && (h->biSizeImage == 0 || h->biSizeImage >= DibStride(h->biWidth, 24) * h->biHeight);
        if (!direct) {
            copy.reset(DibTo24(dib));
            if (!IsDib24(copy.get())) return kJpgSaveNot24;
            h = DibHeader(copy.get());
        }
        SaveJob job;
        std::memset(&job.cinfo, 0, sizeof job.cinfo);
        job.bits = DibBits(direct ? dib : copy.get());
        job.width = static_cast<JDIMENSION>(h->biWidth);
        job.height = static_cast<JDIMENSION>(h->biHeight);
        job.stride = DibStride(h->biWidth, 24);
        job.quality = quality;
        job.progressive = progressive != 0;

        AtomicFile out;
        if (!out.Open(fileName)) return kJpgSaveCannotCreate;
        job.file = &out;
        const bool encoded = EncodeJpeg(&job);
        jpeg_destroy_compress(&job.cinfo);
        if (!encoded || !out.Commit()) return kJpgSaveWriteFailed;
        return kJpgSaveOk;
    } catch (...) {
        return kJpgSaveWriteFailed;
    }
}
