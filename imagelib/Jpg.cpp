#include "Jpg.h"
#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"
#include "FileIO.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>

namespace kavrel {
namespace {

// A progressive file can carry any number of scans, and each one walks the whole picture:
// a small hostile file would keep the decoder busy for minutes. Real encoders stay far below.
constexpr int kMaxScans = 1000;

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

void LimitScans(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        cinfo->err->error_exit(cinfo);
}

// Everything a decode needs after a longjmp lives here, outside the frame that calls setjmp.
struct ReadJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    FILE* file = nullptr;
    DibHandle dib = 0;
};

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
    job->progress.progress_monitor = LimitScans;
    cinfo->progress = &job->progress;
    jpeg_stdio_src(cinfo, job->file);
    jpeg_read_header(cinfo, TRUE);

    const JDIMENSION width = cinfo->image_width, height = cinfo->image_height;
    const DibHandle dib = DibNew(width, height, 24, 0);
    if (!dib) return;
    const int64_t stride = DibStride(width, 24);
    DibHeader(dib)->biSizeImage = static_cast<uint32_t>(stride * height);
    job->dib = dib;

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
        return; // no colour rule for other component sets: the picture stays black
    }

    jpeg_start_decompress(cinfo);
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
};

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
    return true;
}

struct SaveJob {
    jpeg_compress_struct cinfo;
    JpegError err;
    FILE* file = nullptr;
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
    jpeg_stdio_dest(cinfo, job->file);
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

KAVREL_API DibHandle PicIO_JpgRead(const char* fileName)
{
    try {
        FileCloser f{OpenRegularFile(fileName)};
        if (!f.f) return 0;
        ReadJob job;
        std::memset(&job.cinfo, 0, sizeof job.cinfo);
        std::memset(&job.progress, 0, sizeof job.progress);
        job.file = f.f;
        DecodeJpeg(&job);
        jpeg_destroy_decompress(&job.cinfo);
        return job.dib;
    } catch (...) {
        return 0;
    }
}

KAVREL_API int32_t PicIO_JpgInfo(const char* fileName, int32_t* width, int32_t* height, int32_t* bitCount)
{
    try {
        FileCloser f{OpenRegularFile(fileName)};
        if (!f.f) return -1;
        InfoJob job;
        std::memset(&job.cinfo, 0, sizeof job.cinfo);
        job.file = f.f;
        const bool ok = ReadJpegHeader(&job);
        jpeg_destroy_decompress(&job.cinfo);
        if (!ok) return -1;
        if (width) *width = static_cast<int32_t>(job.width);
        if (height) *height = static_cast<int32_t>(job.height);
        if (bitCount) *bitCount = 24;
        return 0;
    } catch (...) {
        return -1;
    }
}

KAVREL_API int32_t PicIO_JpgSave(const char* fileName, DibHandle dib, int32_t quality, int32_t progressive)
{
    try {
        // Everything is checked before the target is touched. A 24-bit picture whose rows are
        // all there is coded as it stands; any other goes through a 24-bit copy.
        if (!dib) return kJpgSaveNot24;
        const BitmapInfoHeader* h = DibHeader(dib);
        struct Copy {
            DibHandle h = 0;
            ~Copy() { PicIO_DibFree(h); }
        } copy;
        const bool direct = IsDib24(dib) && (h->biSizeImage == 0 || h->biSizeImage >= DibStride(h->biWidth, 24) * h->biHeight);
        if (!direct) {
            copy.h = PicIO_Bmp24(dib);
            if (!IsDib24(copy.h)) return kJpgSaveNot24;
            h = DibHeader(copy.h);
        }
        SaveJob job;
        std::memset(&job.cinfo, 0, sizeof job.cinfo);
        job.bits = DibBits(direct ? dib : copy.h);
        job.width = static_cast<JDIMENSION>(h->biWidth);
        job.height = static_cast<JDIMENSION>(h->biHeight);
        job.stride = DibStride(h->biWidth, 24);
        job.quality = quality;
        job.progressive = progressive != 0;

        AtomicFile out;
        if (!out.Open(fileName)) return kJpgSaveCannotCreate;
        job.file = out.File();
        const bool encoded = EncodeJpeg(&job);
        jpeg_destroy_compress(&job.cinfo);
        if (!encoded || !out.Commit()) return kJpgSaveWriteFailed;
        return kJpgSaveOk;
    } catch (...) {
        return kJpgSaveWriteFailed;
    }
}
