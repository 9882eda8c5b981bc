// The store of coefficients libjpeg keeps for a decode, from a header it has read: every JPEG
// decode (files, the Motion JPEG frames of AVI files, pictures on the clipboard) counts it by this
// one rule.
#pragma once

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace kavrel {

// The bytes of libjpeg's whole-image store of coefficients for a header read up to its first
// scan (jpeg_read_header): a progressive stream, or one whose first scan does not hold every
// component (its scans are not interleaved), is decoded into a store of every block before the
// first row comes out; 0 for a stream of one interleaved scan, which needs none. Each component's
// blocks are rounded up to whole units of its sampling factors, as libjpeg sizes the store.
inline int64_t JpegCoefficientStoreBytes(j_decompress_ptr cinfo)
{
    if (!jpeg_has_multiple_scans(cinfo)) return 0;
    int64_t bytes = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info& c = cinfo->comp_info[i];
        const int64_t h = std::max(c.h_samp_factor, 1), v = std::max(c.v_samp_factor, 1);
        const int64_t across = (int64_t{c.width_in_blocks} + h - 1) / h * h;
        const int64_t down = (int64_t{c.height_in_blocks} + v - 1) / v * v;
        bytes += across * down * static_cast<int64_t>(sizeof(JBLOCK));
    }
    return bytes;
}

// A decode of a JPEG stream held in memory, quiet: a fatal error of libjpeg returns to the last
// setjmp on `err.jump`, and no message reaches the standard error stream. Everything the decode
// needs after a longjmp lives here, outside the frames that call setjmp; the owner destroys
// `cinfo` once `created`.
struct JpegMemoryDecode {
    jpeg_decompress_struct cinfo;
    struct Error {
        jpeg_error_mgr mgr; // first: libjpeg's error pointer is this struct's address
        std::jmp_buf jump;
    } err;
    bool created = false;
};

namespace jpeg_memory_detail {
[[noreturn]] inline void Fail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegMemoryDecode::Error*>(c->err)->jump, 1); }
inline void Quiet(j_common_ptr, int) {}
inline void QuietOutput(j_common_ptr) {}
} // namespace jpeg_memory_detail

// Reads the stream's header up to its first scan; false when libjpeg cannot.
inline bool ReadJpegMemoryHeader(JpegMemoryDecode* job, const uint8_t* data, size_t size)
{
    j_decompress_ptr cinfo = &job->cinfo;
    cinfo->err = jpeg_std_error(&job->err.mgr);
    job->err.mgr.error_exit = jpeg_memory_detail::Fail;
    job->err.mgr.emit_message = jpeg_memory_detail::Quiet;
    job->err.mgr.output_message = jpeg_memory_detail::QuietOutput;
    if (setjmp(job->err.jump)) return false;
    jpeg_create_decompress(cinfo);
    job->created = true;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    return jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK;
}

// The frame size and the store of coefficients (JpegCoefficientStoreBytes) of a JPEG stream held
// in memory, from its header read up to its first scan; false when libjpeg cannot read one.
inline bool JpegBytesHeader(const uint8_t* data, size_t size, int64_t& width, int64_t& height, int64_t& store)
{
    if (!data || size == 0) return false;
    JpegMemoryDecode job{};
    const bool ok = ReadJpegMemoryHeader(&job, data, size);
    if (ok) {
        width = job.cinfo.image_width;
        height = job.cinfo.image_height;
        store = JpegCoefficientStoreBytes(&job.cinfo);
    }
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    return ok;
}

} // namespace kavrel
